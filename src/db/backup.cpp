#include "db/backup.hpp"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/clock.hpp"
#include "db/import_log.hpp"
#include "db/schema.hpp"

namespace chiplore::db {
namespace fs = std::filesystem;
namespace {

constexpr int kPagesPerStep = 100;
constexpr std::size_t kLabelMax = 48;
constexpr int kRestoreBusyPauses = 2;
constexpr auto kRestoreBusyPause = std::chrono::milliseconds(100);
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);
constexpr std::array<std::string_view, 3> kLiveSidecars = {"-wal", "-shm", "-journal"};
// Tables without which a file is not one of ours.
constexpr std::array<std::string_view, 2> kRequiredTables = {"tournaments", "hands"};

Error system_error_of(const std::error_code& ec) { return Error(ec.message()); }

Error code_error(int rc) { return Error(fmt::format("{} (code {})", sqlite3_errstr(rc), rc)); }

// The error of a failed backup step: the connection's own message when it
// describes this result, else the result code's text.
Error step_error(Connection& conn, int rc) {
  const int code = rc & 0xFF;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return code_error(rc);
  if (sqlite3_errcode(conn.handle()) == rc) return Error(conn.last_error_message());
  return code_error(rc);
}

Result<void> create_parent(const fs::path& target) {
  const fs::path parent = target.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail(system_error_of(ec).context(fmt::format("failed to create {}", excerpt(path_text(parent)))));
  return {};
}

// Opens another file with the live connection's flags and busy timeout.
// The path is made absolute so that a name beginning "file:" is never read as a URI.
Result<Connection> open_other(const fs::path& path, bool create) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  OpenOptions options;
  options.create = create;
  auto conn = Connection::open(absolute.string(), options);
  if (!conn) return conn;
  if (auto set = conn->set_busy_timeout(kBusyTimeout); !set) return fail(std::move(set.error()));
  return conn;
}

// Creates a new, empty file that did not exist. False when the name is
// taken; any other failure is the system's error.
Result<bool> create_exclusive(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (f == nullptr) {
    if (errno == EEXIST) return false;
    return fail(system_error_of(std::error_code(errno, std::generic_category())));
  }
  std::fclose(f);
  return true;
}

// A fresh file beside `target` for the copy to go into.
Result<fs::path> reserve_temp_beside(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const fs::path folder = target.parent_path();
  const std::string stem = target.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = folder / fmt::format(".{}.partial-{:016x}", stem, random());
    auto created = create_exclusive(candidate);
    if (!created) return fail(std::move(created.error()));
    if (*created) return candidate;
  }
  return fail("no free temporary name beside {}", excerpt(path_text(target)));
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (std::string_view suffix : kLiveSidecars) fs::remove(path.string() + std::string(suffix), ec);
}

// The online copy from `source` into `destination`, 100 pages a step.
// `busy_pauses` is how many busy answers are waited out (never reset).
Result<void> copy_pages(Connection& destination, Connection& source, int busy_pauses) {
  sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
  if (backup == nullptr) return fail(Error(destination.last_error_message()));
  std::optional<Error> error;
  for (;;) {
    const int rc = sqlite3_backup_step(backup, kPagesPerStep);
    if (rc == SQLITE_OK) continue;
    if (rc == SQLITE_DONE) break;
    if ((rc & 0xFF) == SQLITE_BUSY && busy_pauses > 0) {
      --busy_pauses;
      std::this_thread::sleep_for(kRestoreBusyPause);
      continue;
    }
    // A failed step leaves its error in the result code only: the
    // destination connection's message may still read "not an error".
    error = step_error(destination, rc);
    break;
  }
  const int finished = sqlite3_backup_finish(backup);
  if (error) return fail(std::move(*error));
  if (finished != SQLITE_OK) return fail(step_error(destination, finished));
  return {};
}

// A refused restore source. A source that another program holds locked is
// not called unreadable: the copy could not be made now, as when the copy
// itself meets the lock.
std::unexpected<Error> refuse_source(Connection& conn, Error cause, std::string_view reason,
                                     const std::string& shown) {
  const int code = sqlite3_errcode(conn.handle()) & 0xFF;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) reason = "failed to restore database from";
  return fail(std::move(cause).context(fmt::format("{} {}", reason, shown)));
}

// Checks that `conn` holds an intact database with this application's tables.
Result<void> check_restore_source(Connection& conn, const fs::path& source) {
  constexpr std::string_view kNotADatabase = "restore source is not a database:";
  constexpr std::string_view kNotIntact = "restore source failed the integrity check:";
  const std::string shown = excerpt(path_text(source));
  std::vector<std::string> tables;
  {
    auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!stmt) return refuse_source(conn, std::move(stmt.error()), kNotADatabase, shown);
    for (;;) {
      auto more = stmt->step();
      if (!more) return refuse_source(conn, std::move(more.error()), kNotADatabase, shown);
      if (!*more) break;
      auto name = stmt->column<std::optional<std::string>>(0);
      if (name && *name) tables.push_back(**name);
    }
  }
  {
    auto stmt = conn.prepare("PRAGMA integrity_check(1)");
    if (!stmt) return refuse_source(conn, std::move(stmt.error()), kNotIntact, shown);
    auto more = stmt->step();
    if (!more) return refuse_source(conn, std::move(more.error()), kNotIntact, shown);
    auto verdict = *more ? stmt->column<std::optional<std::string>>(0) : Result<std::optional<std::string>>{};
    if (!verdict || !*verdict || **verdict != "ok") {
      Error cause(verdict && *verdict ? **verdict : std::string("no verdict"));
      return fail(cause.context(fmt::format("{} {}", kNotIntact, shown)));
    }
  }
  for (std::string_view required : kRequiredTables) {
    bool found = false;
    for (const std::string& t : tables) found = found || t == required;
    if (!found) return fail("restore source is not a Chiplore database: {}", shown);
  }
  return {};
}

bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// A file removed, with its journal files, when the holder goes away.
struct TempFile {
  explicit TempFile(fs::path p) : path(std::move(p)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path.empty()) remove_quietly(path);
  }
  fs::path path;
};

// Copies the source into a new file beside the database and runs on it the
// steps the restore runs on the live data (the connection settings but the
// journal, the orphan clean-up, the schema steps), then checks its
// integrity. Gives that file, ready to be copied in; a source that fails
// leaves no file behind.
Result<fs::path> prove_restorable(const fs::path& db_path, Connection& source, const std::string& shown) {
  auto refused = [&](Error cause) {
    return fail(Error(fmt::format("restore source cannot be brought to the current schema: {} ({})", shown,
                                  cause.message()),
                      std::move(cause)));
  };
  auto temp = reserve_temp_beside(db_path);
  if (!temp) return fail(std::move(temp.error()).context(fmt::format("failed to restore database from {}", shown)));
  TempFile file{*temp};
  {
    auto out = open_other(file.path, true);
    if (!out) return fail(std::move(out.error()).context(fmt::format("failed to restore database from {}", shown)));
    if (auto copied = copy_pages(*out, source, kRestoreBusyPauses); !copied) {
      return fail(std::move(copied.error()).context(fmt::format("failed to restore database from {}", shown)));
    }
    if (auto set = apply_settings_but_journal(*out); !set) return refused(std::move(set.error()));
    if (auto cleared = clear_orphaned_hand_rows(*out); !cleared) return refused(std::move(cleared.error()));
    if (auto schema = init_schema(*out); !schema) return refused(std::move(schema.error()));
    auto verdict = out->query_value<std::string>("PRAGMA integrity_check(1)");
    if (!verdict) return refused(std::move(verdict.error()));
    if (verdict->value_or("no verdict") != "ok") return refused(Error(verdict->value_or("no verdict")));
  }
  fs::path kept = file.path;
  file.path.clear();
  return kept;
}

// After a failed step of a restore: the pre-restore backup is copied back,
// so the live database holds what it held before.
Error put_back(Connection& live, const fs::path& pre_restore, const std::string& shown, Error cause) {
  auto restored = [&]() -> Result<void> {
    auto backup = open_other(pre_restore, false);
    if (!backup) return fail(std::move(backup.error()));
    (void)live.execute_batch("PRAGMA journal_mode = DELETE;");
    auto copied = copy_pages(live, *backup, kRestoreBusyPauses);
    backup->close();
    auto set = apply_connection_settings(live);
    if (!copied) return copied;
    return set;
  }();
  if (!restored) {
    return Error(fmt::format("failed to restore database from {}; the previous data is in {} ({})", shown,
                             path_text(pre_restore), cause.message()),
                 std::move(cause));
  }
  return Error(fmt::format("failed to restore database from {}; the previous data was kept ({})", shown,
                           cause.message()),
               std::move(cause));
}

}  // namespace

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::exists(a, ec) || !fs::exists(b, ec)) return false;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

bool names_live_file(const fs::path& path, const fs::path& db_path) {
  std::vector<fs::path> live = {db_path};
  for (std::string_view suffix : kLiveSidecars) live.emplace_back(db_path.string() + std::string(suffix));

  // A sidecar that does not exist yet still must not be written: compare the
  // folder by identity and the name as text.
  auto folder_of = [](const fs::path& p) { return p.parent_path().empty() ? fs::path(".") : p.parent_path(); };
  const bool same_folder = same_file(folder_of(path), folder_of(db_path));
  for (const fs::path& candidate : live) {
    if (same_file(path, candidate)) return true;
    if (same_folder && path.filename() == candidate.filename()) return true;
  }
  return false;
}

std::string backup_label(std::string_view reason) {
  std::string label;
  for (std::size_t i = 0; i < reason.size(); ++i) {
    const auto byte = static_cast<unsigned char>(reason[i]);
    if ((byte & 0xC0) == 0x80) continue;  // rest of a character already replaced
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '_' || byte == '-';
    label.push_back(keep ? static_cast<char>(byte) : '-');
  }
  const auto first = label.find_first_not_of('-');
  if (first == std::string::npos) return {};
  label = label.substr(first, label.find_last_not_of('-') - first + 1);
  if (label.size() > kLabelMax) label.resize(kLabelMax);
  return label;
}

Result<fs::path> backup_to(const Database& db, const fs::path& target) {
  if (target.empty()) return fail("backup target path is required");
  // The system would see only the part before the NUL: another file.
  if (has_nul(target)) return fail("backup target path contains a NUL character");
  if (auto made = create_parent(target); !made) return fail(std::move(made.error()));
  if (names_live_file(target, db.path())) return fail("backup target cannot be the active database file");
  const std::string shown = excerpt(path_text(target));
  std::error_code ec;
  const auto status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return fail("backup target is not a file: {}", shown);
  }

  auto temp = reserve_temp_beside(target);
  if (!temp) {
    return fail(std::move(temp.error()).context(fmt::format("failed to back up database to {}", shown)));
  }
  {
    auto guard = lock_connection(db);
    if (!guard) {
      remove_quietly(*temp);
      return fail(std::move(guard.error()));
    }
    (void)guard->execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
    Result<void> copied = [&]() -> Result<void> {
      auto out = open_other(*temp, true);
      if (!out) return fail(std::move(out.error()));
      return copy_pages(*out, guard->connection(), 0);
    }();
    if (!copied) {
      remove_quietly(*temp);
      return fail(std::move(copied.error()).context(fmt::format("failed to back up database to {}", shown)));
    }
  }
  fs::rename(*temp, target, ec);
  if (ec) {
    remove_quietly(*temp);
    return fail(system_error_of(ec).context(fmt::format("failed to replace {}", shown)));
  }
  return target;
}

std::optional<fs::path> newest_backup(const fs::path& db_path) {
  std::optional<fs::path> newest;
  fs::file_time_type newest_time{};
  std::error_code ec;
  fs::directory_iterator it(db_path.parent_path() / "backups", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec)) continue;
    const auto written = it->last_write_time(entry_ec);
    if (entry_ec) continue;
    if (!newest || written > newest_time || (written == newest_time && it->path() > *newest)) {
      newest = it->path();
      newest_time = written;
    }
  }
  return newest;
}

Result<fs::path> create_backup(const Database& db, std::string_view reason) {
  const fs::path parent = db.path().parent_path();
  if (parent.empty()) return fail("database path has no parent directory");
  const fs::path folder = parent / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(system_error_of(ec).context(fmt::format("failed to create {}", path_text(folder))));

  const std::string base = fmt::format("chiplore-{}-{}", backup_label(reason), now_file_stamp());
  // Reserve a name nobody holds, so two backups in one second both survive.
  fs::path path;
  for (int n = 1; path.empty(); ++n) {
    fs::path candidate = folder / (n == 1 ? base + ".sqlite3" : fmt::format("{}-{}.sqlite3", base, n));
    auto created = create_exclusive(candidate);
    if (created && *created) {
      path = std::move(candidate);
    } else if (!created || n >= 1000) {
      Error cause = created ? Error("no free backup name") : std::move(created.error());
      return fail(std::move(cause).context(fmt::format("failed to back up database to {}", path_text(candidate))));
    }
  }
  if (auto done = backup_to(db, path); !done) {
    fs::remove(path, ec);
    return fail(std::move(done.error()));
  }
  (void)add_app_log(db, "info", "database-backup", "database backup created", path_text(path));
  return path;
}

Result<fs::path> restore_from(const Database& db, const fs::path& source) {
  if (has_nul(source)) return fail("restore source path contains a NUL character");
  const std::string shown = excerpt(path_text(source));
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return fail("restore source is not a file: {}", shown);
  if (names_live_file(source, db.path())) return fail("restore source cannot be the active database file");
  if (fs::file_size(source, ec) == 0 && !ec) return fail("restore source is not a database: {}", shown);

  auto input = open_other(source, false);
  if (!input) return fail(std::move(input.error()).context(fmt::format("restore source is not a database: {}", shown)));
  if (auto checked = check_restore_source(*input, source); !checked) return fail(std::move(checked.error()));

  // Proved on a copy first: nothing of the live data changes for a source
  // that the schema steps cannot bring to the current schema.
  auto proved = prove_restorable(db.path(), *input, shown);
  input->close();
  if (!proved) return fail(std::move(proved.error()));
  TempFile copy{*proved};

  auto pre_restore = create_backup(db, "pre-restore");
  if (!pre_restore) return fail(std::move(pre_restore.error()));
  {
    auto guard = lock_connection(db);
    if (!guard) return fail(std::move(guard.error()));
    Connection& live = guard->connection();
    auto proved_copy = open_other(copy.path, false);
    if (!proved_copy) {
      return fail(std::move(proved_copy.error()).context(fmt::format("failed to restore database from {}", shown)));
    }
    // A copy into a file in WAL mode cannot change its page size; a valid
    // source saved with other pages is restored all the same. The settings
    // below bring the journal mode back, also after a failed copy, which
    // SQLite has rolled back: the live content is then unchanged.
    (void)live.execute_batch("PRAGMA journal_mode = DELETE;");
    auto copied = copy_pages(live, *proved_copy, kRestoreBusyPauses);
    proved_copy->close();
    if (!copied) {
      (void)apply_connection_settings(live);
      return fail(std::move(copied.error()).context(fmt::format("failed to restore database from {}", shown)));
    }
    auto settled = [&]() -> Result<void> {
      if (auto set = apply_connection_settings(live); !set) return set;
      if (auto cleared = clear_orphaned_hand_rows(live); !cleared) return cleared;
      return init_schema(live);
    }();
    if (!settled) return fail(put_back(live, *pre_restore, shown, std::move(settled.error())));
  }
  (void)add_app_log(db, "info", "database-restore", "database restored from backup",
                    fmt::format("source={}; pre_restore_backup={}", path_text(source), path_text(*pre_restore)));
  return *pre_restore;
}

}  // namespace chiplore::db
