/*
 * Exercises the wrapper around SQLite statements and connections: strict typed reads, binding by
 * position, the statement cache, error texts and transactions. Every test gets its own in-memory
 * database from memory(), so no table is shared between tests. Calls that can fail return a result
 * that is false on failure, and query_value puts an optional inside it for a query without rows.
 * Borrowed statements and transactions finish their work in destructors, which is why some tests
 * use inner braces to fix that moment.
 */
#include "db/sqlite.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_dir.hpp"

namespace chiplore::db {
namespace {

// An in-memory database lives exactly as long as its connection, so the connection is moved out to
// the caller and not reopened.
Connection memory() {
  auto conn = Connection::open(":memory:");
  EXPECT_TRUE(conn) << conn.error().message();
  return std::move(*conn);
}

TEST(Sqlite, TypedReadsFollowTheStorageClassRule) {
  Connection conn = memory();
  // The columns are declared without types, so SQLite converts nothing on insert and each value
  // keeps its own storage class: integer, real, text and NULL.
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (i, r, s, n); INSERT INTO t VALUES (7, 2.5, 'x', NULL);"));
  auto stmt = conn.prepare("SELECT i, r, s, n FROM t");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value());

  EXPECT_EQ(stmt->column<std::int64_t>(0).value(), 7);
  EXPECT_EQ(stmt->column<double>(0).value(), 7.0);  // a float field accepts an integer
  EXPECT_EQ(stmt->column<bool>(0).value(), true);
  EXPECT_EQ(stmt->column<double>(1).value(), 2.5);
  EXPECT_EQ(stmt->column<std::string>(2).value(), "x");
  EXPECT_EQ(stmt->column<std::optional<std::string>>(3).value(), std::nullopt);
  EXPECT_EQ(stmt->column<std::optional<double>>(0).value(), 7.0);

  // The type to read is a template argument and cannot be stored as data, so each row wraps its
  // read in a function. All of them use the same current row, which a refused read must leave
  // readable.
  struct Refusal {
    int column;
    std::function<bool()> read_fails;
  };
  const Refusal refusals[] = {
      {1, [&] { return !stmt->column<std::int64_t>(1); }},  // real as integer
      {2, [&] { return !stmt->column<std::int64_t>(2); }},  // text as integer
      {0, [&] { return !stmt->column<std::string>(0); }},   // integer as text
      {2, [&] { return !stmt->column<double>(2); }},        // text as real
      {3, [&] { return !stmt->column<double>(3); }},        // NULL into a required field
      {3, [&] { return !stmt->column<std::string>(3); }},
      {1, [&] { return !stmt->column<std::optional<std::int64_t>>(1); }},
      {9, [&] { return !stmt->column<std::int64_t>(9); }},  // no such column
  };
  for (const Refusal& r : refusals) EXPECT_TRUE(r.read_fails()) << "column " << r.column;

  // The message has to name the storage class that was found, here Text.
  auto error = stmt->column<std::int64_t>(2).error();
  EXPECT_NE(error.message().find("Text"), std::string::npos) << error.message();
  EXPECT_NE(error.message().find("s"), std::string::npos);
}

TEST(Sqlite, BindsEveryKindByPositionAndRoundTrips) {
  Connection conn = memory();
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (a INTEGER, b REAL, c TEXT, d TEXT, e INTEGER)"));
  // The length is given because a literal alone would end at the embedded NUL: 4 + 1 + 3 = 8
  // bytes.
  const std::string text("with\0nul", 8);
  // The value 2^40 does not fit in 32 bits, so a narrowing bind or read would show. The empty
  // optional becomes NULL and true becomes 1.
  auto changed = conn.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", std::int64_t{1} << 40, 0.25, text,
                              std::optional<std::string>{}, true);
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(*changed, 1);

  auto stmt = conn.cached("SELECT a, b, c, d, e FROM t");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE((*stmt)->step().value());
  EXPECT_EQ((*stmt)->column<std::int64_t>(0).value(), std::int64_t{1} << 40);
  EXPECT_EQ((*stmt)->column<double>(1).value(), 0.25);
  EXPECT_EQ((*stmt)->column<std::string>(2).value(), text);
  EXPECT_TRUE((*stmt)->column_is_null(3));
  EXPECT_EQ((*stmt)->column<int>(4).value(), 1);

  // Other integer types bind as 64-bit values; unsigned ones beyond that range fail.
  auto any = conn.prepare("SELECT ?1");
  ASSERT_TRUE(any);
  EXPECT_TRUE(any->bind(1, std::size_t{12}));
  // 4,000,000,000 is above the signed 32-bit limit but fits easily in 64 bits.
  EXPECT_TRUE(any->bind(1, std::uint32_t{4000000000u}));
  // 2^63 is one more than the largest signed 64-bit value, so it must be refused and not wrapped
  // to a negative number.
  EXPECT_FALSE(any->bind(1, std::uint64_t{1} << 63));
  // A bind that takes no ownership needs its text alive until the statement is done with it, hence
  // a named variable and not a temporary.
  const std::string kept = "unowned";
  ASSERT_TRUE(any->bind_unowned(1, kept));
  ASSERT_TRUE(any->step().value());
  EXPECT_EQ(any->column<std::string>(0).value(), kept);
}

TEST(Sqlite, CachedStatementsAreReusedAndResetAfterUse) {
  Connection conn = memory();
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (a INTEGER)"));
  const char* sql = "INSERT INTO t VALUES (?1)";
  // Kept only to compare identities; the statement itself belongs to the connection's cache.
  sqlite3_stmt* first = nullptr;
  {
    auto stmt = conn.cached(sql);
    ASSERT_TRUE(stmt);
    first = (*stmt)->handle();
    ASSERT_TRUE((*stmt)->bind(1, 5));
    ASSERT_TRUE((*stmt)->run());
    // A nested use of the same text while the first is borrowed gets its own statement.
    auto nested = conn.cached(sql);
    ASSERT_TRUE(nested);
    EXPECT_NE((*nested)->handle(), first);
  }
  // At the closing brace nested is returned first and stmt second. The next request for this text
  // must yield the first handle again.
  auto again = conn.cached(sql);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->handle(), first);
  // Bindings were cleared when it went back to the cache.
  ASSERT_TRUE((*again)->run());
  // SQLite keeps bindings across a reset, so without clearing them the run above would have
  // inserted 5 a second time. An unbound parameter counts as NULL, which gives exactly one such
  // row.
  EXPECT_EQ(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM t WHERE a IS NULL").value(), 1);
  // A query without rows is a success holding nullopt, not an error.
  EXPECT_EQ(conn.query_value<std::int64_t>("SELECT a FROM t WHERE a = 99").value(), std::nullopt);
}

TEST(Sqlite, ErrorsCarrySqliteMessages) {
  Connection conn = memory();
  auto bad = conn.prepare("SELEKT 1");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("syntax error"), std::string::npos) << bad.error().message();

  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (a INTEGER NOT NULL)"));
  // A bare nullopt binds NULL. The statement compiles and fails only when it runs, unlike the
  // misspelt one above.
  auto violated = conn.execute("INSERT INTO t VALUES (?1)", std::nullopt);
  ASSERT_FALSE(violated);
  EXPECT_NE(violated.error().message().find("NOT NULL constraint failed: t.a"), std::string::npos)
      << violated.error().message();
  // The cached statement is usable again after its failure.
  EXPECT_TRUE(conn.execute("INSERT INTO t VALUES (?1)", 3));
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  Connection conn = memory();
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (a INTEGER)"));
  {
    // The scope ends without a commit, so the destructor has to roll back.
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (1)"));
  }
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM t").value(), 0);
  {
    // Immediate mode takes the write lock at the start and not at the first write. After the
    // commit the destructor must leave the row alone, so the count below is 1.
    auto tx = Transaction::begin(conn, Transaction::Mode::Immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM t").value(), 1);
}

}  // namespace
}  // namespace chiplore::db
