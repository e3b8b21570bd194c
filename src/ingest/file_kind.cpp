/*
 * Small helpers that turn a file kind or a path into text and test a file name's extension.
 */
#include "chiplore/ascii.hpp"
#include "ingest/file_kind.hpp"

#include "chiplore/utf8.hpp"

namespace chiplore::ingest {

std::string_view kind_text(ImportFileKind kind) noexcept {
  // Anything but HandHistory gets the summary text, so a new kind needs its own case.
  return kind == ImportFileKind::HandHistory ? "hand_history" : "tournament_summary";
}

bool has_txt_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  return ascii::iequals(ext, "txt");
}

std::string path_text(const std::filesystem::path& path) { return utf8::to_valid(path.native()); }

}  // namespace chiplore::ingest
