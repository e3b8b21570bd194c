// What a file is, as decided by the folder it comes from, and the small
// path helpers the import and the watcher share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace chiplore::ingest {

enum class ImportFileKind { HandHistory, TournamentSummary };

// "hand_history" or "tournament_summary": the kind's text in the ledger and in events.
std::string_view kind_text(ImportFileKind kind) noexcept;

// True when the file name's extension is "txt" in any ASCII letter case. The
// extension follows the last dot; a name whose only dot is its first
// character (".txt") has none.
bool has_txt_extension(const std::filesystem::path& path);

// The path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace chiplore::ingest
