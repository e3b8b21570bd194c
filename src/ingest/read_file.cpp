/*
 * Reads a whole file into memory as UTF-8 text and takes size-and-time stamps of files.
 * read_file_with_retry calls read_once until an attempt succeeds or the attempts run out, pausing
 * after each failure and keeping only the latest error. A caller can have the stamp filled from
 * the same open file the text came from, whereas current_stamp asks by path.
 */
#include "ingest/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "chiplore/utf8.hpp"

namespace chiplore::ingest {
namespace {

Error os_error(int code) { return Error(std::system_category().message(code)); }

std::int64_t modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

Result<std::string> read_once(const std::filesystem::path& path, FileStamp* read) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  // Closed however the read ends, also when the text cannot be allocated.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{fd};
  // Read straight into the text, sized by the file; a file that grows meanwhile is read on.
  std::string text;
  struct stat st {};
  const std::size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // The spare byte lets the end be seen without growing: a 10-byte file gets 11 bytes, and once 10
  // are read the next read still has 1 to ask for and returns 0.
  text.resize(expected + 1);
  std::size_t used = 0;
  while (true) {
    // A read into zero bytes of room would return 0 and pass for the end of the file, so the text
    // must grow first.
    if (used == text.size()) text.resize(text.size() + text.size() / 2 + 4096);
    const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  // A file caught in the middle of a multi-byte character fails here, and a later attempt may find
  // it complete.
  if (!utf8::is_valid(text)) return fail("stream did not contain valid UTF-8");
  if (read) {
    read->size = static_cast<std::int64_t>(used);
    read->modified_ms = ::fstat(fd, &st) == 0 ? modified_ms(st) : 0;
  }
  return text;
}

}  // namespace

Result<FileStamp> current_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
  return FileStamp{static_cast<std::int64_t>(st.st_size), modified_ms(st)};
}

Result<std::string> read_file_with_retry(const std::filesystem::path& path, ReadRetry retry, FileStamp* read) {
  Error last("file was not read");
  for (int attempt = 0; attempt < retry.attempts; ++attempt) {
    auto text = read_once(path, read);
    if (text) {
      constexpr std::string_view bom = "\xEF\xBB\xBF";
      std::size_t skip = 0;
      while (std::string_view(*text).substr(skip).starts_with(bom)) skip += bom.size();
      text->erase(0, skip);
      return text;
    }
    last = std::move(text.error());
    std::this_thread::sleep_for(retry.pause);
  }
  return std::unexpected(std::move(last));
}

}  // namespace chiplore::ingest
