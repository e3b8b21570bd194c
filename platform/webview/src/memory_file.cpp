/*
 * Writes pieces of text into a sealed memory file and maps such a file for reading. The writer
 * hands its caller an open descriptor; the mapper closes the one it is given, whether or not it
 * succeeds.
 */
#include "memory_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace chiplore::webview::memory_file {

// The file is sized first, so every byte not written is a NUL: the texts'
// terminators among them.
int write_sealed(gsize length, const std::vector<Piece>& pieces) {
  const int fd = memfd_create("chiplore-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  bool written = ftruncate(fd, static_cast<off_t>(length)) == 0;
  for (std::size_t p = 0; written && p < pieces.size(); ++p) {
    std::string_view bytes = pieces[p].bytes;
    auto at = static_cast<off_t>(pieces[p].at);
    while (!bytes.empty()) {
      const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as a failure, or the loop could go round forever.
      if (n <= 0) {
        written = false;
        break;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
      at += n;
    }
  }
  if (!written) {
    close(fd);
    return -1;
  }
  // Sealing comes last, since the write seal would refuse the writes above.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

void* map_read_only(int fd, gsize length) {
  struct stat file {};
  void* address = MAP_FAILED;
  // Touching a mapped page beyond the file's end raises SIGBUS, so the size is compared first.
  if (fd >= 0 && fstat(fd, &file) == 0 && static_cast<guint64>(file.st_size) >= length) {
    address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  if (fd >= 0) close(fd);
  return address;
}

}  // namespace chiplore::webview::memory_file
