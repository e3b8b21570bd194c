/*
 * Keeps a sorted list of a folder's text files with their stamps, and compares, updates and prunes
 * it. Entries hold only the part of the path below the folder, which the helper below cuts out.
 * read sorts the entries, and note and forget keep that order, because the single passes and
 * binary searches here depend on it.
 */
#include "watcher/folder_list.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "ingest/walk.hpp"

namespace chiplore::watcher {
namespace {

namespace fs = std::filesystem;

// The part of `file` below `folder`, or none when it does not lie below it.
std::optional<std::string> below(const fs::path& folder, const fs::path& file) {
  const std::string& dir = folder.native();
  const std::string& path = file.native();
  if (!dir.empty() && path.size() > dir.size() && path.starts_with(dir)) {
    std::size_t at = dir.size();
    // A shared prefix is not enough, the next character must start a new component: for the folder
    // /w/in, /w/in/a.txt gives a.txt but /w/inbox/a.txt gives none.
    if (dir.back() == '/' || path[at] == '/') {
      while (at < path.size() && path[at] == '/') ++at;
      if (at < path.size()) return path.substr(at);
    }
    return std::nullopt;
  }
  // Written otherwise (a "." or ".." in one of them): compared by components.
  const fs::path rel = file.lexically_normal().lexically_relative(folder.lexically_normal());
  if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
  return rel.native();
}

}  // namespace

FolderList FolderList::read(const fs::path& folder) {
  FolderList out;
  ingest::for_each_txt_file(folder, [&](const fs::path& file) {
    auto stamp = ingest::current_stamp(file);
    auto path = below(folder, file);
    if (stamp && path) out.entries_.push_back({std::move(*path), *stamp});
  });
  std::sort(out.entries_.begin(), out.entries_.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return out;
}

std::vector<fs::path> FolderList::not_held(const FolderList& now, const fs::path& folder) const {
  std::vector<fs::path> out;
  auto held = entries_.begin();
  // Both lists are in path order, so `held` only moves forward. With a and c held, and b and a
  // changed c in `now`, the result is b and c; a, which is gone, is not reported.
  for (const Entry& e : now.entries_) {
    while (held != entries_.end() && held->path < e.path) ++held;
    if (held == entries_.end() || held->path != e.path || held->stamp != e.stamp) out.push_back(folder / e.path);
  }
  return out;
}

void FolderList::note(const fs::path& folder, const std::vector<fs::path>& files) {
  std::vector<std::pair<std::string, std::optional<ingest::FileStamp>>> changes;
  for (const fs::path& file : files) {
    auto path = below(folder, file);
    if (!path) continue;
    auto stamp = ingest::current_stamp(file);
    changes.emplace_back(std::move(*path), stamp ? std::optional(*stamp) : std::nullopt);
  }
  if (changes.empty()) return;
  // The last look at a file counts.
  std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // One pass over the list, however many files changed at once.
  std::vector<Entry> merged;
  merged.reserve(entries_.size() + changes.size());
  auto held = entries_.begin();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // After the stable sort equal paths lie side by side in the order given, so only the last of
    // each run goes on.
    if (i + 1 < changes.size() && changes[i + 1].first == changes[i].first) continue;
    auto& [path, stamp] = changes[i];
    while (held != entries_.end() && held->path < path) merged.push_back(std::move(*held++));
    // The held entry is passed over either way: the next line replaces it when there is a stamp,
    // and without one it is dropped.
    if (held != entries_.end() && held->path == path) ++held;
    if (stamp) merged.push_back({std::move(path), *stamp});
  }
  while (held != entries_.end()) merged.push_back(std::move(*held++));
  entries_ = std::move(merged);
}

void FolderList::forget(const fs::path& folder, const fs::path& path) {
  auto rel = below(folder, path);
  if (!rel) return;
  auto by_path = [](const Entry& e, const std::string& p) { return e.path < p; };
  if (auto at = std::lower_bound(entries_.begin(), entries_.end(), *rel, by_path);
      at != entries_.end() && at->path == *rel) {
    entries_.erase(at);
  }
  // The slash keeps forgetting `in` from taking inbox/a.txt. What lies below `in` forms one run,
  // but in.txt sorts between `in` and that run, so the exact path and the run are searched apart.
  const std::string prefix = *rel + '/';
  const auto from = std::lower_bound(entries_.begin(), entries_.end(), prefix, by_path);
  const auto to = std::find_if(from, entries_.end(), [&](const Entry& e) { return !e.path.starts_with(prefix); });
  entries_.erase(from, to);
}

std::size_t FolderList::bytes() const {
  const std::size_t inline_capacity = std::string().capacity();
  std::size_t n = entries_.capacity() * sizeof(Entry);
  for (const Entry& e : entries_) {
    // A short text lives inside the string object, already counted with the vector's capacity; a
    // longer one adds its own block, with one byte for the terminating zero.
    if (e.path.capacity() > inline_capacity) n += e.path.capacity() + 1;
  }
  return n;
}

}  // namespace chiplore::watcher
