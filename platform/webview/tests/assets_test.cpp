// The compiled-in page: every built file is found and decompresses to the
// file as built; nothing else is served.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "webview/assets.hpp"

namespace fs = std::filesystem;
using namespace chiplore::webview;

namespace {

std::string read_file(const fs::path& p) {
  // Binary mode keeps the bytes as they are on disk, which the comparison with the served body
  // relies on. A file that cannot be opened reads as empty.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(AssetTable, EveryBuiltFileIsServedAsBuiltWithItsType) {
  const fs::path root = CHIPLORE_PAGE_ROOT;
  std::set<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Source maps are left out of the expected set, so one that got into the table would fail the
    // comparison below.
    if (e.is_regular_file() && e.path().extension() != ".map") {
      std::string path = fs::relative(e.path(), root).generic_string();
      path.insert(0, 1, '/');
      on_disk.insert(std::move(path));
    }
  }
  std::set<std::string> in_table;
  for (const Asset& a : embedded_assets()) in_table.insert(std::string(a.path));
  // Comparing whole sets catches both a built file missing from the table and an entry with no
  // file behind it.
  EXPECT_EQ(in_table, on_disk);

  for (const std::string& path : on_disk) {
    const AssetResponse r = serve_asset(embedded_assets(), path);
    ASSERT_EQ(r.status, 200) << path;
    // The leading slash is dropped because joining root with an absolute path would discard root.
    EXPECT_EQ(r.body, read_file(root / path.substr(1))) << path;
    const char* type = path.ends_with(".html") ? "text/html; charset=utf-8"
                       : path.ends_with(".js") ? "text/javascript; charset=utf-8"
                       : path.ends_with(".css") ? "text/css; charset=utf-8"
                                                : nullptr;
    // Files with other extensions are checked for status and body only.
    if (type != nullptr) {
      EXPECT_EQ(r.content_type, type) << path;
    }
  }
  const AssetResponse index = serve_asset(embedded_assets(), "/index.html");
  ASSERT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("<title>Chiplore</title>"), std::string::npos);
  // Stored compressed: the table is smaller than the page.
  const Asset* a = find_asset(embedded_assets(), "/index.html");
  ASSERT_NE(a, nullptr);
  // The entry's size is the length after decompression, not that of the stored bytes.
  EXPECT_EQ(a->size, index.body.size());
}

TEST(AssetTable, OnlyExactPathsAreFound) {
  // Lookup compares the path as given: "/" does not stand for the index page, letter case counts,
  // a query is not cut off, dot segments are not resolved, and %69 is not decoded to "i".
  for (const char* path : {"/", "", "index.html", "/index.html/", "/INDEX.HTML", "/index.html?x=1",
                           "/assets/../index.html", "/../index.html", "//index.html", "/%69ndex.html",
                           "/etc/passwd", "/assets/"}) {
    const AssetResponse r = serve_asset(embedded_assets(), path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_TRUE(r.body.starts_with("404 Not Found"));
  }
}

TEST(AssetTable, PolicyHasTheSixDirectivesInOrder) {
  // The policy is compared as one string, so a change in order, spacing or punctuation fails as
  // well as a changed source.
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self' data:; connect-src 'self'");
}
