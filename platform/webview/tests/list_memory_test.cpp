#include "list_memory.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using chiplore::webview::element_spans;
using chiplore::webview::PreviousList;
using chiplore::webview::PartReader;

TEST(ElementSpans, FindsEachElementsTextOrRefuses) {
  struct Case {
    std::string text;
    std::vector<std::string> elements;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"([{"a":1},{"a":2}])", {R"({"a":1})", R"({"a":2})"}, true},
      {R"([{"a":"},{\"b","c":[1,{"d":"]"}]},{"x":"\\"},{}])", {R"({"a":"},{\"b","c":[1,{"d":"]"}]})", R"({"x":"\\"})", "{}"},
       true},
      {R"([{"n":"caf\u00e9 \u00c3\u00a9 é"}])", {R"({"n":"caf\u00e9 \u00c3\u00a9 é"})"}, true},
      {"[]", {}, true},
      // Read whole instead: other values, spaces before an element.
      {R"([{"a":1},2])", {}, false},
      {R"([{"a":1}, {"a":2}])", {}, false},
      {R"([ {"a":1}])", {}, false},
      {"[1,]", {}, false},
      {"[,1]", {}, false},
      {"[1,,2]", {}, false},
      {R"({"a":1})", {}, false},
      {R"([{"a":1])", {}, false},
      {R"([{"a":1}}])", {}, false},
      {R"(["x])", {}, false},
      {R"(["\"])", {}, false},
      {"[", {}, false},
  };
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(element_spans(c.text, spans), c.ok);
    if (!c.ok) continue;
    std::vector<std::string> elements;
    for (const auto& [begin, end] : spans) elements.push_back(c.text.substr(begin, end - begin));
    EXPECT_EQ(elements, c.elements);
  }
}

std::string json_of(JSCValue* value) {
  gchar* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
  std::string text = json != nullptr ? json : "no value";
  g_free(json);
  return text;
}

// One list read part by part: its parts' values, and what keep() gave.
struct ReadList {
  GPtrArray* parts = g_ptr_array_new_with_free_func(g_object_unref);
  std::shared_ptr<const PreviousList> kept;
  ReadList() = default;
  ReadList(const ReadList&) = delete;
  ~ReadList() { g_ptr_array_unref(parts); }
};

void read_list(JSCContext* context, const std::vector<std::string>& texts, std::shared_ptr<const PreviousList> from,
               ReadList& out) {
  PartReader reader(std::move(from));
  for (const std::string& text : texts) {
    JSCValue* value = reader.read(context, text);
    ASSERT_NE(value, nullptr) << text;
    g_ptr_array_add(out.parts, value);
  }
  out.kept = reader.keep(context, out.parts);
}

// The parts joined, as JSON; and for each element, its place in `earlier`'s
// parts joined when it is the very value found there, else -1.
std::pair<std::string, std::string> look(JSCContext* context, const ReadList& list, const ReadList& earlier) {
  JSCValue* f = jsc_context_evaluate(context, R"JS((parts, earlier) => {
    const all = [].concat(...parts), before = [].concat(...earlier);
    return [all, all.map((e) => before.indexOf(e))];
  })JS",
                                     -1);
  JSCValue* parts = jsc_value_new_array_from_garray(context, list.parts);
  JSCValue* before = jsc_value_new_array_from_garray(context, earlier.parts);
  JSCValue* both = jsc_value_function_call(f, JSC_TYPE_VALUE, parts, JSC_TYPE_VALUE, before, G_TYPE_NONE);
  JSCValue* all = jsc_value_object_get_property_at_index(both, 0);
  JSCValue* places = jsc_value_object_get_property_at_index(both, 1);
  std::pair<std::string, std::string> seen{json_of(all), json_of(places)};
  for (JSCValue* v : {f, parts, before, both, all, places}) g_object_unref(v);
  return seen;
}

// An element of a later list whose text is that of an element of the list
// kept before it is that element's very value, once; every other element is
// parsed; the list is the value its texts give, whatever was taken.
TEST(PartReader, TakesTheElementsWhoseTextsRepeatAndParsesTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::string places;  // for each element of `after`
  };
  const std::vector<Case> cases = {
      {"the same parts", {R"([{"i":1},{"i":2}])", R"([{"i":3}])"}, {R"([{"i":1},{"i":2}])", R"([{"i":3}])"},
       "[0,1,2]"},
      {"one changed",
       {R"([{"i":1},{"i":2,"h":[{"t":1}]}])", R"([{"i":3}])"},
       {R"([{"i":1},{"i":2,"h":[{"t":1},{"t":2}]}])", R"([{"i":3}])"},
       "[0,-1,2]"},
      {"one added ahead, the cuts moved", {R"([{"i":1},{"i":2}])", R"([{"i":3},{"i":4}])"},
       {R"([{"i":0},{"i":1},{"i":2},{"i":3}])", R"([{"i":4}])"}, "[-1,0,1,2,3]"},
      {"read in another order", {R"([{"i":1},{"i":2},{"i":3}])"}, {R"([{"i":3}])", R"([{"i":1},{"i":2}])"},
       "[2,0,1]"},
      {"one text twice", {R"([{"i":1},{"i":2}])"}, {R"([{"i":1},{"i":1},{"i":2}])"}, "[0,-1,1]"},
      {"nothing the same", {R"([{"i":1}])"}, {R"([{"i":"1"}])"}, "[-1]"},
  };
  JSCContext* context = jsc_context_new();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadList before;
    read_list(context, c.before, nullptr, before);
    ASSERT_NE(before.kept, nullptr);
    ReadList after;
    read_list(context, c.after, before.kept, after);
    std::string whole = "[";
    for (const std::string& text : c.after) {
      if (whole.size() > 1) whole += ',';
      whole.append(text, 1, text.size() - 2);
    }
    whole += "]";
    JSCValue* parsed = jsc_value_new_from_json(context, whole.c_str());
    const auto [list, places] = look(context, after, before);
    EXPECT_EQ(list, json_of(parsed));
    g_object_unref(parsed);
    EXPECT_EQ(places, c.places);
    // What the later list kept is taken from in turn: each text's first element.
    ReadList again;
    read_list(context, c.after, after.kept, again);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    ASSERT_TRUE(element_spans(whole, spans));
    std::vector<std::string> texts;
    std::string firsts = "[";
    for (const auto& [begin, end] : spans) {
      texts.push_back(whole.substr(begin, end - begin));
      const bool first = std::find(texts.begin(), texts.end(), texts.back()) == texts.end() - 1;
      if (firsts.size() > 1) firsts += ',';
      firsts += first ? std::to_string(texts.size() - 1) : "-1";
    }
    firsts += "]";
    const auto [list_again, places_again] = look(context, again, after);
    EXPECT_EQ(list_again, list);
    EXPECT_EQ(places_again, firsts);
  }
  g_object_unref(context);
}

// A list is kept only when every part split into its elements, and a kept
// list serves only its own script context; a part that cannot be read gives
// no value, as the script engine would.
TEST(PartReader, KeepsOnlyWhatItCouldSplitAndServesItsOwnContext) {
  JSCContext* context = jsc_context_new();
  ReadList first;
  read_list(context, {R"([{"i":1},{"i":2}])"}, nullptr, first);
  ASSERT_NE(first.kept, nullptr);

  ReadList odd;
  read_list(context, {R"([{"i":1},{"i":2}])", R"({"i":3})"}, first.kept, odd);
  EXPECT_EQ(odd.kept, nullptr);
  EXPECT_EQ(look(context, odd, first).second, "[0,1,-1]");

  JSCContext* other = jsc_context_new();
  ReadList elsewhere;
  read_list(other, {R"([{"i":1},{"i":2}])"}, first.kept, elsewhere);
  EXPECT_EQ(json_of(static_cast<JSCValue*>(g_ptr_array_index(elsewhere.parts, 0))), R"([{"i":1},{"i":2}])");
  EXPECT_NE(elsewhere.kept, nullptr);

  for (const std::string text : {R"([{"i":1},{"i":)", R"([{"i":1},{"i":2}]x)", R"([{"i":1},{"i":02}])"}) {
    SCOPED_TRACE(text);
    PartReader reader(first.kept);
    JSCValue* value = reader.read(context, text);
    EXPECT_EQ(value, nullptr);
    EXPECT_NE(jsc_context_get_exception(context), nullptr);
    jsc_context_clear_exception(context);
    if (value != nullptr) g_object_unref(value);
  }
  g_object_unref(other);
  g_object_unref(context);
}

}  // namespace
