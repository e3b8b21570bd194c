#include "chiplore/large_buffers.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace chiplore {

bool keep_large_buffers_for_reuse() noexcept {
  // glibc maps a block of 32 MiB or more on its own whatever the threshold
  // (the largest it takes on 64-bit systems), and the dashboard of a long
  // history is larger than that: so no block is mapped on its own, and every
  // one comes from the heap, where a freed one is there for the next. A
  // thread's heap that cannot hold a block still maps it. The trim threshold
  // keeps the top of the heap from being given back after every large free.
  // The memory kept is bounded by the largest answer and its snapshot.
  constexpr int kTrimThreshold = 128 * 1024 * 1024;
  const bool mmap_off = mallopt(M_MMAP_MAX, 0) == 1;
  const bool trim_set = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
  return mmap_off && trim_set;
}

void prefault_for_writing(void* data, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  constexpr int kPopulateWrite = 23;  // Linux 5.14; older kernels refuse it, which is harmless
#endif
  constexpr std::size_t kWorthIt = 1024 * 1024;
  if (data == nullptr || bytes < kWorthIt) return;
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Only the whole pages inside the buffer.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  // Populating pages that are there already still walks each of them, so
  // only the runs that are missing are asked for; a buffer that reuses
  // freed memory usually has none.
  constexpr std::size_t kChunkPages = 4096;
  unsigned char present[kChunkPages];
  for (auto chunk = begin; chunk < end; chunk += kChunkPages * page) {
    const auto chunk_end = std::min<std::uintptr_t>(end, chunk + kChunkPages * page);
    const std::size_t pages = (chunk_end - chunk) / page;
    if (mincore(reinterpret_cast<void*>(chunk), chunk_end - chunk, present) != 0) {
      (void)madvise(reinterpret_cast<void*>(chunk), chunk_end - chunk, kPopulateWrite);
      continue;
    }
    for (std::size_t i = 0; i < pages;) {
      if (present[i] & 1) {
        ++i;
        continue;
      }
      std::size_t run = i;
      while (run < pages && !(present[run] & 1)) ++run;
      (void)madvise(reinterpret_cast<void*>(chunk + i * page), (run - i) * page, kPopulateWrite);
      i = run;
    }
  }
}

}  // namespace chiplore
