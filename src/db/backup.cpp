#include "db/backup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/clock.hpp"
#include "db/import_log.hpp"
#include "db/partial_file.hpp"
#include "db/schema.hpp"

namespace chiplore::db {
namespace fs = std::filesystem;
namespace {

constexpr int kPagesPerStep = 100;
constexpr std::size_t kLabelMax = 48;
constexpr int kRestoreBusyPauses = 2;
constexpr auto kRestoreBusyPause = std::chrono::milliseconds(100);
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);
// Tables without which a file is not one of ours.
constexpr std::array<std::string_view, 2> kRequiredTables = {"tournaments", "hands"};

Error system_error_of(const std::error_code& ec) { return Error(ec.message()); }

Error code_error(int rc) { return Error(fmt::format("{} (code {})", sqlite3_errstr(rc), rc)); }

// An outer message that also says why, so that the one line a caller shows
// names the cause; the cause stays attached below it. Callers pass the outer
// text alone: one that read the cause's message in the same argument list
// as std::move(cause) could find it already moved out.
Error with_cause(std::string outer, Error cause) {
  std::string text = cause.message().empty() ? outer : fmt::format("{} ({})", outer, cause.message());
  return Error(std::move(text), std::move(cause));
}

std::unexpected<Error> backup_failed(const std::string& shown, Error cause) {
  return fail(with_cause(fmt::format("failed to back up database to {}", shown), std::move(cause)));
}

std::unexpected<Error> restore_failed(const std::string& shown, Error cause) {
  return fail(with_cause(fmt::format("failed to restore database from {}", shown), std::move(cause)));
}

// The error of a failed backup step: the connection's own message when it
// describes this result, else the result code's text.
Error step_error(Connection& conn, int rc) {
  const int code = rc & 0xFF;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return code_error(rc);
  if (sqlite3_errcode(conn.handle()) == rc) return Error(conn.last_error_message());
  return code_error(rc);
}

// The folders an export made above its target; removed again (when still
// empty) unless the export succeeded, so a refused export leaves none.
struct MadeFolders {
  MadeFolders() = default;
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() {
    std::error_code ec;
    for (const fs::path& folder : deepest_first) fs::remove(folder, ec);
  }
  void keep() { deepest_first.clear(); }
  std::vector<fs::path> deepest_first;
};

// Creates the missing folders above an absolute `target`, noting in `made`
// those it created.
Result<void> create_parent(const fs::path& target, MadeFolders& made) {
  const fs::path parent = target.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  for (fs::path p = parent; p.has_relative_path(); p = p.parent_path()) {
    if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) break;
    made.deepest_first.push_back(p);
  }
  fs::create_directories(parent, ec);
  if (ec) return fail(system_error_of(ec).context(fmt::format("failed to create {}", excerpt(path_text(parent)))));
  return {};
}

// A "file:" URI for an absolute path, every byte but the plain ones escaped.
std::string file_uri(const fs::path& absolute, std::string_view query) {
  std::string uri = "file://";
  for (const char ch : absolute.native()) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '/' || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      uri.push_back(ch);
    } else {
      uri += fmt::format("%{:02X}", byte);
    }
  }
  uri += '?';
  uri += query;
  return uri;
}

fs::path absolute_or_same(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute;
}

// Opens another file with the live connection's flags and busy timeout.
// The path is made absolute so that a name beginning "file:" is never read as a URI.
Result<Connection> open_other(const fs::path& path, bool create) {
  OpenOptions options;
  options.create = create;
  auto conn = Connection::open(absolute_or_same(path).string(), options);
  if (!conn) return conn;
  if (auto set = conn->set_busy_timeout(kBusyTimeout); !set) return fail(std::move(set.error()));
  return conn;
}

// Opens a file that nobody changes for reading only, without locks and
// without the shared-memory and log files SQLite would otherwise make
// beside a database in write-ahead-log mode: nothing is written near it.
Result<Connection> open_unchanging(const fs::path& path) {
  OpenOptions options;
  options.read_only = true;
  options.create = false;
  return Connection::open(file_uri(absolute_or_same(path), "mode=ro&immutable=1"), options);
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

// Copies the live database into a new partial file beside `final_path`,
// holding the connection lock from the checkpoint to the end of the copy,
// and puts the copy on the disk.
Result<PartialFile> copy_live(const Database& db, const fs::path& final_path, const std::string& shown) {
  auto partial = PartialFile::beside(final_path);
  if (!partial) return backup_failed(shown, std::move(partial.error()));
  {
    auto guard = lock_connection(db);
    if (!guard) return fail(std::move(guard.error()));
    (void)guard->execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
    auto out = open_other(partial->path(), true);
    if (!out) return backup_failed(shown, std::move(out.error()));
    auto copied = copy_pages(*out, guard->connection(), 0);
    out->close();
    if (!copied) return backup_failed(shown, std::move(copied.error()));
  }
  if (auto synced = partial->sync(); !synced) return backup_failed(shown, std::move(synced.error()));
  return partial;
}

Result<std::vector<std::string>> table_names(Connection& conn) {
  std::vector<std::string> tables;
  auto stmt = conn.query("SELECT name FROM sqlite_master WHERE type = 'table'");
  if (!stmt) return fail(std::move(stmt.error()));
  for (;;) {
    auto more = (*stmt)->step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    auto name = (*stmt)->column<std::optional<std::string>>(0);
    if (name && *name) tables.push_back(**name);
  }
  return tables;
}

bool has_our_tables(const std::vector<std::string>& tables) {
  return std::ranges::all_of(kRequiredTables, [&](std::string_view required) {
    return std::ranges::find(tables, required) != tables.end();
  });
}

// A refused restore source. Only a file SQLite finds to be no database, or
// a damaged one, is called not a database; a source it cannot open or read,
// or that another program holds locked, is a restore that failed, and says why.
std::unexpected<Error> refuse_source(Connection& conn, Error cause, std::string_view reason,
                                     const std::string& shown) {
  const int code = sqlite3_errcode(conn.handle()) & 0xFF;
  if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) return restore_failed(shown, std::move(cause));
  return fail(std::move(cause).context(fmt::format("{} {}", reason, shown)));
}

// Checks that `conn` holds an intact database with this application's tables.
Result<void> check_restore_source(Connection& conn, const std::string& shown) {
  constexpr std::string_view kNotADatabase = "restore source is not a database:";
  constexpr std::string_view kNotIntact = "restore source failed the integrity check:";
  auto tables = table_names(conn);
  if (!tables) return refuse_source(conn, std::move(tables.error()), kNotADatabase, shown);
  {
    auto stmt = conn.query("PRAGMA integrity_check(1)");
    if (!stmt) return refuse_source(conn, std::move(stmt.error()), kNotIntact, shown);
    auto more = (*stmt)->step();
    if (!more) return refuse_source(conn, std::move(more.error()), kNotIntact, shown);
    auto verdict = *more ? (*stmt)->column<std::optional<std::string>>(0) : Result<std::optional<std::string>>{};
    if (!verdict || !*verdict || **verdict != "ok") {
      Error cause(verdict && *verdict ? **verdict : std::string("no verdict"));
      return fail(cause.context(fmt::format("{} {}", kNotIntact, shown)));
    }
  }
  if (!has_our_tables(*tables)) return fail("restore source is not a Chiplore database: {}", shown);
  return {};
}

bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// True when SQLite could not make the files it keeps beside a database in
// write-ahead-log mode (read-only media, a folder the user cannot write).
bool could_not_open_beside(Connection& conn) {
  const int code = sqlite3_errcode(conn.handle()) & 0xFF;
  return code == SQLITE_CANTOPEN || code == SQLITE_READONLY;
}

// A file with content beside the source under SQLite's `suffix`.
bool has_content_beside(const fs::path& source, std::string_view suffix) {
  std::error_code ec;
  const auto size = fs::file_size(source.string() + std::string(suffix), ec);
  return !ec && size > 0;
}

// How the files to copy are named to the user: by their names when they lie
// in the folder the user chose from, else (the source was a link into
// another folder) by their whole paths.
std::string files_to_copy(const fs::path& source, const fs::path& chosen) {
  if (same_file(absolute_or_same(chosen).parent_path(), source.parent_path())) return path_text(source.filename());
  return path_text(source);
}

// Opens and checks the restore source, the file itself and never a link to
// it (`chosen` is the path the user gave). A source that SQLite cannot read in
// place because it cannot write beside it is read as an unchanging file,
// unless a log of its own lies beside it (a write-ahead log or a rollback
// journal with content), part of what it holds that such a read would pass
// over; so nothing is ever written near a source on read-only media. A
// write-ahead log needs its shared-memory file, which SQLite could not make
// there: the user is told to copy both files where it can.
Result<Connection> open_source(const fs::path& source, const fs::path& chosen, const std::string& shown) {
  auto input = open_other(source, false);
  if (!input) return restore_failed(shown, std::move(input.error()));
  auto checked = check_restore_source(*input, shown);
  if (checked) return input;
  if (!could_not_open_beside(*input)) return fail(std::move(checked.error()));
  if (has_content_beside(source, "-wal")) {
    const std::string name = files_to_copy(source, chosen);
    return restore_failed(shown, Error(fmt::format("its write-ahead log cannot be read there: copy {} and {}-wal to a "
                                                   "folder that can be written and restore from that copy",
                                                   name, name),
                                       std::move(checked.error())));
  }
  if (has_content_beside(source, "-journal")) return fail(std::move(checked.error()));
  input->close();
  auto unchanging = open_unchanging(source);
  if (!unchanging) return restore_failed(shown, std::move(unchanging.error()));
  if (auto again = check_restore_source(*unchanging, shown); !again) return fail(std::move(again.error()));
  return unchanging;
}

// True when the source's pages are not all in its file: its header counts
// more pages than the file holds, or the file has holes where pages should
// be (a sparse file). A page-for-page copy would write each of them out.
bool lacks_pages(Connection& conn, const fs::path& source) {
  auto count = conn.query_value<std::int64_t>("PRAGMA page_count");
  auto size = conn.query_value<std::int64_t>("PRAGMA page_size");
  if (!count || !size || !*count || !*size) return false;
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return false;
  const std::int64_t promised = **count * **size;
  return static_cast<std::int64_t>(st.st_size) < promised || static_cast<std::int64_t>(st.st_blocks) * 512 < promised;
}

// Copies the source into a new file beside the database and runs on it the
// steps the restore runs on the live data (the connection settings but the
// journal, the orphan clean-up, the schema steps), then checks its
// integrity. Gives that file, ready to be copied in; a source that fails
// leaves no file behind. A source that lacks pages is rebuilt from what it
// holds instead of copied page for page, so the copy has only real pages.
Result<PartialFile> prove_restorable(const fs::path& db_path, const fs::path& source_path, Connection& source,
                                     const std::string& shown) {
  auto refused = [&](Error cause) {
    return fail(with_cause(fmt::format("restore source cannot be brought to the current schema: {}", shown),
                           std::move(cause)));
  };
  auto file = PartialFile::beside(db_path);
  if (!file) return restore_failed(shown, std::move(file.error()));
  const bool rebuild = lacks_pages(source, source_path);
  if (rebuild) {
    auto rebuilt = source.execute("VACUUM INTO ?1", absolute_or_same(file->path()).string());
    if (!rebuilt) return restore_failed(shown, std::move(rebuilt.error()));
  }
  {
    auto out = open_other(file->path(), true);
    if (!out) return restore_failed(shown, std::move(out.error()));
    if (!rebuild) {
      if (auto copied = copy_pages(*out, source, kRestoreBusyPauses); !copied) {
        return restore_failed(shown, std::move(copied.error()));
      }
    }
    if (auto set = apply_settings_but_journal(*out); !set) return refused(std::move(set.error()));
    if (auto cleared = clear_orphaned_hand_rows(*out); !cleared) return refused(std::move(cleared.error()));
    if (auto schema = init_schema(*out); !schema) return refused(std::move(schema.error()));
    auto verdict = out->query_value<std::string>("PRAGMA integrity_check(1)");
    if (!verdict) return refused(std::move(verdict.error()));
    if (verdict->value_or("no verdict") != "ok") return refused(Error(verdict->value_or("no verdict")));
  }
  return file;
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
    return with_cause(
        fmt::format("failed to restore database from {}; the previous data is in {}", shown, path_text(pre_restore)),
        std::move(cause));
  }
  return with_cause(fmt::format("failed to restore database from {}; the previous data was kept", shown),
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
  for (std::string_view suffix : kJournalSuffixes) live.emplace_back(db_path.string() + std::string(suffix));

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

void remove_partial_files(const fs::path& db_path) {
  const fs::path folder = db_path.parent_path().empty() ? fs::path(".") : db_path.parent_path();
  remove_leftovers_in(folder, {});
  remove_leftovers_in(folder / "backups", {.only_final_name = std::nullopt, .empty_backups = true});
}

Result<fs::path> backup_to(const Database& db, const fs::path& given) {
  if (given.empty()) return fail("backup target path is required");
  // The system would see only the part before the NUL: another file.
  if (has_nul(given)) return fail("backup target path contains a NUL character");
  // Relative to the folder the program happened to start in, a copy would
  // land where nobody looks: the target is made absolute and answered so.
  std::error_code ec;
  const fs::path target = fs::absolute(given, ec);
  if (ec) return backup_failed(excerpt(path_text(given)), system_error_of(ec));
  MadeFolders made;
  if (auto created = create_parent(target, made); !created) return fail(std::move(created.error()));
  if (names_live_file(target, db.path())) return fail("backup target cannot be the active database file");
  const std::string shown = excerpt(path_text(target));
  const auto status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return fail("backup target is not a file: {}", shown);
  }

  remove_partial_files(db.path());
  remove_leftovers_in(target.parent_path(), {.only_final_name = target.filename().string()});
  auto copy = copy_live(db, target, shown);
  if (!copy) return fail(std::move(copy.error()));
  auto renamed = copy->rename_to(target, true);
  if (!renamed) return fail(with_cause(fmt::format("failed to replace {}", shown), std::move(renamed.error())));
  made.keep();
  return target;
}

std::optional<fs::path> newest_backup(const fs::path& db_path) {
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  std::error_code ec;
  fs::directory_iterator it(db_path.parent_path() / "backups", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || it->path().filename().string().starts_with('.')) continue;
    if (it->file_size(entry_ec) == 0 || entry_ec) continue;
    const auto written = it->last_write_time(entry_ec);
    if (!entry_ec) files.emplace_back(written, it->path());
  }
  std::ranges::sort(files, std::greater<>());
  for (const auto& [written, path] : files) {
    auto conn = open_unchanging(path);
    if (!conn) continue;
    auto tables = table_names(*conn);
    if (tables && has_our_tables(*tables)) return path;
  }
  return std::nullopt;
}

Result<fs::path> create_backup(const Database& db, std::string_view reason) {
  const fs::path parent = db.path().parent_path();
  if (parent.empty()) return fail("database path has no parent directory");
  const fs::path folder = parent / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(system_error_of(ec).context(fmt::format("failed to create {}", path_text(folder))));

  remove_partial_files(db.path());
  const std::string base = fmt::format("chiplore-{}-{}", backup_label(reason), now_file_stamp());
  const fs::path first = folder / (base + ".sqlite3");
  auto copy = copy_live(db, first, path_text(first));
  if (!copy) return fail(std::move(copy.error()));
  // A taken name gets a number, so two backups in one second both survive.
  for (int n = 1;; ++n) {
    const fs::path candidate = n == 1 ? first : folder / fmt::format("{}-{}.sqlite3", base, n);
    auto renamed = copy->rename_to(candidate, false);
    if (!renamed) return backup_failed(path_text(candidate), std::move(renamed.error()));
    if (*renamed) {
      (void)add_app_log(db, "info", "database-backup", "database backup created", path_text(candidate));
      return candidate;
    }
    if (n >= 1000) return backup_failed(path_text(candidate), Error("no free backup name"));
  }
}

Result<fs::path> restore_from(const Database& db, const fs::path& chosen) {
  if (has_nul(chosen)) return fail("restore source path contains a NUL character");
  const std::string shown = excerpt(path_text(chosen));
  // Through a link SQLite reads the file it points to and the logs beside
  // that file, not beside the link: every check and open here takes the
  // same file.
  std::error_code ec;
  const fs::path source = fs::canonical(chosen, ec);
  if (ec || !fs::is_regular_file(source, ec)) return fail("restore source is not a file: {}", shown);
  if (names_live_file(source, db.path())) return fail("restore source cannot be the active database file");
  if (const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); fd >= 0) {
    ::close(fd);
  } else {
    return restore_failed(shown, system_error_of(std::error_code(errno, std::generic_category())));
  }
  if (fs::file_size(source, ec) == 0 && !ec) return fail("restore source is not a database: {}", shown);

  remove_partial_files(db.path());
  auto input = open_source(source, chosen, shown);
  if (!input) return fail(std::move(input.error()));

  // Proved on a copy first: nothing of the live data changes for a source
  // that the schema steps cannot bring to the current schema.
  auto proved = prove_restorable(db.path(), source, *input, shown);
  input->close();
  if (!proved) return fail(std::move(proved.error()));

  auto pre_restore = create_backup(db, "pre-restore");
  if (!pre_restore) return fail(std::move(pre_restore.error()));
  {
    auto guard = lock_connection(db);
    if (!guard) return fail(std::move(guard.error()));
    Connection& live = guard->connection();
    auto proved_copy = open_other(proved->path(), false);
    if (!proved_copy) return restore_failed(shown, std::move(proved_copy.error()));
    // A copy into a file in WAL mode cannot change its page size; a valid
    // source saved with other pages is restored all the same. The settings
    // below bring the journal mode back, also after a failed copy, which
    // SQLite has rolled back: the live content is then unchanged.
    (void)live.execute_batch("PRAGMA journal_mode = DELETE;");
    auto copied = copy_pages(live, *proved_copy, kRestoreBusyPauses);
    proved_copy->close();
    if (!copied) {
      (void)apply_connection_settings(live);
      return restore_failed(shown, std::move(copied.error()));
    }
    auto settled = [&]() -> Result<void> {
      if (auto set = apply_connection_settings(live); !set) return set;
      if (auto cleared = clear_orphaned_hand_rows(live); !cleared) return cleared;
      return init_schema(live);
    }();
    if (!settled) return fail(put_back(live, *pre_restore, shown, std::move(settled.error())));
  }
  (void)add_app_log(db, "info", "database-restore", "database restored from backup",
                    fmt::format("source={}; pre_restore_backup={}", path_text(chosen), path_text(*pre_restore)));
  return *pre_restore;
}

}  // namespace chiplore::db
