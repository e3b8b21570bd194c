#include "db/page_memory.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace chiplore::db {
namespace {

Connection open_file(const std::string& path) {
  auto conn = Connection::open(path);
  EXPECT_TRUE(conn) << conn.error().message();
  return std::move(*conn);
}

// What SQLite's allocator gives for requests around the block size, and what
// becomes of a block when it is resized and freed.
TEST(PageMemory, BlocksOfThePageCacheSizeComeFromTheRegion) {
  (void)open_file(":memory:");  // SQLite is set up by the first connection
  ASSERT_TRUE(use_page_memory());
  const auto block = static_cast<int>(page_block_bytes());
  ASSERT_GT(block, 4096);

  struct Case {
    int bytes;
    bool in_region;
  };
  for (const Case c : {Case{4097, true}, Case{block, true}, Case{4096, false}, Case{100, false},
                       Case{block + 1, false}, Case{1 << 20, false}}) {
    void* p = sqlite3_malloc(c.bytes);
    ASSERT_NE(p, nullptr) << c.bytes;
    EXPECT_EQ(is_page_block(p), c.in_region) << c.bytes;
    EXPECT_GE(sqlite3_msize(p), static_cast<sqlite3_uint64>(c.bytes)) << c.bytes;
    std::memset(p, 0x5a, static_cast<std::size_t>(c.bytes));  // all of it is usable
    sqlite3_free(p);
  }

  // Resized within the block it stays; past it, it moves with its bytes.
  auto* p = static_cast<char*>(sqlite3_malloc(block));
  ASSERT_TRUE(is_page_block(p));
  std::memset(p, 'x', static_cast<std::size_t>(block));
  EXPECT_EQ(sqlite3_realloc(p, block - 100), p);
  auto* grown = static_cast<char*>(sqlite3_realloc(p, 3 * block));
  ASSERT_NE(grown, nullptr);
  EXPECT_FALSE(is_page_block(grown));
  EXPECT_EQ(std::string(grown, static_cast<std::size_t>(block)), std::string(static_cast<std::size_t>(block), 'x'));
  // The freed block is the next one given.
  void* again = sqlite3_malloc(block);
  EXPECT_EQ(again, p);
  sqlite3_free(again);
  sqlite3_free(grown);
}

// A file's pages go into the region as they are read and come back when its
// connection closes; what is read is what was written.
TEST(PageMemory, TheCacheOfAFileLivesInTheRegion) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "pages.sqlite3").string();
  {
    Connection conn = open_file(path);
    ASSERT_TRUE(conn.execute_batch(
        "CREATE TABLE t (i INTEGER PRIMARY KEY, s TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO t SELECT i, printf('%0100d', i) FROM n;"));
  }
  const std::size_t before = page_blocks_in_use();
  {
    Connection conn = open_file(path);
    auto stmt = conn.prepare("SELECT COUNT(*), SUM(i), SUM(LENGTH(s)), MAX(s) FROM t");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->column<std::int64_t>(0).value(), 20000);
    EXPECT_EQ(stmt->column<std::int64_t>(1).value(), std::int64_t{20000} * 20001 / 2);
    EXPECT_EQ(stmt->column<std::int64_t>(2).value(), 20000 * 100);
    EXPECT_EQ(stmt->column<std::string>(3).value(), std::string(95, '0') + "20000");
    // 2 MB of rows: several hundred pages.
    EXPECT_GT(page_blocks_in_use(), before + 400);
  }
  EXPECT_LE(page_blocks_in_use(), before + 20);
}

// Pages of another size are taken from malloc and work the same.
TEST(PageMemory, OtherPageSizesStillWork) {
  testing::TempDir dir;
  Connection conn = open_file((dir.path() / "large-pages.sqlite3").string());
  ASSERT_TRUE(conn.execute_batch(
      "PRAGMA page_size = 16384; CREATE TABLE t (s TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO t SELECT printf('%0200d', i) FROM n;"));
  auto stmt = conn.prepare("SELECT COUNT(*), SUM(LENGTH(s)) FROM t");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(stmt->column<std::int64_t>(0).value(), 5000);
  EXPECT_EQ(stmt->column<std::int64_t>(1).value(), 5000 * 200);
}

}  // namespace
}  // namespace chiplore::db
