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
    // Kept from one text to the next: the page's process parses on its main thread only.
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

}  // namespace chiplore::webview
