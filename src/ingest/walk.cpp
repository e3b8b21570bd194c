#include "ingest/walk.hpp"

#include <sys/stat.h>

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "ingest/file_kind.hpp"

namespace chiplore::ingest {

void for_each_txt_file(const std::filesystem::path& folder,
                       const std::function<void(const std::filesystem::path&)>& take) {
  namespace fs = std::filesystem;
  // Each folder is read once, known by its device and inode: a bind mount
  // or any other way back to a folder already read ends there, so no layout
  // makes the walk endless.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    struct stat st {};
    if (dir.native().find('\0') != std::string::npos || ::stat(dir.c_str(), &st) != 0) continue;
    if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      const fs::file_type type = it->symlink_status(type_ec).type();
      if (type_ec) continue;
      if (type == fs::file_type::directory) pending.push_back(it->path());
      else if (type == fs::file_type::regular && has_txt_extension(it->path())) take(it->path());
    }
  }
}

}  // namespace chiplore::ingest
