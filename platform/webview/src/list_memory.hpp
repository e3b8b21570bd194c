// The elements of a list that came ahead in parts, kept from one answer to
// the next by their texts. The page reloads its whole dashboard on every
// change, and from one answer to the next nearly every entry's text is the
// same: an element of a new part whose text is byte for byte that of an
// element of the last list is given as the value already made from it, and
// only the others are parsed. The page reads its answers and never writes to
// them, so the value stands for the text as long as it lives. A part is
// split into its elements with simdjson's on-demand parser and each element
// is known by its xxHash (XXH3, 128 bits). Needs JavaScriptCore; used on the
// web process's main thread.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chiplore::webview {

// An element's text, by the XXH3 128-bit hash of its bytes and its length.
struct TextKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint32_t length = 0;
  bool operator==(const TextKey&) const = default;
};

// Each text's first place in a list: an open-addressing hash table.
class TextIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  void reserve(std::size_t count);
  // Keeps the place a text already has.
  void add(const TextKey& key, std::uint32_t place);
  std::uint32_t find(const TextKey& key) const;

 private:
  struct Slot {
    std::uint64_t low;
    std::uint64_t high;
    std::uint32_t length;
    std::uint32_t place;  // kNone: empty
  };
  std::size_t at(const TextKey& key) const;

  std::vector<Slot> slots_;  // a power of two of them, at most half full
  std::size_t count_ = 0;
};

// Where the elements of `text`, a JSON array of objects each right after its
// bracket or comma, lie, each [begin, end); false for any other text, which
// is then read whole. The elements' own texts are not checked: each is
// exactly its element's when the array is well formed. Any thread.
bool element_spans(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& spans);

// The last list read in full: its parts' arrays in the order they came and,
// for each element's text, its place among the parts' elements joined.
class PreviousList {
 public:
  PreviousList(JSCContext* context, GPtrArray* parts, TextIndex where, std::vector<std::uint32_t> starts);
  ~PreviousList();
  PreviousList(const PreviousList&) = delete;
  PreviousList& operator=(const PreviousList&) = delete;

  std::size_t size() const { return starts_.back(); }

 private:
  friend class PartReader;
  JSCContext* context_;
  JSCValue* parts_;     // an array of the parts' arrays
  JSCValue* assemble_;  // (parts, fresh, plan) => a part's array
  TextIndex where_;
  std::vector<std::uint32_t> starts_;  // each part's first place, then the count
};

// Reads the parts of one list as they come, taking from `kept` (may be null,
// or of another context, and then unused) what it can.
class PartReader {
 public:
  explicit PartReader(std::shared_ptr<const PreviousList> kept);

  // The array that `text` (a NUL after it) is, or null with the context's
  // exception set when it cannot be read.
  JSCValue* read(JSCContext* context, std::string_view text);

  // Once the list's answer is whole, `parts` being the values read() gave in
  // order: the list a later answer can take from; null when a part could
  // not be split into its elements.
  std::shared_ptr<const PreviousList> keep(JSCContext* context, GPtrArray* parts);

 private:
  // The keys of the part's elements into keys_, false when it does not split.
  bool key_part(std::string_view text);
  // Notes where the part's elements (keys_) lie among the list's.
  void note_keys();
  // The part parsed as it is; this list is then not kept.
  JSCValue* read_whole(JSCContext* context, std::string_view text);

  std::shared_ptr<const PreviousList> kept_;
  std::vector<bool> reused_;  // elements of kept_ already given in this list
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // the part's, kept for the next one
  std::vector<TextKey> keys_;
  // A part's plan of runs, its elements to parse and their text, kept for
  // the next part.
  std::vector<std::int32_t> plan_;
  std::vector<std::size_t> fresh_spans_;
  std::string fresh_;
  TextIndex where_;
  std::vector<std::uint32_t> starts_{0};
  bool usable_ = true;
};

}  // namespace chiplore::webview
