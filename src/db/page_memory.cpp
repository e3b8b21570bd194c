#include "db/page_memory.hpp"

#include <malloc.h>
#include <sqlite3.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace chiplore::db {
namespace {

// The page size of every file this program creates (SQLite's default); a
// file with other pages has its cache taken from malloc.
constexpr std::size_t kPageBytes = 4096;
// Address space set aside for blocks. A connection's cache is at most 64 MiB;
// this holds the caches of several at once, and past it blocks come from
// malloc again. Only the part in use is made accessible, a step at a time,
// so that where the system counts every writable page against a limit the
// rest costs nothing.
constexpr std::size_t kRegionBytes = std::size_t{512} << 20;
constexpr std::size_t kOpenStep = std::size_t{1} << 20;

class PageRegion {
 public:
  bool reserve(std::size_t block_bytes) noexcept {
    void* base = mmap(nullptr, kRegionBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return false;
    base_ = static_cast<char*>(base);
    next_ = opened_ = base_;
    end_ = base_ + kRegionBytes / block_bytes * block_bytes;
    block_ = block_bytes;
    return true;
  }

  // Gives the address space back; only before any block was taken.
  void release() noexcept {
    munmap(base_, kRegionBytes);
    base_ = next_ = opened_ = end_ = nullptr;
  }

  std::size_t block_bytes() const noexcept { return block_; }

  // Whether SQLite's request of `bytes` is for a block of the region.
  bool takes(std::size_t bytes) const noexcept { return bytes > kPageBytes && bytes <= block_; }

  bool owns(const void* p) const noexcept {
    const auto* c = static_cast<const char*>(p);
    return base_ != nullptr && c >= base_ && c < end_;
  }

  // A block, the last freed first; null once the region is used up.
  void* take() noexcept {
    std::lock_guard lock(mutex_);
    if (free_ != nullptr) {
      Free* block = free_;
      free_ = block->next;
      return block;
    }
    if (next_ == end_) return nullptr;
    while (static_cast<std::size_t>(opened_ - next_) < block_) {
      if (mprotect(opened_, kOpenStep, PROT_READ | PROT_WRITE) != 0) return nullptr;
      opened_ += kOpenStep;
    }
    void* block = next_;
    next_ += block_;
    return block;
  }

  void give(void* p) noexcept {
    std::lock_guard lock(mutex_);
    auto* block = static_cast<Free*>(p);
    block->next = free_;
    free_ = block;
  }

 private:
  struct Free {
    Free* next;
  };

  std::mutex mutex_;
  char* base_ = nullptr;
  char* next_ = nullptr;    // the first block never used
  char* opened_ = nullptr;  // the end of the accessible part
  char* end_ = nullptr;
  std::size_t block_ = 0;
  Free* free_ = nullptr;
};

// Never destroyed: SQLite may free blocks while the program exits.
PageRegion& region() {
  static auto* r = new PageRegion;
  return *r;
}

void* page_malloc(int n) {
  const auto bytes = static_cast<std::size_t>(n);
  PageRegion& r = region();
  if (r.takes(bytes)) {
    if (void* block = r.take()) return block;
  }
  return std::malloc(bytes);
}

void page_free(void* p) {
  PageRegion& r = region();
  if (r.owns(p)) {
    r.give(p);
  } else {
    std::free(p);
  }
}

int page_size_of(void* p) {
  PageRegion& r = region();
  if (r.owns(p)) return static_cast<int>(r.block_bytes());
  return static_cast<int>(malloc_usable_size(p));
}

void* page_realloc(void* p, int n) {
  PageRegion& r = region();
  if (!r.owns(p)) return std::realloc(p, static_cast<std::size_t>(n));
  if (static_cast<std::size_t>(n) <= r.block_bytes()) return p;
  void* moved = std::malloc(static_cast<std::size_t>(n));
  if (moved == nullptr) return nullptr;  // the block stays as it was
  std::memcpy(moved, p, r.block_bytes());
  r.give(p);
  return moved;
}

int page_roundup(int n) { return (n + 7) & ~7; }
int page_init(void*) { return SQLITE_OK; }
void page_shutdown(void*) {}

}  // namespace

bool use_page_memory() noexcept {
  static const bool installed = [] {
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK || header <= 0) return false;
    const std::size_t block = (kPageBytes + static_cast<std::size_t>(header) + 63) / 64 * 64;
    if (!region().reserve(block)) return false;
    static const sqlite3_mem_methods methods{page_malloc, page_free,     page_realloc,  page_size_of,
                                             page_roundup, page_init, page_shutdown, nullptr};
    // Refused once SQLite has initialised: its own allocator then stays.
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK) return true;
    region().release();
    return false;
  }();
  return installed;
}

}  // namespace chiplore::db
