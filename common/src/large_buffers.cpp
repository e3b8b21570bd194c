#include "chiplore/large_buffers.hpp"

#include <malloc.h>

namespace chiplore {

bool keep_large_buffers_for_reuse() noexcept {
  // 32 MiB is the largest mmap threshold glibc takes on 64-bit systems; the
  // trim threshold keeps the top of the heap from being given back after
  // every large free. The memory kept is bounded by the largest answer.
  constexpr int kMmapThreshold = 32 * 1024 * 1024;
  constexpr int kTrimThreshold = 128 * 1024 * 1024;
  const bool mmap_set = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;
  const bool trim_set = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
  return mmap_set && trim_set;
}

}  // namespace chiplore
