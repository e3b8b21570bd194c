/*
 * Wraps PCRE2 patterns that are compiled once, in the constructor, and then matched many times. A
 * Regex holds a UTF program for any subject and, where one can be made, a byte-wise twin that
 * search_ascii prefers. Both searches go through run, which borrows the calling thread's match
 * data and JIT stack and copies the offsets into a Match. Groups are views into the subject, and
 * named goes back to the Regex, so the subject must outlive the Match and the Regex must stay in
 * place for lookups by name.
 */
#include "chiplore/regex.hpp"

#include <pcre2.h>

#include <stdexcept>

namespace chiplore {
namespace {

// Bounds the work of one match so that no input can stall a parser; the JIT
// stack is per thread and large enough for the system's patterns.
constexpr uint32_t kMatchLimit = 50'000'000;
constexpr PCRE2_SIZE kJitStackMax = 4u << 20;

// What one thread reuses from match to match instead of allocating it again. The next match
// overwrites the offsets in data, so run copies them out before it returns.
struct ThreadMatchState {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;

  ThreadMatchState() {
    data = pcre2_match_data_create(Match::kMaxGroups, nullptr);
    context = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    if (data == nullptr || context == nullptr || jit_stack == nullptr) throw std::bad_alloc();
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_jit_stack_assign(context, nullptr, jit_stack);
  }
  ~ThreadMatchState() {
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
};

ThreadMatchState& thread_state() {
  thread_local ThreadMatchState state;
  return state;
}

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  // A negative result means an unknown code or a buffer too small for the text.
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace

Regex::Regex(std::string_view pattern) : pattern_(pattern) {
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  if (ctx == nullptr) throw std::bad_alloc();
  pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  // DOLLAR_ENDONLY keeps `$` from matching before a final newline. MATCH_INVALID_UTF lets a
  // subject with broken UTF-8 be searched; it matters because pcre2_jit_match, used in run, does
  // not check the subject itself.
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                        PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF,
                        &error, &error_offset, ctx);
  pcre2_compile_context_free(ctx);
  if (code_ == nullptr) {
    throw std::logic_error("pattern does not compile at offset " + std::to_string(error_offset) +
                           ": " + pcre2_message(error) + ": " + pattern_);
  }
  uint32_t captures = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
  captures_ = static_cast<int>(captures);
  // The + 1 is group 0, the whole match. The thread's match data has room for kMaxGroups pairs,
  // and run relies on this bound when it fills a Match.
  if (captures_ + 1 > Match::kMaxGroups) {
    // The destructor does not run for a constructor that throws, so the program is freed by hand
    // first.
    pcre2_code_free(code_);
    code_ = nullptr;
    throw std::logic_error("pattern has too many groups: " + pattern_);
  }
  const int jit = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
  if (jit != 0) {
    pcre2_code_free(code_);
    code_ = nullptr;
    throw std::logic_error("pattern does not JIT-compile: " + pcre2_message(jit) + ": " + pattern_);
  }

  // The ASCII twin: on ASCII subjects byte classes and Unicode classes agree.
  // A pattern that needs UTF to compile (code points above 255) has none, nor
  // one holding the two letters whose caseless match is an ASCII letter
  // (KELVIN SIGN, LATIN SMALL LETTER LONG S).
  if (pattern_.find("\xE2\x84\xAA") != std::string::npos || pattern_.find("\xC5\xBF") != std::string::npos) {
    return;
  }
  pcre2_compile_context* twin_ctx = pcre2_compile_context_create(nullptr);
  if (twin_ctx == nullptr) throw std::bad_alloc();
  pcre2_set_newline(twin_ctx, PCRE2_NEWLINE_LF);
  ascii_code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                              PCRE2_DOLLAR_ENDONLY, &error, &error_offset, twin_ctx);
  pcre2_compile_context_free(twin_ctx);
  uint32_t twin_captures = 0;
  if (ascii_code_ != nullptr) pcre2_pattern_info(ascii_code_, PCRE2_INFO_CAPTURECOUNT, &twin_captures);
  // A twin that cannot be used is dropped without an error, and search_ascii falls back to code_.
  // The group counts must agree because run sizes the Match from captures_ whichever program ran.
  if (ascii_code_ != nullptr &&
      (twin_captures != captures || pcre2_jit_compile(ascii_code_, PCRE2_JIT_COMPLETE) != 0)) {
    pcre2_code_free(ascii_code_);
    ascii_code_ = nullptr;
  }
}

// PCRE2 ignores null here, which is what a moved-from Regex or one without a twin holds.
Regex::~Regex() {
  pcre2_code_free(ascii_code_);
  pcre2_code_free(code_);
}

// Clears the pointers in other so that each program is freed once. Matches made earlier still
// point to other, so look up their named groups before moving.
Regex::Regex(Regex&& other) noexcept
    : pattern_(std::move(other.pattern_)),
      code_(other.code_),
      ascii_code_(other.ascii_code_),
      captures_(other.captures_) {
  other.code_ = nullptr;
  other.ascii_code_ = nullptr;
}

Result<std::optional<Match>> Regex::search(std::string_view subject, std::size_t offset) const {
  return run(code_, subject, offset);
}

// The caller must know that the subject is ASCII; it is not checked. On other text the twin works
// on bytes, and `.` would take half of a two-byte character.
Result<std::optional<Match>> Regex::search_ascii(std::string_view subject, std::size_t offset) const {
  return run(ascii_code_ != nullptr ? ascii_code_ : code_, subject, offset);
}

Result<std::optional<Match>> Regex::run(const pcre2_real_code_8* code, std::string_view subject,
                                        std::size_t offset) const {
  // One result object, returned from every path so that it is built in
  // place: a Match is large, and parsers call this once per line.
  Result<std::optional<Match>> out{std::unexpect};
  // An offset equal to the size is still tried, since a pattern can match the empty text at the
  // end.
  if (offset > subject.size()) {
    out.emplace(std::nullopt);
    return out;
  }
  ThreadMatchState& state = thread_state();
  // The whole subject is passed along with the offset, so lookbehind sees the text before it, `^`
  // does not match merely because the search starts there, and offsets count from the subject's
  // start.
  const int rc = pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                 offset, 0, state.data, state.context);
  if (rc == PCRE2_ERROR_NOMATCH) {
    out.emplace(std::nullopt);
    return out;
  }
  // Reaching the match limit or running out of JIT stack ends here, as an error distinct from "no
  // match".
  if (rc < 0) {
    out = fail("pattern match failed: {}", pcre2_message(rc));
    return out;
  }

  Match& m = out.emplace(std::in_place).value();
  m.regex_ = this;
  m.subject_ = subject;
  m.pairs_ = captures_ + 1;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(state.data);
  // Groups past rc did not take part; PCRE2 leaves them unset as well.
  for (int i = 0; i < m.pairs_; ++i) {
    // rc is one more than the highest group that took part. For `(a)|(b)` on "a" it is 2, so group
    // 2 is unset by the first test; on "b" it is 3, and group 1 is unset by the second.
    const bool set = i < rc && ov[2 * i] != PCRE2_UNSET;
    m.offsets_[2 * i] = set ? ov[2 * i] : Match::kUnset;
    m.offsets_[2 * i + 1] = set ? ov[2 * i + 1] : Match::kUnset;
  }
  return out;
}

// Folds a failed match into "no match"; only error_count, when given, tells them apart.
std::optional<Match> Regex::find(std::string_view subject, std::size_t offset,
                                 std::size_t* error_count) const {
  auto result = search(subject, offset);
  if (!result) {
    if (error_count != nullptr) ++*error_count;
    return std::nullopt;
  }
  return *result;
}

bool Regex::is_match(std::string_view subject, std::size_t* error_count) const {
  return find(subject, 0, error_count).has_value();
}

int Regex::group_index(std::string_view name) const noexcept {
  // PCRE2 wants a terminated name; group names are short.
  char key[128];
  // Leaves room for the terminator, so 127 bytes is the longest name looked up. The -1 becomes
  // nullopt in group.
  if (name.size() >= sizeof key) return -1;
  name.copy(key, name.size());
  key[name.size()] = '\0';
  const int n = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(key));
  return n < 0 ? -1 : n;
}

std::optional<std::string_view> Match::group(int index) const noexcept {
  if (index < 0 || index >= pairs_) return std::nullopt;
  const std::size_t b = offsets_[2 * index];
  // An unset group gives nullopt, while one that matched nothing gives an empty view;
  // group_or_empty drops that difference.
  if (b == kUnset) return std::nullopt;
  return subject_.substr(b, offsets_[2 * index + 1] - b);
}

std::optional<std::string_view> Match::named(std::string_view name) const noexcept {
  if (regex_ == nullptr) return std::nullopt;
  return group(regex_->group_index(name));
}

std::string_view Match::group_or_empty(int index) const noexcept {
  return group(index).value_or(std::string_view{});
}

}  // namespace chiplore
