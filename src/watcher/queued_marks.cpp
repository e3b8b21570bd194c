#include "watcher/queued_marks.hpp"

#include <algorithm>
#include <system_error>

#include "db/import_log.hpp"
#include "ingest/walk.hpp"
#include "watcher/watcher.hpp"

namespace chiplore::watcher {
namespace {

namespace fs = std::filesystem;

// The ".txt" files of this kind that the changed paths name: by their names,
// and with `look` also those found in a changed path that is a folder.
std::vector<fs::path> told_files(const models::AppConfig& config, ingest::ImportFileKind kind,
                                 const std::vector<fs::path>& paths, bool look) {
  std::vector<fs::path> out;
  auto take = [&](const fs::path& file) {
    if (classify_watched_path(config, file) == kind) out.push_back(file);
  };
  for (const fs::path& p : paths) {
    if (ingest::has_txt_extension(p)) {
      take(p);
      continue;
    }
    std::error_code ec;
    if (look && fs::is_directory(p, ec)) ingest::for_each_txt_file(p, take);
  }
  return out;
}

}  // namespace

void QueuedMarks::note(WatchInbox& inbox) { mark(told_files(config_, kind_, inbox.take_unnoted(), true)); }

void QueuedMarks::note(const std::vector<fs::path>& changed) { mark(told_files(config_, kind_, changed, true)); }

void QueuedMarks::note(const std::vector<ChangedFile>& batch) {
  std::vector<fs::path> files;
  for (const ChangedFile& f : batch) {
    // A file taken for its row alone is in the ledger already.
    if (!f.cut_short && f.kind == kind_) files.push_back(f.path);
  }
  mark(std::move(files));
}

void QueuedMarks::mark(std::vector<fs::path> files) {
  std::erase_if(files, [&](const fs::path& f) { return marked_.contains(f); });
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  if (files.empty()) return;
  // Noted as marked only once the mark is written: a failed write is tried
  // again with the next change.
  if (!db::mark_files_queued(db_, ingest::kind_text(kind_), files)) return;
  marked_.insert(files.begin(), files.end());
}

void QueuedMarks::importing(const fs::path& file) { marked_.erase(file); }

void QueuedMarks::imported(const fs::path& file) {
  if (!marked_.contains(file)) return;
  marked_.erase(file);
  mark({file});
}

void QueuedMarks::forget_gone(const std::vector<ChangedFile>& batch) {
  std::vector<fs::path> gone;
  for (const fs::path& file : marked_) {
    const bool in_batch =
        std::any_of(batch.begin(), batch.end(), [&](const ChangedFile& f) { return f.path == file; });
    if (!in_batch && file_gone(file)) gone.push_back(file);
  }
  if (gone.empty() || !db::forget_unfinished(db_, gone)) return;
  for (const fs::path& file : gone) marked_.erase(file);
}

bool file_gone(const fs::path& file) {
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
  return !fs::is_regular_file(st);
}

void mark_unnoted(const db::Database& db, const models::AppConfig& config, ingest::ImportFileKind kind,
                  WatchInbox& inbox) {
  std::vector<fs::path> files = told_files(config, kind, inbox.take_unnoted(), false);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  (void)db::mark_files_queued(db, ingest::kind_text(kind), files);
}

}  // namespace chiplore::watcher
