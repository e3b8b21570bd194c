// Failures are values: a fallible function returns Result<T>, whose error
// carries a message and, optionally, the error that caused it.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace chiplore {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // The outermost message: what a command's caller is shown.
  const std::string& message() const noexcept { return message_; }
  const Error* cause() const noexcept { return cause_.get(); }

  // Wraps this error under a new outer message.
  [[nodiscard]] Error context(std::string outer) const& { return Error(std::move(outer), *this); }
  [[nodiscard]] Error context(std::string outer) && { return Error(std::move(outer), std::move(*this)); }

  // "outer: cause: root cause", for logs and diagnostics.
  std::string chain() const {
    std::string out = message_;
    for (const Error* e = cause(); e != nullptr; e = e->cause()) {
      out += ": ";
      out += e->message();
    }
    return out;
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

// An unexpected value with a formatted message: `return fail("failed to read {}", path);`
template <class... Args>
[[nodiscard]] std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected<Error>(Error(fmt::format(format, std::forward<Args>(args)...)));
}

[[nodiscard]] inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

// How many characters of a caller's text an error message repeats.
inline constexpr std::size_t kExcerptChars = 200;

// A caller's text as an error message repeats it: whole when it has at most
// kExcerptChars characters, else its first kExcerptChars followed by "…",
// so that a huge argument never comes back whole. Counts UTF-8 characters
// and never cuts one.
std::string excerpt(std::string_view text);

}  // namespace chiplore
