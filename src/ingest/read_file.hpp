// Reading a file that another program may still be writing.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "chiplore/error.hpp"

namespace chiplore::ingest {

struct ReadRetry {
  int attempts = 5;
  std::chrono::milliseconds pause{120};  // after every failed attempt, the last one too
};

// The whole file as UTF-8 text without leading byte-order marks. A failed
// attempt (the file cannot be opened or read, or is not valid UTF-8) is tried
// again after a pause; the error of the last attempt is the result.
Result<std::string> read_file_with_retry(const std::filesystem::path& path, ReadRetry retry = {});

}  // namespace chiplore::ingest
