// A JSON text parsed by the script engine of the web process, a long
// array of objects in parts (see array_parts.hpp). Used by the web-process
// extension; needs only JavaScriptCore.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <string_view>

namespace chiplore::webview {

// `text`, with a NUL after text.size() bytes, as a value. An array of
// objects of at least `parts_from` bytes is parsed in parts of about
// `part_bytes`, joined into one array; anything else, or an array whose
// parts do not each read as an array, at once. Null, with the context's
// exception set, when the text cannot be read.
JSCValue* parse_json_in_parts(JSCContext* context, std::string_view text, std::size_t parts_from,
                              std::size_t part_bytes);

// Sets member `name` of the object `answer` to the list whose elements came
// in `parts` (arrays, in the order they came), in the order `order` gives:
// element i of the list is element order[i] of the parts joined. Gives
// `answer` (a new reference), or null with the context's exception set when
// the order does not name each element exactly once.
JSCValue* join_list_in_order(JSCContext* context, JSCValue* answer, const char* name, GPtrArray* parts,
                             JSCValue* order);

}  // namespace chiplore::webview
