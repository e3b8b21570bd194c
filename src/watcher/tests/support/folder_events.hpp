// What the watcher's tests read back of the import event feed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "db/database.hpp"

namespace chiplore::watcher::testing {

// The watcher's events of this status that name the folder.
std::size_t folder_events(const db::Database& db, const std::filesystem::path& folder, const std::string& status);

}  // namespace chiplore::watcher::testing
