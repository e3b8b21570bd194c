// Whether a path names an entry, asked of the file system on a thread of its
// own: a folder on a share that stopped answering gives NotAnswering after
// `patience` instead of holding the caller (the main thread, say) for as long
// as the share is gone. The look that does not answer goes on by itself, and
// while it does, later asks about the same path answer NotAnswering once
// `patience` has passed since it began, without another thread.
#pragma once

#include <chrono>
#include <filesystem>

namespace chiplore::platform {

enum class EntryState { Exists, Missing, NotAnswering };

// Exists when the path names an entry (a link counts, wherever it leads).
EntryState probe_entry(const std::filesystem::path& path, std::chrono::milliseconds patience);

}  // namespace chiplore::platform
