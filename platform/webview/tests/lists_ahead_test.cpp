// The lists sent ahead, kept by page epoch and request.
#include "lists_ahead.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using chiplore::webview::ListsAhead;

std::string json_of(GPtrArray* values) {
  std::string text;
  for (guint i = 0; i < values->len; ++i) {
    gchar* json = jsc_value_to_json(static_cast<JSCValue*>(g_ptr_array_index(values, i)), 0);
    text += json != nullptr ? json : "no value";
    g_free(json);
  }
  return text;
}

// Whether the first element of `a`'s first part is the very value of `b`'s.
bool same_value(JSCContext* context, const ListsAhead::Parts& a, const ListsAhead::Parts& b) {
  JSCValue* same = jsc_context_evaluate(context, "(a, b) => a[0] === b[0]", -1);
  JSCValue* result = jsc_value_function_call(same, JSC_TYPE_VALUE, g_ptr_array_index(a.values, 0), JSC_TYPE_VALUE,
                                             g_ptr_array_index(b.values, 0), G_TYPE_NONE);
  const bool is = jsc_value_to_boolean(result);
  g_object_unref(result);
  g_object_unref(same);
  return is;
}

// Each request's parts come back in the order they came, for its own page
// only: a message of a later page lets go of an earlier page's parts and of
// the list kept for it, and a part that cannot be read fails its list.
TEST(ListsAhead, KeepsEachListForItsOwnPage) {
  JSCContext* context = jsc_context_new();
  constexpr std::string_view kPart1 = R"([{"i":1}])";
  constexpr std::string_view kPart2 = R"([{"i":2}])";
  ListsAhead lists;

  lists.add_part(context, 1, 7, kPart1);
  lists.add_part(context, 1, 8, kPart2);
  lists.add_part(context, 1, 7, kPart2);
  ListsAhead::Parts first = lists.take(1, 7);
  EXPECT_FALSE(first.broken);
  EXPECT_EQ(json_of(first.values), R"([{"i":1}][{"i":2}])");
  lists.keep(context, 1, first);
  EXPECT_EQ(lists.take(1, 7).values->len, 0u);  // taken once

  lists.drop(1, 8);
  EXPECT_EQ(lists.take(1, 8).values->len, 0u);

  // The same page again: an unchanged element is the value kept before.
  lists.add_part(context, 1, 9, kPart1);
  ListsAhead::Parts again = lists.take(1, 9);
  EXPECT_TRUE(same_value(context, again, first));
  lists.keep(context, 1, again);

  // A later page's message: the earlier page's parts and its list go.
  lists.add_part(context, 1, 10, kPart1);
  lists.add_part(context, 2, 1, kPart1);
  EXPECT_EQ(lists.take(1, 10).values->len, 0u);
  ListsAhead::Parts later = lists.take(2, 1);
  EXPECT_EQ(json_of(later.values), R"([{"i":1}])");
  EXPECT_FALSE(same_value(context, later, again));
  lists.keep(context, 2, later);

  // A new document forgets the list kept.
  lists.forget_last_list();
  lists.add_part(context, 2, 2, kPart1);
  EXPECT_FALSE(same_value(context, lists.take(2, 2), later));

  for (const std::optional<std::string_view> bad : {std::optional<std::string_view>(), std::optional(std::string_view(R"({"i":1})"))}) {
    lists.add_part(context, 2, 3, kPart1);
    lists.add_part(context, 2, 3, bad);
    lists.add_part(context, 2, 3, kPart2);
    const ListsAhead::Parts broken = lists.take(2, 3);
    EXPECT_TRUE(broken.broken);
    EXPECT_EQ(json_of(broken.values), R"([{"i":1}])");
  }
  g_object_unref(context);
}

}  // namespace
