// The JSON forms of the system's records, written once per record as a list
// of fields in field order.
//
// Writing (compact, every key in field order, absent and non-finite values
// as null, 10.0 for a whole double, the same record always the same bytes):
//
//   void write_json(json::Writer& w, const EntryResult& e) {
//     w.object([&] {
//       w.field("entry_number", e.entry_number)
//           .field("prize_amount", e.prize_amount)   // std::optional<double>
//           .field("still_playing", e.still_playing);
//     });
//   }
//   std::string text = json::to_text(entry);
//
// Reading (an object, or an array of the values in field order; unknown keys
// skipped, a known key given twice refused, null never replaced by a default):
//
//   Result<void> read_json(const json::Value& v, EntryResult& e) {
//     return json::RecordReader("EntryResult")   // errors say "struct EntryResult"
//         .required("entry_number", e.entry_number)
//         .optional("prize_amount", e.prize_amount)
//         .required("still_playing", e.still_playing)
//         .read(v);
//   }
//   Result<EntryResult> entry = json::from_text<EntryResult>(text);
//
// write_json and read_json live in the record's own namespace (found by
// argument lookup); lists, optionals and pairs of records then work too.
// `defaulted("key", field)` keeps the field's current value when the key is
// absent. Errors read like "missing field `entry_number` at line 1 column 2",
// "duplicate field `x`", "invalid type: string \"1\", expected u32",
// "invalid length 3, expected struct EntryResult with 4 elements",
// "trailing characters". json::parse gives the document for free-form use.
#pragma once

#include "chiplore/json_reader.hpp"
#include "chiplore/json_value.hpp"
#include "chiplore/json_writer.hpp"
