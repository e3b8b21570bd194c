#include "parse_in_parts.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer the script engine works on the tests' own thread
// alone: its compiler threads hand memory to one another inside the library,
// through synchronisation the sanitizer cannot see, which it would report as
// races. The threads of the list's split are still checked beside it. Set
// before the first context of the process reads the engine's options.
const bool kScriptEngineOnOneThread = [] {
  setenv("JSC_useJIT", "false", 1);
  setenv("JSC_useConcurrentGC", "false", 1);
  setenv("JSC_numberOfGCMarkers", "1", 1);
  return true;
}();
#endif

using chiplore::webview::join_list_in_order;

// The compact text the script engine gives of a value, or of the exception
// when there is none.
std::string text_of(JSCContext* context, JSCValue* value) {
  if (value == nullptr) {
    JSCException* e = jsc_context_get_exception(context);
    std::string message = "no value: ";
    message += e != nullptr ? jsc_exception_get_message(e) : "and no exception";
    jsc_context_clear_exception(context);
    return message;
  }
  gchar* json = jsc_value_to_json(value, 0);
  std::string text = json != nullptr ? json : "not JSON";
  g_free(json);
  g_object_unref(value);
  return text;
}

// The parts of a list sent ahead, put in the order that came with its
// answer, fill the answer's member in place; an order that does not name
// every element exactly once is refused.
TEST(JoinListInOrder, PutsThePartsElementsInTheAnswersOrder) {
  struct Case {
    std::vector<std::string> parts;
    std::string order;
    std::string joined;  // the answer's text, or the start of the error
  };
  const std::vector<Case> cases = {
      {{R"([{"i":"a"},{"i":"b"}])", R"([{"i":"c"}])"}, "[2,0,1]",
       R"({"x":1,"tournaments":[{"i":"c"},{"i":"a"},{"i":"b"}],"y":2})"},
      {{R"([{"i":"a"}])"}, "[0]", R"({"x":1,"tournaments":[{"i":"a"}],"y":2})"},
      {{}, "[]", R"({"x":1,"tournaments":[],"y":2})"},
      {{R"([{"i":"a"},{"i":"b"}])"}, "[0]", "no value: the list's order does not match its parts"},
      {{R"([{"i":"a"},{"i":"b"}])"}, "[0,0]", "no value: the list's order does not match its parts"},
      {{R"([{"i":"a"},{"i":"b"}])"}, "[0,2]", "no value: the list's order does not match its parts"},
      {{R"([{"i":"a"},{"i":"b"}])"}, "[0,1.5]", "no value: the list's order does not match its parts"},
      {{R"([{"i":"a"}])"}, R"({"0":0})", "no value: the list's order does not match its parts"},
  };
  JSCContext* context = jsc_context_new();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    JSCValue* answer = jsc_value_new_from_json(context, R"({"x":1,"tournaments":null,"y":2})");
    GPtrArray* parts = g_ptr_array_new_with_free_func(g_object_unref);
    for (const std::string& part : c.parts) g_ptr_array_add(parts, jsc_value_new_from_json(context, part.c_str()));
    JSCValue* order = jsc_value_new_from_json(context, c.order.c_str());
    EXPECT_EQ(text_of(context, join_list_in_order(context, answer, "tournaments", parts, order)), c.joined);
    g_object_unref(order);
    g_ptr_array_unref(parts);
    g_object_unref(answer);
  }
  g_object_unref(context);
}

}  // namespace
