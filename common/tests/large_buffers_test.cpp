#include "chiplore/large_buffers.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// A freed answer-sized buffer stays in the process, so the next answer of
// that size writes into pages that are already there: the dashboard of
// 10,000 entries (about 7 MB, reserved at 12 MiB) and of 50,000 (about
// 35 MB, reserved at about 55 MB, beyond glibc's largest mmap threshold).
TEST(LargeBuffers, AFreedAnswerSizedBufferIsKeptForTheNext) {
  ASSERT_TRUE(chiplore::keep_large_buffers_for_reuse());
  for (const std::size_t answer : {std::size_t{12} << 20, std::size_t{56} << 20}) {
    for (int round = 0; round < 2; ++round) {
      char* buffer = static_cast<char*>(std::malloc(answer));
      ASSERT_NE(buffer, nullptr);
      std::memset(buffer, 'x', answer);
      EXPECT_EQ(mallinfo2().hblkhd, 0u) << answer << " bytes were mapped on their own";
      std::free(buffer);
      EXPECT_GE(mallinfo2().fordblks, answer) << answer << " bytes went back to the system";
    }
  }
}

// Making a buffer's pages present leaves what it holds as it was, whatever
// its alignment, and small or empty buffers are fine too.
TEST(LargeBuffers, PrefaultingKeepsTheContent) {
  constexpr std::size_t kBytes = 3 * 1024 * 1024 + 123;
  char* buffer = static_cast<char*>(std::malloc(kBytes));
  ASSERT_NE(buffer, nullptr);
  for (std::size_t i = 0; i < kBytes; i += 4096) buffer[i] = static_cast<char>('a' + i % 26);
  chiplore::prefault_for_writing(buffer + 1, kBytes - 1);
  for (std::size_t i = 0; i < kBytes; i += 4096) ASSERT_EQ(buffer[i], static_cast<char>('a' + i % 26)) << i;
  std::memset(buffer, 'y', kBytes);
  chiplore::prefault_for_writing(buffer, 10);
  chiplore::prefault_for_writing(nullptr, kBytes);
  EXPECT_EQ(buffer[kBytes - 1], 'y');
  std::free(buffer);
}

}  // namespace
