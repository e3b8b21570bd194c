// Importing one file: a hand history (split into hands, parsed, stored in
// batches) or a tournament summary (parsed and stored per entry). Never
// fails as a whole: every failure becomes an import event, a ledger status
// and an error text of the returned summary.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "ingest/file_kind.hpp"
#include "ingest/read_file.hpp"
#include "models/app_config.hpp"
#include "models/import_records.hpp"

namespace chiplore::ingest {

// A hand-history file's hands are stored this many at a time, each batch in
// a transaction of its own: the parsed hands of a file take several times
// its text, so holding all of a long file's at once would let the import's
// memory grow with the file. A batch that fails leaves those before it
// stored, and they are counted and reported.
inline constexpr std::size_t kHandsPerBatch = 2048;

// How a hand history's hands go to the database: the batch size, and a step
// run after each batch is committed (for tests that act in the middle of a
// file).
struct Batching {
  std::size_t hands = kHandsPerBatch;
  std::function<void()> after_commit;
};

// The file's summary: filesSeen 1; filesImported 1 when a hand or a summary
// entry was written; the counts written; the texts of what failed. Only
// heroName is read of the configuration (summaries need it). A file for
// which memory runs out fails alone ("not enough memory to import this
// file"). Each database step holds the database lock for its own run; the
// whole file holds a FileImportHold, so the data is not cleared or restored
// under it. A hand history's ledger row says "importing" before its first
// batch is stored, so a file cut short by a crash is found again
// (db::unfinished_ledger_paths); its final status replaces it.
models::ImportSummary ingest_file(const db::Database& db, const models::AppConfig& config,
                                  const std::filesystem::path& path, ImportFileKind kind,
                                  ReadRetry retry = {}, const Batching& batching = {});

// What importing one file gave, and whether storing failed because the
// database or the disk is full or on an I/O error (the message), after
// which no further file can be stored either.
struct FileImport {
  models::ImportSummary summary;
  std::optional<std::string> storage_failure;
};
FileImport import_file(const db::Database& db, const models::AppConfig& config, const std::filesystem::path& path,
                       ImportFileKind kind, ReadRetry retry = {}, const Batching& batching = {});

// Writes the file's ledger row with its size and modification time as they
// are now. When they cannot be read (the file or its folder has gone) the row
// takes those the file had when it was read (`as_read`), else 0 and 0, so
// that a rescan takes the file as changed; the call then fails with the
// system's message, the row written.
Result<void> record_file_import(const db::Database& db, const std::filesystem::path& path, ImportFileKind kind,
                                std::string_view status, const std::optional<std::string>& error,
                                const std::optional<FileStamp>& as_read = std::nullopt);

}  // namespace chiplore::ingest
