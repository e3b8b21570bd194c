// A list that came ahead of its answer in parts, joined into the answer by
// the script engine of the web process. Used by the web-process extension;
// needs only JavaScriptCore.
#pragma once

#include <jsc/jsc.h>

namespace chiplore::webview {

// Sets member `name` of the object `answer` to the list whose elements came
// in `parts` (arrays, in the order they came), in the order `order` gives:
// element i of the list is element order[i] of the parts joined. Gives
// `answer` (a new reference), or null with the context's exception set when
// the order does not name each element exactly once.
JSCValue* join_list_in_order(JSCContext* context, JSCValue* answer, const char* name, GPtrArray* parts,
                             JSCValue* order);

}  // namespace chiplore::webview
