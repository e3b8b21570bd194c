/*
 * Gives the import tests their surroundings: files on disk, mounted file systems, sample hand and
 * summary texts, a database with queries on its import ledger, and a sink that records events. The
 * database helpers take the connection lock themselves, so a test must not call them while holding
 * it. Failing to open or lock the database throws, which ends the test at once. The sink's mutex
 * guards its event list, and its condition variable wakes tests that wait for events from another
 * thread.
 */
#include "testkit.hpp"

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "db/import_log.hpp"

namespace chiplore::testkit {

namespace fs = std::filesystem;

// Creates the missing parent folders and replaces a file that already exists.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // text is in the file before the function returns. Binary mode keeps line ends as given.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Creates no folders, unlike write_text; a missing file is created if its folder exists.
void append_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

Mount::Mount(fs::path at, bool mounted) : at_(std::move(at)), mounted_(mounted) {
  // errno still has to be the one set by the mount call, so nothing that may change it belongs
  // between that call and this constructor.
  if (!mounted_) why_not_ = std::strerror(errno);
}

// The source is marked as not mounted, so its destructor leaves the mount alone and only the new
// owner unmounts it.
Mount::Mount(Mount&& other) noexcept
    : at_(std::move(other.at_)), mounted_(std::exchange(other.mounted_, false)), why_not_(std::move(other.why_not_)) {}

Mount Mount::bind(const fs::path& folder, fs::path at) {
  // The call comes before `at` is moved into the result, because it needs the path.
  const bool done = ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
  return Mount(std::move(at), done);
}

Mount Mount::small_file_system(fs::path at, std::size_t bytes) {
  const std::string options = fmt::format("size={}", bytes);
  // The size option limits the memory file system to `bytes`, so writes beyond it fail for lack of
  // space.
  const bool done = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  return Mount(std::move(at), done);
}

Mount::~Mount() {
  // MNT_DETACH takes the mount out of the tree even while files on it are still open, where a
  // plain unmount would report it as busy.
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

// The chips add up: Hero raises to 90 and gets 60 back, which leaves 30 against the big blind's
// 30, a pot of 60. The tournament number appears in both the header and the table name.
std::string hand_text(long long hand_number, long long tournament, const std::string& when_et) {
  return fmt::format(
      "PokerStars Hand #{0}: Tournament #{1}, $5+$5+$1 USD Hold'em No Limit - Level II (15/30) - {2} ET\n"
      "Table '{1} 4' 9-max Seat #3 is the button\n"
      "Seat 1: Hero (1500 in chips, $5 bounty)\n"
      "Seat 2: Villain A (1470 in chips, $5 bounty)\n"
      "Seat 3: Villain B (1530 in chips, $5 bounty)\n"
      "Hero: posts small blind 15\n"
      "Villain A: posts big blind 30\n"
      "*** HOLE CARDS ***\n"
      "Dealt to Hero [Ah Kd]\n"
      "Villain B: folds\n"
      "Hero: raises 60 to 90\n"
      "Villain A: folds\n"
      "Uncalled bet (60) returned to Hero\n"
      "Hero collected 60 from pot\n"
      "*** SUMMARY ***\n"
      "Total pot 60 | Rake 0\n"
      "Seat 1: Hero (small blind) collected (60)\n",
      hand_number, tournament, when_et);
}

// The number is still followed by a colon, so quick_hand_id accepts this block although its header
// names no tournament.
std::string broken_hand_text(long long hand_number) {
  return fmt::format("PokerStars Hand #{}: this header lost its tournament\nSeat 1: Hero (1500 in chips)\n",
                     hand_number);
}

// The sums agree: 180 buy-ins of $10 make the $1800 pool, and $400 of it is 22.22%. `place` fills
// both the ranking line and the closing sentence.
std::string summary_text(long long tournament, int place) {
  return fmt::format(
      "PokerStars Tournament #{0}, No Limit Hold'em\n"
      "Buy-In: $10.00/$1.00 USD\n"
      "180 players\n"
      "Total Prize Pool: $1800.00 USD\n"
      "Tournament started 2024/01/15 18:30:00 CET [2024/01/15 12:30:00 ET]\n"
      "  1: Someone (Germany), $400.00 (22.22%)\n"
      "  {1}: Hero (Canada),\n"
      "You finished in {1}th place.\n"
      "Tournament finished 2024/01/15 22:00:00 CET [2024/01/15 16:00:00 ET]\n",
      tournament, place);
}

db::Database open_test_database(const fs::path& folder) {
  auto db = db::open_database(folder / "chiplore.sqlite3");
  if (!db) throw std::runtime_error(db.error().chain());
  return std::move(*db);
}

std::int64_t count_rows(const db::Database& db, const std::string& table) {
  auto guard = db::lock_connection(db);
  if (!guard) throw std::runtime_error(guard.error().chain());
  // A table name cannot be a bound parameter, so it is joined into the SQL; pass only fixed names.
  auto n = guard->query_value<std::int64_t>("SELECT COUNT(*) FROM " + table);
  if (!n) throw std::runtime_error(n.error().chain());
  return n->value_or(0);
}

namespace {
std::optional<std::string> ledger_column(const db::Database& db, const fs::path& path, const char* column) {
  auto guard = db::lock_connection(db);
  if (!guard) throw std::runtime_error(guard.error().chain());
  auto v = guard->query_value<std::string>(fmt::format("SELECT {} FROM file_imports WHERE path = ?1", column),
                                           db::path_text(path));
  // A failed query gives none, just like a path the ledger does not hold.
  if (!v) return std::nullopt;
  return *v;
}
}  // namespace

std::optional<std::string> ledger_status(const db::Database& db, const fs::path& path) {
  return ledger_column(db, path, "status");
}

std::optional<std::string> ledger_error(const db::Database& db, const fs::path& path) {
  return ledger_column(db, path, "error");
}

// Both values are read under one hold of the lock, so no other user of this connection can change
// the row in between. If either is absent there is no stamp.
std::optional<ingest::FileStamp> ledger_stamp(const db::Database& db, const fs::path& path) {
  auto guard = db::lock_connection(db);
  if (!guard) throw std::runtime_error(guard.error().chain());
  const std::string text = db::path_text(path);
  auto size = guard->query_value<std::int64_t>("SELECT last_size FROM file_imports WHERE path = ?1", text);
  auto time = guard->query_value<std::int64_t>("SELECT modified_ms FROM file_imports WHERE path = ?1", text);
  if (!size || !*size || !time || !*time) return std::nullopt;
  return ingest::FileStamp{**size, **time};
}

std::vector<models::ImportEvent> import_events(const db::Database& db) {
  // At most 1000 events are requested, so counts in a test must stay below that.
  auto events = db::list_import_events(db, 1000);
  if (!events) throw std::runtime_error(events.error().chain());
  std::reverse(events->begin(), events->end());
  return std::move(*events);
}

// The inner block releases the mutex before waiters are notified, so a woken thread need not wait
// for it again.
Result<void> RecordingSink::emit(std::string_view event, std::string_view payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::string(payload_json));
  }
  cv_.notify_all();
  return {};
}

// Returns a copy made under the lock, so a test can walk through it while other threads go on
// emitting.
std::vector<std::pair<std::string, std::string>> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingSink::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_) out.push_back(e.first);
  return out;
}

bool RecordingSink::wait_for(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before the first wait as well, so events that arrived earlier count
  // and cannot be missed. More than `count` matches also pass.
  return cv_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                  [&](const auto& e) { return e.first == name; })) >= count;
  });
}

}  // namespace chiplore::testkit
