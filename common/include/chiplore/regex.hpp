// The one regular-expression layer of the system, over PCRE2.
//
// Every pattern is compiled with UTF and Unicode classes (\d, \w, \s are
// Unicode), line feed as the only newline, "$" at the very end only outside
// multi-line mode, and JIT. Subjects may hold ill-formed UTF-8: such bytes
// never match anything, they do not fail the match. Patterns are meant to be
// compiled once per process (function-local statics); a Regex is immutable and
// may be used from several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "chiplore/error.hpp"

struct pcre2_real_code_8;

namespace chiplore {

class Regex;

// One successful match: the subject and the offsets of every group.
class Match {
 public:
  static constexpr int kMaxGroups = 40;

  // Provided (not defaulted) so that building one never zeroes the offsets.
  Match() noexcept {}

  // Group 0 is the whole match; absent when the group did not take part.
  std::optional<std::string_view> group(int index) const noexcept;
  // Named group; absent when the name is unknown or the group did not take part.
  std::optional<std::string_view> named(std::string_view name) const noexcept;
  // The group as text, or empty text when it did not take part.
  std::string_view group_or_empty(int index) const noexcept;

  std::size_t start() const noexcept { return offsets_[0]; }
  std::size_t end() const noexcept { return offsets_[1]; }

 private:
  friend class Regex;
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
  const Regex* regex_ = nullptr;
  std::string_view subject_;
  int pairs_ = 0;
  // Only the first 2 * pairs_ entries are ever written or read; leaving the
  // rest unset keeps a match cheap to build.
  std::array<std::size_t, 2 * kMaxGroups> offsets_;
};

class Regex {
 public:
  // Compiles the pattern. A pattern that does not compile is a programming
  // error: it throws std::logic_error with PCRE2's message and offset.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&&) = delete;

  // Leftmost-first search from `offset`. No match gives an empty optional;
  // any other outcome of the engine (a resource limit) is an error.
  Result<std::optional<Match>> search(std::string_view subject, std::size_t offset = 0) const;

  // Like search, for a subject that holds only ASCII characters (the caller
  // has checked): runs a twin of the pattern compiled without Unicode
  // support, which matches such subjects exactly alike at about twice the
  // speed. Patterns that have no such twin run as in search.
  Result<std::optional<Match>> search_ascii(std::string_view subject, std::size_t offset = 0) const;

  // Search that treats an engine error as no match and counts it in
  // `error_count` when given: for callers that turn failures into warnings.
  std::optional<Match> find(std::string_view subject, std::size_t offset = 0,
                            std::size_t* error_count = nullptr) const;

  // True when the pattern matches somewhere; engine errors count as no match
  // and are counted in `error_count` when given.
  bool is_match(std::string_view subject, std::size_t* error_count = nullptr) const;

  // Number of the named group, or -1.
  int group_index(std::string_view name) const noexcept;
  const std::string& pattern() const noexcept { return pattern_; }

 private:
  Result<std::optional<Match>> run(const pcre2_real_code_8* code, std::string_view subject,
                                   std::size_t offset) const;

  std::string pattern_;
  pcre2_real_code_8* code_ = nullptr;
  pcre2_real_code_8* ascii_code_ = nullptr;  // null when the pattern has no ASCII twin
  int captures_ = 0;
};

}  // namespace chiplore
