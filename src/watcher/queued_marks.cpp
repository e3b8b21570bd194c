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
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  std::lock_guard lock(mutex_);
  std::erase_if(files, [&](const fs::path& f) { return marked_.contains(f); });
  // Noted as marked only once written: a failed write is tried again with the next change.
  if (files.empty() || !db::mark_files_queued(db_, ingest::kind_text(kind_), files)) return;
  marked_.insert(files.begin(), files.end());
}

void QueuedMarks::importing(const fs::path& file) {
  std::lock_guard lock(mutex_);  // a mark on its way lands first
  marked_.erase(file);
}

void QueuedMarks::imported(const fs::path& file) {
  std::lock_guard lock(mutex_);
  // Written after the import's status; the file stays marked until its next import begins.
  if (marked_.contains(file)) (void)db::mark_files_queued(db_, ingest::kind_text(kind_), {file});
}

void QueuedMarks::forget_gone(const std::vector<ChangedFile>& batch) {
  // The batch is in path order.
  auto in_batch = [&](const fs::path& file) {
    auto at = std::lower_bound(batch.begin(), batch.end(), file,
                               [](const ChangedFile& f, const fs::path& p) { return f.path.compare(p) < 0; });
    return at != batch.end() && at->path == file;
  };
  std::vector<fs::path> candidates;
  {
    std::lock_guard lock(mutex_);
    for (const fs::path& file : marked_) {
      if (!in_batch(file)) candidates.push_back(file);
    }
  }
  std::vector<fs::path> gone;
  for (fs::path& file : candidates) {
    if (file_gone(file)) gone.push_back(std::move(file));
  }
  if (gone.empty()) return;
  std::lock_guard lock(mutex_);
  if (!db::forget_unfinished(db_, gone)) return;
  for (const fs::path& file : gone) marked_.erase(file);
}

void note_arrivals(WatchInbox& inbox, QueuedMarks& marks) noexcept {
  try {
    while (inbox.wait_unnoted()) marks.note(inbox);
  } catch (...) {
    // Only the marks are lost: the changes are still the folder thread's.
  }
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
