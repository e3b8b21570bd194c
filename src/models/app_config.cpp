/*
 * Reads and writes the settings as JSON, in an object form and in an array form. Text is parsed
 * first, then shares one path with values already parsed: the kind of the value picks the object
 * or array reader, and both start from the defaults and fill fields through read_field. A field's
 * index in kKeys ties everything together, as it is the key's place, the array position and the
 * case in read_field. The two entry points differ only in the error they give for an array that is
 * too long.
 */
#include "models/app_config.hpp"

#include <array>

namespace chiplore::models {
namespace {

// Reordering these names changes the array form and must go together with read_field and both
// writers.
constexpr std::array<std::string_view, 8> kKeys{
    "heroName", "handHistoryDir", "tournamentSummaryDir", "watcherEnabled",
    "timezone", "dayBoundaryHour", "baseCurrency",        "buyInLevels",
};
constexpr std::size_t kRequiredInArray = 4;  // heroName to watcherEnabled

// Reads element or member `index` into its field.
Result<void> read_field(std::size_t index, const json::Value& v, AppConfig& c) {
  switch (index) {
    case 0: return json::read(v, c.hero_name);
    case 1: return json::read(v, c.hand_history_dir);
    case 2: return json::read(v, c.tournament_summary_dir);
    case 3: return json::read(v, c.watcher_enabled);
    case 4: return json::read(v, c.timezone);
    case 5: return json::read(v, c.day_boundary_hour);
    case 6: return json::read(v, c.base_currency);
    case 7: return json::read(v, c.buy_in_levels);
    default: return {};
  }
}

Result<AppConfig> read_object(const json::Value& v) {
  AppConfig c = default_app_config();
  // An absent folder has to read as none, whatever the defaults hold.
  c.hand_history_dir.reset();
  c.tournament_summary_dir.reset();
  std::array<bool, 8> seen{};
  for (const json::Member& member : v.members()) {
    const std::size_t index = app_config_field(member.key);
    // Unknown keys are skipped with their values unread, so repeating one is no error.
    if (index >= kKeys.size()) continue;
    if (seen[index]) {
      return fail(json::error_at(member.key_position, fmt::format("duplicate field `{}`", excerpt(member.key))));
    }
    seen[index] = true;
    if (auto ok = read_field(index, member.value, c); !ok) return fail(std::move(ok.error()));
  }
  // Checked after the members, so a duplicate or bad value is reported first. An empty object
  // reports heroName. The folders may be absent here, while the array form needs them to keep its
  // positions.
  for (std::size_t required : {std::size_t{0}, std::size_t{3}}) {
    if (!seen[required]) {
      return fail(json::error_at(v.position(), fmt::format("missing field `{}`", kKeys[required])));
    }
  }
  return c;
}

// Says how an array of more than eight elements is refused: at the ninth element for text, by its
// length for a parsed value.
enum class ExtraElements { TrailingCharacters, InvalidLength };

Result<AppConfig> read_array(const json::Value& v, ExtraElements extra) {
  const auto& items = v.items();
  // Elements are read in order, so a bad element is reported before a count
  // that is too short or too long.
  AppConfig c = default_app_config();
  // Elements past the eighth are never read. With five elements, timezone is set and the last
  // three fields keep their defaults.
  for (std::size_t i = 0; i < items.size() && i < kKeys.size(); ++i) {
    if (auto ok = read_field(i, items[i], c); !ok) return fail(std::move(ok.error()));
  }
  if (items.size() < kRequiredInArray) {
    return fail(json::detail::invalid_length(v, items.size(), "struct AppConfig with 8 elements"));
  }
  if (items.size() > kKeys.size()) {
    if (extra == ExtraElements::TrailingCharacters) {
      return fail(json::error_at(items[kKeys.size()].position(), "trailing characters"));
    }
    return fail(json::detail::invalid_length(v, items.size(), "fewer elements in array"));
  }
  return c;
}

Result<AppConfig> read_value(const json::Value& v, ExtraElements extra) {
  switch (v.kind()) {
    case json::Kind::object: return read_object(v);
    case json::Kind::array: return read_array(v, extra);
    default: return fail(json::invalid_type(v, "struct AppConfig"));
  }
}

void append_quoted(std::string& out, std::string_view text) { json::append_string(out, text); }

}  // namespace

AppConfig default_app_config() { return AppConfig{}; }

// Matches the exact spelling, letter case included; the table's size means not found.
std::size_t app_config_field(std::string_view key) noexcept {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == key) return i;
  }
  return kKeys.size();
}

Result<AppConfig> deserialize_app_config(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return fail(std::move(document.error()));
  return read_value(*document, ExtraElements::TrailingCharacters);
}

Result<AppConfig> deserialize_app_config_value(const json::Value& value) {
  return read_value(value, ExtraElements::InvalidLength);
}

Result<void> read_json(const json::Value& value, AppConfig& config) {
  auto read = deserialize_app_config_value(value);
  if (!read) return fail(std::move(read.error()));
  // Assigned only after the whole value was read, so a failure leaves the caller's config as it
  // was.
  config = std::move(*read);
  return {};
}

void write_app_config(json::Writer& w, const AppConfig& c) {
  w.object([&] {
    // day_boundary_hour is widened because std::uint8_t is a character type in practice, and the
    // hour must come out as a number.
    w.field(kKeys[0], c.hero_name)
        .field(kKeys[1], c.hand_history_dir)
        .field(kKeys[2], c.tournament_summary_dir)
        .field(kKeys[3], c.watcher_enabled)
        .field(kKeys[4], c.timezone)
        .field(kKeys[5], static_cast<std::uint64_t>(c.day_boundary_hour))
        .field(kKeys[6], c.base_currency)
        .field(kKeys[7], c.buy_in_levels);
  });
}

void write_json(json::Writer& writer, const AppConfig& config) { write_app_config(writer, config); }

std::string serialize_app_config(const AppConfig& config) { return json::to_text(config); }

std::string serialize_app_config_pretty(const AppConfig& c) {
  std::string out = "{\n";
  // One "  \"key\": value" line per field; `value` appends the value's text.
  auto entry = [&](std::size_t index, auto&& value) {
    out += "  ";
    append_quoted(out, kKeys[index]);
    out += ": ";
    value();
    out += index + 1 < kKeys.size() ? ",\n" : "\n";
  };
  // The returned lambda keeps a reference to the string, so pass fields of `c`, not temporaries.
  auto text = [&](const std::string& value) { return [&out, &value] { append_quoted(out, value); }; };
  auto optional_text = [&](const std::optional<std::string>& value) {
    return [&out, &value] {
      if (value) {
        append_quoted(out, *value);
      } else {
        out += "null";
      }
    };
  };
  entry(0, text(c.hero_name));
  entry(1, optional_text(c.hand_history_dir));
  entry(2, optional_text(c.tournament_summary_dir));
  entry(3, [&] { out += c.watcher_enabled ? "true" : "false"; });
  entry(4, text(c.timezone));
  entry(5, [&] { out += std::to_string(c.day_boundary_hour); });
  entry(6, text(c.base_currency));
  // An empty list stays on one line as []; otherwise each level gets its own line, indented by
  // four spaces.
  entry(7, [&] {
    if (c.buy_in_levels.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < c.buy_in_levels.size(); ++i) {
      out += "    ";
      json::append_number(out, c.buy_in_levels[i]);
      out += i + 1 < c.buy_in_levels.size() ? ",\n" : "\n";
    }
    out += "  ]";
  });
  // The text ends at the brace, without a final newline.
  out += "}";
  return out;
}

}  // namespace chiplore::models
