// The ledger marks of the files a folder's thread was told of. Each file is
// marked "queued" as soon as its change arrives, before the pause that lets
// its writer finish and before its import, so a quit or a crash in between
// leaves it to the next start (db::unfinished_ledger_paths). The import's
// own status replaces the mark; a file that is gone before its import has
// its mark removed, since nothing is left to store.
//
//   QueuedMarks marks(db, config, kind);
//   std::thread marker([&] { note_arrivals(inbox, marks); });  // as changes come
//   marks.importing(file);      // just before ingest_file
//   marks.imported(file);       // after it: marked again if it changed meanwhile
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "db/database.hpp"
#include "ingest/file_kind.hpp"
#include "models/app_config.hpp"
#include "watcher/watch_inbox.hpp"

namespace chiplore::watcher {

// Shared by a folder's thread and its marker.
class QueuedMarks {
 public:
  QueuedMarks(db::Database db, models::AppConfig config, ingest::ImportFileKind kind)
      : db_(std::move(db)), config_(std::move(config)), kind_(kind) {}

  // Marks the files named by the changes queued since the last look (left
  // in the inbox), by the changed paths given, or of the batch (those not
  // taken for their ledger row alone). A changed folder is looked into.
  void note(WatchInbox& inbox);
  void note(const std::vector<std::filesystem::path>& changed);
  void note(const std::vector<ChangedFile>& batch);

  // The file's import begins: a change from now on marks it again.
  void importing(const std::filesystem::path& file);
  // Its import has written its status: a change that came meanwhile is
  // still to be imported, so the file is marked again.
  void imported(const std::filesystem::path& file);

  // Removes the marks of files that are no longer there, of those marked
  // and not in the batch (in path order).
  void forget_gone(const std::vector<ChangedFile>& batch);

 private:
  void mark(std::vector<std::filesystem::path> files);

  const db::Database db_;
  const models::AppConfig config_;
  const ingest::ImportFileKind kind_;
  // Held across a mark's write: an import never begins while a mark of its
  // file is on its way, which would land after the import's status.
  std::mutex mutex_;
  std::set<std::filesystem::path> marked_;  // marked, and their import not begun since
};

// The marker's loop: marks what arrives, one transaction a look, until the
// inbox's events close or end_noting(). It runs beside the folder's thread,
// so a file is marked also while that thread is deep in a long file.
void note_arrivals(WatchInbox& inbox, QueuedMarks& marks) noexcept;

// The stopper's part: marks the files of the changes not yet noted, by their
// names alone. The disk is not touched, so a share that stopped answering
// cannot hold up a restart or the program's end.
void mark_unnoted(const db::Database& db, const models::AppConfig& config, ingest::ImportFileKind kind,
                  WatchInbox& inbox);

// True when nothing is at the path, or something other than a file: a
// failure to look (a share that refuses) is not taken for gone.
bool file_gone(const std::filesystem::path& file);

}  // namespace chiplore::watcher
