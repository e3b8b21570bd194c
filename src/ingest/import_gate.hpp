// Whole files only: a hand history is stored in several transactions, so the
// data may be replaced (cleared, restored) only while no file is half stored.
// Every file import holds its database's gate shared for the file's whole
// run; clearing and restoring take it alone, and a file import that begins
// meanwhile waits for them.
//
//   auto pause = pause_file_imports(db);
//   if (!pause) return fail("cannot clear data while an import is running");
//   clear_all_data(db);                  // no file is half stored, none starts
//                                        // imports go on when `pause` ends
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "db/database.hpp"

namespace chiplore::ingest {

// Held by a file import for its whole run; waits while a pause is held.
class FileImportHold {
 public:
  explicit FileImportHold(const db::Database& db);

 private:
  std::shared_ptr<std::shared_mutex> gate_;
  std::shared_lock<std::shared_mutex> lock_;
};

// While it lives no file import runs on its database.
class ImportPause {
 private:
  friend std::optional<ImportPause> pause_file_imports(const db::Database& db);
  ImportPause(std::shared_ptr<std::shared_mutex> gate, std::unique_lock<std::shared_mutex> lock)
      : gate_(std::move(gate)), lock_(std::move(lock)) {}

  std::shared_ptr<std::shared_mutex> gate_;
  std::unique_lock<std::shared_mutex> lock_;
};

// None, at once, when a file import into this database is under way. One
// gate serves every handle on the same database file.
std::optional<ImportPause> pause_file_imports(const db::Database& db);

}  // namespace chiplore::ingest
