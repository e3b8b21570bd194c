#include "ingest/walk.hpp"

#include <system_error>
#include <vector>

#include "ingest/file_kind.hpp"

namespace chiplore::ingest {

void for_each_txt_file(const std::filesystem::path& folder,
                       const std::function<void(const std::filesystem::path&)>& take) {
  namespace fs = std::filesystem;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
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
