// Copies of the live database through SQLite's online backup: labelled
// backups in "backups" beside the file, exports to a chosen file, and a
// restore that replaces the live content in place.
//
//   auto copy = create_backup(db, "manual");   // backups/chiplore-manual-<stamp>.sqlite3
//   auto done = backup_to(db, "/home/me/chiplore-export.sqlite3");
//   auto pre = restore_from(db, "/home/me/chiplore-export.sqlite3");  // pre-restore backup path
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "chiplore/error.hpp"
#include "db/database.hpp"

namespace chiplore::db {

// A new labelled backup; never replaces an earlier one (a taken name gets a
// numbered suffix). The copy is written under a hidden partial name and
// gets its own only once complete and on the disk. Takes the connection
// mutex itself: the caller must not hold it.
Result<std::filesystem::path> create_backup(const Database& db, std::string_view reason);

// Copies the live database into `target` and gives its absolute path (a
// relative target is taken from the current folder). The copy is written
// beside the target and renamed over it only when complete and on the
// disk, so a failed export leaves an existing file as it was, and no
// partial file nor folder it made. The live database and its "-wal",
// "-shm" and "-journal" files are refused under any spelling or link.
Result<std::filesystem::path> backup_to(const Database& db, const std::filesystem::path& target);

// Replaces the live content with the database file `source` and brings it to
// the current schema; gives the path of the backup taken just before. The
// source is checked first (a database, intact, with this application's
// tables); a refused source changes nothing. A link is taken as the file it
// points to, with that file's logs.
Result<std::filesystem::path> restore_from(const Database& db, const std::filesystem::path& source);

// The most recently written file of the "backups" folder beside the
// database that opens as a database of this application, if there is one.
std::optional<std::filesystem::path> newest_backup(const std::filesystem::path& db_path);

// Removes what interrupted copies left beside the database and in its
// "backups" folder: partial files (".<name>.partial-<16 hex digits>" and
// their journal files) and empty files under a backup's name. Copies this
// process is making now are left alone. The copies run it themselves first.
void remove_partial_files(const std::filesystem::path& db_path);

// True when both paths exist and name the same file (links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` names the live database file or one of its "-wal",
// "-shm" and "-journal" files, existing or not.
bool names_live_file(const std::filesystem::path& path, const std::filesystem::path& db_path);

// The file-name label made from a reason: ASCII letters, digits, "_" and "-"
// kept, every other character one "-", "-" trimmed at both ends, at most 48.
std::string backup_label(std::string_view reason);

}  // namespace chiplore::db
