/*
 * Counts a folder's watcher events from the import feed, read afresh on each call so that polling
 * tests see new ones.
 */
#include "support/folder_events.hpp"

#include "testkit.hpp"

namespace chiplore::watcher::testing {

std::size_t folder_events(const db::Database& db, const std::filesystem::path& folder, const std::string& status) {
  std::size_t n = 0;
  for (const auto& e : testkit::import_events(db)) {
    // A match adds 1; paths compare as plain text, so "/a/" does not match an event for "/a".
    n += e.kind == "watcher" && e.path == folder.string() && e.status == status;
  }
  return n;
}

}  // namespace chiplore::watcher::testing
