// How a benchmark program stops on a failure: "PROGRAM: why" on standard
// error and exit code 1, PROGRAM being the name it was started by.
#pragma once

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "chiplore/error.hpp"

namespace chiplore::bench {

[[noreturn]] inline void die(std::string_view why) {
  std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(why.size()), why.data());
  std::exit(1);
}

// The value, or "PROGRAM: WHAT: the error's chain" and the end.
template <class T>
T must(Result<T> r, std::string_view what) {
  if (!r) die(fmt::format("{}: {}", what, r.error().chain()));
  return std::move(*r);
}

inline void must(const Result<void>& r, std::string_view what) {
  if (!r) die(fmt::format("{}: {}", what, r.error().chain()));
}

}  // namespace chiplore::bench
