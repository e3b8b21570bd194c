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

Result<std::string> read_once(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return std::unexpected(os_error(code));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!utf8::is_valid(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace

Result<std::string> read_file_with_retry(const std::filesystem::path& path, ReadRetry retry) {
  Error last("file was not read");
  for (int attempt = 0; attempt < retry.attempts; ++attempt) {
    auto text = read_once(path);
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
