// The memory files of large answers (answer_messages.hpp): written by the
// host, mapped by the web process, both through the layout of the message
// that carries the file. Needs only GLib's types; any thread.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "answer_messages.hpp"

namespace chiplore::webview {

using answer_messages::FileLayout;

// A sealed memory file (memfd) just written, and its layout.
template <std::size_t N>
struct WrittenFile {
  int fd = -1;
  FileLayout<N> layout;
};

namespace memory_file {
struct Piece {
  std::string_view bytes;
  guint64 at;
};
// A sealed memory file of `length` bytes holding each piece at its place and
// NULs everywhere else; -1 when it cannot be made.
int write_sealed(gsize length, const std::vector<Piece>& pieces);
// The first `length` bytes of the file mapped read-only, the descriptor
// closed; MAP_FAILED when the file is shorter or cannot be mapped.
void* map_read_only(int fd, gsize length);
}  // namespace memory_file

// A memory file of N texts, each written from its pieces one after another;
// nullopt when it cannot be made.
template <std::size_t N>
std::optional<WrittenFile<N>> write_memory_file(const std::array<std::initializer_list<std::string_view>, N>& texts) {
  WrittenFile<N> file;
  for (std::size_t i = 0; i < N; ++i) {
    for (const std::string_view piece : texts[i]) file.layout.sizes[i] += piece.size();
  }
  const std::optional<gsize> length = file.layout.length();
  if (!length) return std::nullopt;
  std::vector<memory_file::Piece> pieces;
  for (std::size_t i = 0; i < N; ++i) {
    guint64 at = file.layout.start(i);
    for (const std::string_view piece : texts[i]) {
      pieces.push_back({piece, at});
      at += piece.size();
    }
  }
  file.fd = memory_file::write_sealed(*length, pieces);
  if (file.fd < 0) return std::nullopt;
  return file;
}

// The texts of a memory file, mapped read-only while it lives.
template <std::size_t N>
class MappedFile {
 public:
  MappedFile(void* address, gsize length, const FileLayout<N>& layout)
      : address_(address), length_(length), layout_(layout) {}
  MappedFile(MappedFile&& other) noexcept
      : address_(std::exchange(other.address_, nullptr)), length_(other.length_), layout_(other.layout_) {}
  MappedFile& operator=(MappedFile&& other) noexcept {
    std::swap(address_, other.address_);
    length_ = other.length_;
    layout_ = other.layout_;
    return *this;
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (address_ != nullptr) munmap(address_, length_);
  }

  // Text i, NUL-terminated.
  const char* text(std::size_t i) const { return static_cast<const char*>(address_) + layout_.start(i); }
  std::string_view view(std::size_t i) const { return {text(i), static_cast<std::size_t>(layout_.sizes[i])}; }

 private:
  void* address_;
  gsize length_;
  FileLayout<N> layout_;
};

// What the page is told when an answer's file cannot be used.
inline constexpr char kFileUnreadable[] = "the memory file cannot be read";
inline constexpr char kTextUnterminated[] = "the text is not terminated";

// Maps the file that `fd` is (closed here) as `layout` says, each text
// checked to be followed by its NUL; else the error to tell the page.
template <std::size_t N>
std::expected<MappedFile<N>, const char*> map_memory_file(int fd, const FileLayout<N>& layout) {
  const std::optional<gsize> length = layout.length();
  if (!length) {
    if (fd >= 0) close(fd);
    return std::unexpected(kFileUnreadable);
  }
  void* address = memory_file::map_read_only(fd, *length);
  if (address == MAP_FAILED) return std::unexpected(kFileUnreadable);
  MappedFile<N> file(address, *length, layout);
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<const char*>(address)[layout.terminator(i)] != '\0') return std::unexpected(kTextUnterminated);
  }
  return file;
}

}  // namespace chiplore::webview
