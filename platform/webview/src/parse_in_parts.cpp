/*
 * Puts a list that arrived in parts into its answer, by running a small script function in the
 * page's context. The C++ side checks the answer, wraps the parts as a script array and makes the
 * call; the function checks the order and builds the list. Failures from either side end as an
 * exception on the context and a null result.
 */
#include "parse_in_parts.hpp"

namespace chiplore::webview {

namespace {

// Equal lengths and no index seen twice together mean that each element is used exactly once. With
// elements a, b, c and order [2,0,1] the list is c, a, b. The member is set last, so a bad order
// leaves the answer untouched.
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
  // A value alone does not prove success, so the context must also be free of an exception; one
  // already pending before the call would make this fail too.
  if (joined != nullptr && jsc_context_get_exception(context) == nullptr) return joined;
  if (joined != nullptr) g_object_unref(joined);
  // An exception already set is kept, since it says more than this general text.
  if (jsc_context_get_exception(context) == nullptr) jsc_context_throw(context, "the list cannot be joined");
  return nullptr;
}

}  // namespace chiplore::webview
