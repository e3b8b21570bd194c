/*
 * Fills a record's targets from a JSON value by way of a field table that holds a key, a target
 * and a read function for each. Objects are matched by key, arrays by position. The first failure
 * ends the reading, and targets already written are not rolled back here.
 */
#include "chiplore/json_reader.hpp"

namespace chiplore::json {

Error invalid_length(const Value& array, std::size_t count, std::string_view what) {
  return error_at(array.position(), fmt::format("invalid length {}, expected {}", count, what));
}

Result<void> RecordReader::read(const Value& v) const {
  switch (v.kind()) {
    case Kind::object:
      return read_object(v);
    case Kind::array:
      return read_array(v);
    default:
      return std::unexpected(invalid_type(v, fmt::format("struct {}", name_)));
  }
}

Result<void> RecordReader::read_object(const Value& v) const {
  std::vector<bool> seen(fields_.size(), false);
  for (const Member& member : v.members()) {
    std::size_t index = 0;
    while (index < fields_.size() && fields_[index].key != member.key) ++index;
    if (index == fields_.size()) continue;  // unknown key: its value is dropped
    if (seen[index]) {
      return std::unexpected(error_at(member.key_position, fmt::format("duplicate field `{}`", excerpt(member.key))));
    }
    seen[index] = true;
    const Field& field = fields_[index];
    if (auto ok = field.read(member.value, field.target); !ok) return ok;
  }
  // Runs after the members, so a duplicate or a bad value is reported before a missing field. A
  // defaulted field keeps what its target already held.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (seen[i]) continue;
    const Field& field = fields_[i];
    switch (field.presence) {
      case Presence::required:
        return std::unexpected(error_at(v.position(), fmt::format("missing field `{}`", field.key)));
      case Presence::optional:
        field.clear(field.target);
        break;
      case Presence::defaulted:
        break;
    }
  }
  return {};
}

Result<void> RecordReader::read_array(const Value& v) const {
  const auto& items = v.items();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // With three fields and two items, i reaches 2 and the length 2 is refused. Presence is not
    // consulted: an array must supply optional fields too.
    if (i == items.size()) {
      return std::unexpected(invalid_length(
          v, items.size(), fmt::format("struct {} with {} elements", name_, fields_.size())));
    }
    const Field& field = fields_[i];
    if (auto ok = field.read(items[i], field.target); !ok) return ok;
  }
  if (items.size() > fields_.size()) {
    // Extra items are refused either way; the flag picks the wording and the place named.
    if (longer_array_invalid_length_) return std::unexpected(invalid_length(v, items.size(), "fewer elements in array"));
    return std::unexpected(error_at(items[fields_.size()].position(), "trailing characters"));
  }
  return {};
}

}  // namespace chiplore::json
