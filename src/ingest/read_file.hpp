// Reading a file that another program may still be writing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "chiplore/error.hpp"

namespace chiplore::ingest {

struct ReadRetry {
  int attempts = 5;
  std::chrono::milliseconds pause{120};  // after every failed attempt, the last one too
};

// A file's size and modification time as the import ledger keeps them.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modified_ms = 0;  // since 1970-01-01T00:00:00Z, 0 for a time before it
  bool operator==(const FileStamp&) const = default;
};

// The file's stamp as it is now, or the system's message.
Result<FileStamp> current_stamp(const std::filesystem::path& path);

// The whole file as UTF-8 text without leading byte-order marks. A failed
// attempt (the file cannot be opened or read, or is not valid UTF-8) is tried
// again after a pause; the error of the last attempt is the result. `read`,
// when given, receives the size read and the file's time once it was read.
Result<std::string> read_file_with_retry(const std::filesystem::path& path, ReadRetry retry = {},
                                         FileStamp* read = nullptr);

}  // namespace chiplore::ingest
