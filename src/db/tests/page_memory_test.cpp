#include "db/page_memory.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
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

// The size SQLite is told a block has: a block of the region is one size
// whatever was asked, malloc's grows with the request.
std::size_t size_of(void* p) { return static_cast<std::size_t>(sqlite3_msize(p)); }

// What SQLite's allocator gives for requests around the block size, and what
// becomes of a block when it is resized and freed.
TEST(PageMemory, BlocksOfThePageCacheSizeComeFromTheRegion) {
  (void)open_file(":memory:");  // SQLite is set up by the first connection
  ASSERT_TRUE(use_page_memory());
  // A page and its header, rounded to 64 bytes.
  void* first = sqlite3_malloc(4097);
  const std::size_t block = size_of(first);
  sqlite3_free(first);
  ASSERT_GT(block, 4096 + 8u);
  ASSERT_EQ(block % 64, 0u);

  struct Case {
    int bytes;
    bool in_region;
  };
  const int whole = static_cast<int>(block);
  for (const Case c : {Case{4097, true}, Case{whole - 1, true}, Case{whole, true}, Case{4096, false},
                       Case{100, false}, Case{whole + 1, false}, Case{1 << 20, false}}) {
    void* p = sqlite3_malloc(c.bytes);
    ASSERT_NE(p, nullptr) << c.bytes;
    EXPECT_GE(size_of(p), static_cast<std::size_t>(c.bytes)) << c.bytes;
    EXPECT_EQ(size_of(p) == block, c.in_region) << c.bytes;
    std::memset(p, 0x5a, static_cast<std::size_t>(c.bytes));  // all of it is usable
    sqlite3_free(p);
  }

  // Fresh blocks lie side by side, with no header between them as malloc's have.
  void* a = sqlite3_malloc(whole);
  void* b = sqlite3_malloc(whole);
  void* c = sqlite3_malloc(whole);
  EXPECT_EQ(static_cast<char*>(c) - static_cast<char*>(b), static_cast<std::ptrdiff_t>(block));
  sqlite3_free(a);
  sqlite3_free(b);
  sqlite3_free(c);

  // Resized within the block it stays; past it, it moves with its bytes.
  auto* p = static_cast<char*>(sqlite3_malloc(whole));
  ASSERT_EQ(size_of(p), block);
  std::memset(p, 'x', block);
  EXPECT_EQ(sqlite3_realloc(p, whole - 100), p);
  EXPECT_EQ(size_of(p), block);
  auto* grown = static_cast<char*>(sqlite3_realloc(p, 3 * whole));
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(size_of(grown), block);
  EXPECT_EQ(std::string(grown, block), std::string(block, 'x'));
  // The freed block is the next one given.
  void* again = sqlite3_malloc(whole);
  EXPECT_EQ(again, p);
  sqlite3_free(again);
  sqlite3_free(grown);
}

// A file's pages go into the region as they are read, not into malloc's
// heap; what is read is what was written.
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
  Connection conn = open_file(path);
  ASSERT_TRUE(conn.execute_batch("PRAGMA mmap_size = 0"));  // every page read goes through the cache
  const std::size_t heap_before = mallinfo2().uordblks;  // this test runs no other thread
  auto stmt = conn.prepare("SELECT COUNT(*), SUM(i), SUM(LENGTH(s)), MAX(s) FROM t");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(stmt->column<std::int64_t>(0).value(), 20000);
  EXPECT_EQ(stmt->column<std::int64_t>(1).value(), std::int64_t{20000} * 20001 / 2);
  EXPECT_EQ(stmt->column<std::int64_t>(2).value(), 20000 * 100);
  EXPECT_EQ(stmt->column<std::string>(3).value(), std::string(95, '0') + "20000");
  // 2 MB of rows: several hundred pages in the cache, next to nothing on the heap.
  int cached = 0;
  int highest = 0;
  ASSERT_EQ(sqlite3_db_status(conn.handle(), SQLITE_DBSTATUS_CACHE_USED, &cached, &highest, 0), SQLITE_OK);
  EXPECT_GT(cached, 2'000'000);
  EXPECT_LT(static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(heap_before), 200'000);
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
