/*
 * Turns JSON text into a tree of values that carry their line and column. parse runs the JSON
 * library's event parser over TrackedIterator, whose dereference moves the shared Tracker forward;
 * the events reach DocumentBuilder, which reads the Tracker's position and hangs each value under
 * the container on top of its stack. A refused event or a syntax error leaves an Error in the
 * builder, and parse looks for it before taking the root. The functions at the end turn a value
 * and its place into error texts.
 */
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "chiplore/json_value.hpp"

namespace chiplore::json {
namespace {

// Arrays and objects may nest 127 levels, the document itself counted; the
// 128th level is refused, so hostile input cannot exhaust the stack.
constexpr std::size_t kMaxDepth = 127;

// Counts lines and columns of the bytes the JSON lexer has read so far, so
// that every value can carry the place where it ended.
struct Tracker {
  const char* base = nullptr;
  std::size_t offset = 0;
  Position position;

  // Moves only forward, so an offset already passed is not counted twice. A newline sets the
  // column to 0, which makes the byte after it column 1.
  void advance_to(std::size_t end) noexcept {
    for (; offset < end; ++offset) {
      if (base[offset] == '\n') {
        ++position.line;
        position.column = 0;
      } else {
        ++position.column;
      }
    }
  }
};

class TrackedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedIterator() = default;
  TrackedIterator(const char* p, Tracker* tracker) : p_(p), tracker_(tracker) {}

  // The place is counted on the read, not on the increment; the + 1 takes in the byte under the
  // iterator. Copies share one tracker, so reading the same byte through another copy changes
  // nothing.
  reference operator*() const {
    tracker_->advance_to(static_cast<std::size_t>(p_ - tracker_->base) + 1);
    return *p_;
  }
  TrackedIterator& operator++() {
    ++p_;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator old = *this;
    ++p_;
    return old;
  }
  bool operator==(const TrackedIterator& other) const noexcept { return p_ == other.p_; }

 private:
  const char* p_ = nullptr;
  Tracker* tracker_ = nullptr;
};

// The JSON library's own prefix ("[json.exception.parse_error.101] parse
// error at line 1, column 2: ") is dropped: our errors name the place once.
std::string library_message(const nlohmann::detail::exception& ex) {
  std::string_view text = ex.what();
  if (auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  // Only a text that begins this way loses its part up to the colon; a colon in another message
  // stays.
  if (text.starts_with("parse error")) {
    if (auto colon = text.find(": "); colon != std::string_view::npos) text.remove_prefix(colon + 2);
  }
  return std::string(text);
}

}  // namespace

// Receives the parser's events. One that returns false stops the parse, with the reason left in
// error_.
class DocumentBuilder {
 public:
  using json = nlohmann::json;

  explicit DocumentBuilder(Tracker& tracker) : tracker_(tracker) {}

  bool null() { return add(Value{}); }
  bool boolean(bool b) {
    Value v;
    v.kind_ = Kind::boolean;
    v.bool_ = b;
    return add(std::move(v));
  }
  // Numbers from 0 up are stored as unsigned whichever event brings them, so Kind::integer stands
  // for a negative number in a parsed tree.
  bool number_integer(json::number_integer_t n) {
    Value v;
    if (n >= 0) {
      v.kind_ = Kind::unsigned_integer;
      v.uint_ = static_cast<std::uint64_t>(n);
    } else {
      v.kind_ = Kind::integer;
      v.int_ = n;
    }
    return add(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t n) {
    Value v;
    v.kind_ = Kind::unsigned_integer;
    v.uint_ = n;
    return add(std::move(v));
  }
  bool number_float(json::number_float_t d, const json::string_t& raw) {
    Value v;
    v.kind_ = Kind::floating;
    v.double_ = d;
    // The source text stays beside the double so that describe can quote the number from it.
    v.text_ = raw;
    return add(std::move(v));
  }
  bool string(json::string_t& s) {
    Value v;
    v.kind_ = Kind::string;
    v.text_ = std::move(s);
    return add(std::move(v));
  }
  bool binary(json::binary_t&) { return fail_here("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(Kind::object); }
  bool start_array(std::size_t) { return open(Kind::array); }
  // Adds the member with a null value, which place fills on the next event. A repeated key becomes
  // a second member; it is not refused here.
  bool key(json::string_t& k) {
    Value& object = *stack_.back();
    object.members_.push_back(Member{std::move(k), tracker_.position, Value{}});
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // done_ tells text after a complete document from an error within it: "[1] 2" gives "trailing
    // characters".
    error_ = error_at(tracker_.position, done_ ? "trailing characters" : library_message(ex));
    return false;
  }

  std::optional<Error> take_error() { return std::move(error_); }
  Value take_root() { return std::move(root_); }

 private:
  // Places a finished value: as the root, as the next array item, or as the
  // value of the member whose key was just read.
  Value* place(Value v) {
    v.position_ = tracker_.position;
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value& parent = *stack_.back();
    if (parent.kind_ == Kind::array) {
      parent.items_.push_back(std::move(v));
      return &parent.items_.back();
    }
    parent.members_.back().value = std::move(v);
    return &parent.members_.back().value;
  }

  bool add(Value v) {
    place(std::move(v));
    if (stack_.empty()) done_ = true;
    return true;
  }

  bool open(Kind kind) {
    // Checked before place, so a refused container never enters the tree. Scalars take no level.
    if (stack_.size() >= kMaxDepth) return fail_here("recursion limit exceeded");
    Value v;
    v.kind_ = kind;
    // The pointer leads into the parent's own storage, which may move when a sibling is added. It
    // stays valid as long as it is on the stack, because a parent gets no new item until its open
    // child has been popped.
    stack_.push_back(place(std::move(v)));
    return true;
  }

  bool close() {
    // Replaces the place of the opening bracket, set by place, with that of the closing one.
    stack_.back()->position_ = tracker_.position;
    stack_.pop_back();
    if (stack_.empty()) done_ = true;
    return true;
  }

  bool fail_here(std::string_view message) {
    error_ = error_at(tracker_.position, message);
    return false;
  }

  Tracker& tracker_;
  Value root_;
  std::vector<Value*> stack_;
  bool done_ = false;
  std::optional<Error> error_;
};

// Whole numbers beyond 2^53 may be rounded here.
double Value::as_double() const noexcept {
  switch (kind_) {
    case Kind::integer:
      return static_cast<double>(int_);
    case Kind::unsigned_integer:
      return static_cast<double>(uint_);
    default:
      return double_;
  }
}

Result<Value> parse(std::string_view text) {
  // The JSON library skips a byte-order mark; a JSON text has none.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(error_at({1, 1}, "expected value"));
  Tracker tracker;
  tracker.base = text.data();
  DocumentBuilder builder(tracker);
  const TrackedIterator first(text.data(), &tracker);
  const TrackedIterator last(text.data() + text.size(), &tracker);
  // The library's default strict mode reads on after the root value, which is how trailing text
  // comes to parse_error.
  const bool ok = nlohmann::json::sax_parse(first, last, &builder);
  // The builder's error goes first because it names the cause; the general message serves a
  // failure that recorded none.
  if (auto error = builder.take_error()) return fail(std::move(*error));
  if (!ok) return fail(error_at(tracker.position, "invalid JSON"));
  return builder.take_root();
}

Error error_at(Position where, std::string_view message) {
  return Error(fmt::format("{} at line {} column {}", message, where.line, where.column));
}

std::string describe(const Value& value) {
  switch (value.kind()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return fmt::format("boolean `{}`", value.as_bool() ? "true" : "false");
    case Kind::integer:
      return fmt::format("integer `{}`", value.as_int());
    case Kind::unsigned_integer:
      return fmt::format("integer `{}`", value.as_unsigned());
    case Kind::floating:
      return fmt::format("floating point `{}`", excerpt(value.as_string()));
    case Kind::string:
      return fmt::format("string \"{}\"", excerpt(value.as_string()));
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return "value";
}

Error invalid_type(const Value& value, std::string_view expected) {
  return error_at(value.position(), fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Error invalid_value(const Value& value, std::string_view expected) {
  return error_at(value.position(), fmt::format("invalid value: {}, expected {}", describe(value), expected));
}

}  // namespace chiplore::json
