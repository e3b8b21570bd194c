#include "parse_in_parts.hpp"

#include <string>
#include <utility>
#include <vector>

#include "webview/array_parts.hpp"

namespace chiplore::webview {

JSCValue* parse_json_in_parts(JSCContext* context, std::string_view text, std::size_t parts_from,
                              std::size_t part_bytes) {
  const auto parts =
      text.size() >= parts_from ? array_parts(text, part_bytes) : std::vector<std::pair<std::size_t, std::size_t>>{};
  if (parts.size() >= 2) {
    GPtrArray* values = g_ptr_array_new_with_free_func(g_object_unref);
    // Kept from one text to the next: the web process parses on its main thread only.
    static std::string part;
    bool all = true;
    for (const auto& [begin, end] : parts) {
      part.assign(1, '[');
      part.append(text.substr(begin, end - begin));
      part.push_back(']');
      JSCValue* value = jsc_value_new_from_json(context, part.c_str());
      if (value == nullptr || !jsc_value_is_array(value)) {
        if (value != nullptr) g_object_unref(value);
        all = false;
        break;
      }
      g_ptr_array_add(values, value);
    }
    JSCValue* joined = nullptr;
    if (all) {
      JSCValue* join = jsc_context_evaluate(context, "(parts) => [].concat(...parts)", -1);
      JSCValue* list = jsc_value_new_array_from_garray(context, values);
      if (join != nullptr && jsc_value_is_function(join) && list != nullptr) {
        joined = jsc_value_function_call(join, JSC_TYPE_VALUE, list, G_TYPE_NONE);
      }
      if (list != nullptr) g_object_unref(list);
      if (join != nullptr) g_object_unref(join);
    }
    g_ptr_array_unref(values);
    if (joined != nullptr && jsc_context_get_exception(context) == nullptr) return joined;
    if (joined != nullptr) g_object_unref(joined);
    jsc_context_clear_exception(context);
  }
  return jsc_value_new_from_json(context, text.data());
}

namespace {

constexpr char kJoinInOrder[] = R"JS((answer, name, parts, order) => {
  const all = parts.length === 1 ? parts[0] : [].concat(...parts);
  if (!Array.isArray(order) || order.length !== all.length) throw new Error("the list's order does not match its parts");
  const seen = new Uint8Array(all.length);
  const list = new Array(all.length);
  for (let i = 0; i < order.length; i++) {
    const at = order[i];
    if (!Number.isInteger(at) || at < 0 || at >= all.length || seen[at]) throw new Error("the list's order does not match its parts");
    seen[at] = 1;
    list[i] = all[at];
  }
  answer[name] = list;
  return answer;
})JS";

}  // namespace

JSCValue* join_list_in_order(JSCContext* context, JSCValue* answer, const char* name, GPtrArray* parts,
                             JSCValue* order) {
  if (!jsc_value_is_object(answer)) {
    jsc_context_throw(context, "the answer is not an object");
    return nullptr;
  }
  JSCValue* join = jsc_context_evaluate(context, kJoinInOrder, -1);
  JSCValue* list = jsc_value_new_array_from_garray(context, parts);
  JSCValue* joined = nullptr;
  if (join != nullptr && jsc_value_is_function(join) && list != nullptr) {
    joined = jsc_value_function_call(join, JSC_TYPE_VALUE, answer, G_TYPE_STRING, name, JSC_TYPE_VALUE, list,
                                     JSC_TYPE_VALUE, order, G_TYPE_NONE);
  }
  if (list != nullptr) g_object_unref(list);
  if (join != nullptr) g_object_unref(join);
  if (joined != nullptr && jsc_context_get_exception(context) == nullptr) return joined;
  if (joined != nullptr) g_object_unref(joined);
  if (jsc_context_get_exception(context) == nullptr) jsc_context_throw(context, "the list cannot be joined");
  return nullptr;
}

}  // namespace chiplore::webview
