/*
 * Turns the parts of a list into script arrays, parsing only the elements whose text the last kept
 * list lacks. element_spans finds the bounds of a part's elements; each is hashed, looked up in
 * the kept list's index, and either taken by its place or gathered into one small array to parse,
 * and a script function joins both kinds in order. The keys and starts noted on the way become the
 * next list's index, so read() must get the parts in order and keep() comes once, after the last.
 */
#include "list_memory.hpp"

#include <simdjson.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>

namespace chiplore::webview {

namespace {

// What the split keeps from one text to the next, made once and never let
// go.
struct Splitter {
  std::mutex one_at_a_time;
  simdjson::ondemand::parser parser;
  std::string padded;
};

Splitter& splitter() {
  static auto* made = new Splitter;
  return *made;
}

}  // namespace

bool element_spans(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  spans.clear();
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  // An empty array has to leave here: the check at the end would compare 1 with 2 and refuse it.
  if (text.size() == 2) return true;
  Splitter& s = splitter();
  // Held until the return, since raw points into the shared buffer and the iteration uses the
  // shared parser.
  const std::lock_guard lock(s.one_at_a_time);
  std::string& padded = s.padded;
  // simdjson may read past the end of the text, so room for that is reserved first; the capacity
  // handed over below counts it in.
  padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  padded.assign(text);
  auto document = s.parser.iterate(simdjson::padded_string_view(padded.data(), padded.size(), padded.capacity()));
  simdjson::ondemand::array array;
  if (document.get_array().get(array) != simdjson::SUCCESS) return false;
  std::size_t expected = 1;  // each element begins right after the bracket or a comma
  for (auto element : array) {
    simdjson::ondemand::object object;
    std::string_view raw;
    if (element.get_object().get(object) != simdjson::SUCCESS || object.raw_json().get(raw) != simdjson::SUCCESS) {
      return false;
    }
    const auto begin = static_cast<std::size_t>(raw.data() - padded.data());
    const std::size_t end = begin + raw.size();
    // For [{},{"a":1}] the spans are 1 to 3 and 4 to 11, and expected goes 1, 4, 12, the text's
    // size. A space before or after an element fails here.
    if (begin != expected || end >= text.size() || (text[end] != ',' && end + 1 != text.size())) return false;
    spans.emplace_back(begin, end);
    expected = end + 1;
  }
  return expected == text.size();
}

namespace {

// Makes the array of one part from the kept parts' elements and the freshly
// parsed ones: the plan is runs of three numbers, a kept part (or -1 for the
// fresh ones), the run's first element in it and the run's length.
constexpr char kAssemble[] = R"JS((parts, fresh, plan) => {
  const out = [];
  for (let r = 0; r < plan.length; r += 3) {
    const from = plan[r] < 0 ? fresh : parts[plan[r]];
    for (let i = plan[r + 1], end = i + plan[r + 2]; i < end; i++) out.push(from[i]);
  }
  return out;
})JS";

TextKey key_of(std::string_view text) {
  const XXH128_hash_t h = XXH3_128bits(text.data(), text.size());
  return TextKey{h.low64, h.high64, static_cast<std::uint32_t>(text.size())};
}

// The length of `value` when it is an array, else -1.
std::int64_t array_length(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_array(value)) return -1;
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const std::int64_t n = jsc_value_is_number(length) ? static_cast<std::int64_t>(jsc_value_to_double(length)) : -1;
  g_object_unref(length);
  return n;
}

}  // namespace

// Makes room for count texts at half load: 100 texts get 256 slots, as 64 and 128 are both below
// 200. The table does not shrink.
void TextIndex::reserve(std::size_t count) {
  std::size_t size = 64;
  while (size < 2 * count) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<Slot> old(size, Slot{0, 0, 0, kNone});
  // The empty table has to be in place before the loop, because at() probes slots_.
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.place != kNone) slots_[at(TextKey{slot.low, slot.high, slot.length})] = slot;
  }
}

// Gives the slot that holds the key, or the empty one where it would go. Needs a table with slots;
// the mask works because their number is a power of two, and the probe ends because at least half
// are empty.
std::size_t TextIndex::at(const TextKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(key.low) & mask;
  while (slots_[i].place != kNone &&
         (slots_[i].low != key.low || slots_[i].high != key.high || slots_[i].length != key.length)) {
    i = (i + 1) & mask;
  }
  return i;
}

void TextIndex::add(const TextKey& key, std::uint32_t place) {
  // Done before the slot is looked up, since growing moves the slots. With 64 of them, the 33rd
  // text makes it 128.
  if (2 * (count_ + 1) > slots_.size()) reserve(count_ + 1);
  Slot& slot = slots_[at(key)];
  if (slot.place != kNone) return;
  slot = Slot{key.low, key.high, key.length, place};
  ++count_;
}

std::uint32_t TextIndex::find(const TextKey& key) const {
  return slots_.empty() ? kNone : slots_[at(key)].place;
}

PreviousList::PreviousList(JSCContext* context, GPtrArray* parts, TextIndex where, std::vector<std::uint32_t> starts)
    : context_(static_cast<JSCContext*>(g_object_ref(context))),
      parts_(jsc_value_new_array_from_garray(context, parts)),
      assemble_(jsc_context_evaluate(context, kAssemble, -1)),
      where_(std::move(where)),
      starts_(std::move(starts)) {}

PreviousList::~PreviousList() {
  if (assemble_ != nullptr) g_object_unref(assemble_);
  if (parts_ != nullptr) g_object_unref(parts_);
  g_object_unref(context_);
}

PartReader::PartReader(std::shared_ptr<const PreviousList> kept) : kept_(std::move(kept)) {
  if (kept_ != nullptr) {
    reused_.assign(kept_->size(), false);
    where_.reserve(kept_->size());
  }
}

// Parts of 3 and then 2 elements leave starts_ at 0, 3, 5: the last entry is the count so far and
// the next part's first place.
void PartReader::note_keys() {
  const std::uint32_t first = starts_.back();
  for (std::size_t k = 0; k < keys_.size(); ++k) where_.add(keys_[k], first + static_cast<std::uint32_t>(k));
  starts_.push_back(first + static_cast<std::uint32_t>(keys_.size()));
}

bool PartReader::key_part(std::string_view text) {
  if (!element_spans(text, spans_)) return false;
  keys_.clear();
  for (const auto& [begin, end] : spans_) keys_.push_back(key_of(text.substr(begin, end - begin)));
  return true;
}

JSCValue* PartReader::read(JSCContext* context, std::string_view text) {
  if (!usable_) return jsc_value_new_from_json(context, text.data());
  const PreviousList* kept = kept_ != nullptr && kept_->context_ == context ? kept_.get() : nullptr;
  if (kept == nullptr) {
    // Nothing to take from: the part is parsed as it is, and its elements'
    // keys are worked out for the next list.
    JSCValue* value = jsc_value_new_from_json(context, text.data());
    const bool split = key_part(text);
    // After a failed split keys_ may still hold the part before, so split is tested first. A null
    // value has length -1 and fails too.
    if (!split || array_length(value) != static_cast<std::int64_t>(keys_.size())) {
      usable_ = false;
      return value;
    }
    note_keys();
    return value;
  }
  if (!key_part(text)) return read_whole(context, text);
  note_keys();
  const auto& spans = spans_;
  std::vector<std::int32_t>& plan = plan_;
  std::vector<std::size_t>& fresh_spans = fresh_spans_;
  plan.clear();
  fresh_spans.clear();
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const TextKey& key = keys_[k];
    std::int32_t part = -1;
    auto at = static_cast<std::int32_t>(fresh_spans.size());
    // When a text comes twice in this list, the first takes the kept value and the second is
    // parsed, so the two places do not share one object.
    if (const std::uint32_t found = kept->where_.find(key); found != TextIndex::kNone && !reused_[found]) {
      reused_[found] = true;
      // Finds the last start not above the place, which also steps over empty parts: with starts
      // 0, 3, 3, 5, place 4 lies in part 2, at 4 - 3 = 1.
      const auto next = std::upper_bound(kept->starts_.begin(), kept->starts_.end(), found);
      part = static_cast<std::int32_t>(next - kept->starts_.begin() - 1);
      at = static_cast<std::int32_t>(found - kept->starts_[static_cast<std::size_t>(part)]);
    }
    if (part < 0) fresh_spans.push_back(k);
    const std::size_t n = plan.size();
    // An element right after the run's last one lengthens the run: elements 1 and 2 of part 1,
    // then a new one, give the plan 1, 1, 2, -1, 0, 1.
    if (n >= 3 && plan[n - 3] == part && plan[n - 2] + plan[n - 1] == at) {
      ++plan[n - 1];
    } else {
      plan.insert(plan.end(), {part, at, 1});
    }
  }
  const auto fresh_count = static_cast<std::int64_t>(fresh_spans.size());
  if (fresh_spans.size() == spans.size()) {
    // Nothing taken: the part as it is.
    JSCValue* value = jsc_value_new_from_json(context, text.data());
    if (array_length(value) != fresh_count) usable_ = false;
    return value;
  }
  std::string& fresh = fresh_;
  // When every element is taken this ends as [] and parses to an empty array, which matches a
  // count of 0.
  fresh.assign(1, '[');
  for (const std::size_t k : fresh_spans) {
    if (fresh.size() > 1) fresh.push_back(',');
    fresh.append(text.substr(spans[k].first, spans[k].second - spans[k].first));
  }
  fresh.push_back(']');
  JSCValue* parsed = jsc_value_new_from_json(context, fresh.c_str());
  if (array_length(parsed) != fresh_count) {
    // Cannot be: a part that splits reads whole. Read it the ordinary way.
    if (parsed != nullptr) g_object_unref(parsed);
    jsc_context_clear_exception(context);
    return read_whole(context, text);
  }
  JSCValue* runs = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_INT32, plan.size());
  gsize length = 0;
  auto* data = static_cast<std::int32_t*>(jsc_value_typed_array_get_data(runs, &length));
  std::copy(plan.begin(), plan.end(), data);
  JSCValue* value = jsc_value_function_call(kept->assemble_, JSC_TYPE_VALUE, kept->parts_, JSC_TYPE_VALUE, parsed,
                                            JSC_TYPE_VALUE, runs, G_TYPE_NONE);
  g_object_unref(runs);
  g_object_unref(parsed);
  if (array_length(value) != static_cast<std::int64_t>(spans.size()) || jsc_context_get_exception(context) != nullptr) {
    if (value != nullptr) g_object_unref(value);
    jsc_context_clear_exception(context);
    return read_whole(context, text);
  }
  return value;
}

JSCValue* PartReader::read_whole(JSCContext* context, std::string_view text) {
  // Places count through all the parts, so one part without keys ends the index for the whole
  // list, and later parts are parsed as they are.
  usable_ = false;
  return jsc_value_new_from_json(context, text.data());
}

std::shared_ptr<const PreviousList> PartReader::keep(JSCContext* context, GPtrArray* parts) {
  // starts_ has one entry more than there are parts: two parts make three.
  if (!usable_ || parts->len + 1 != starts_.size()) return nullptr;
  auto kept = std::make_shared<const PreviousList>(context, parts, std::move(where_), std::move(starts_));
  where_ = {};
  starts_.assign(1, 0);
  usable_ = false;  // read once
  if (kept->parts_ == nullptr || kept->assemble_ == nullptr) return nullptr;
  return kept;
}

}  // namespace chiplore::webview
