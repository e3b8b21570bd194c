/*
 * Turns the JSON text of a call into typed values, in the order the command declares them.
 * read_args parses the text once, looks up each declared key, and either converts the member
 * through read_value or takes the empty value from absent_value; the first failure ends the call
 * with a message built by refusal. Positions matter, because a body fetches an argument by its
 * place in the list.
 */
#include "app/command_args.hpp"

#include <cctype>

#include "chiplore/json_reader.hpp"

namespace chiplore::app {
namespace {

Error refusal(std::string_view command, std::string_view key, std::string_view reason) {
  return Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

// T must be exactly the type the matching Args accessor asks for: std::get throws on another
// alternative, so a mismatch would show up in the command's body, not here.
template <class T>
Result<ArgValue> read_as(const json::Value& value) {
  T out{};
  if (auto ok = json::read(value, out); !ok) return std::unexpected(std::move(ok.error()));
  return ArgValue{std::move(out)};
}

Result<ArgValue> read_value(ArgKind kind, const json::Value& value) {
  switch (kind) {
    case ArgKind::text: return read_as<std::string>(value);
    case ArgKind::integer: return read_as<std::int64_t>(value);
    case ArgKind::optional_text: return read_as<std::optional<std::string>>(value);
    case ArgKind::optional_integer: return read_as<std::optional<std::int64_t>>(value);
    case ArgKind::optional_boolean: return read_as<std::optional<bool>>(value);
    case ArgKind::config: {
      auto config = models::deserialize_app_config_value(value);
      if (!config) return std::unexpected(std::move(config.error()));
      return ArgValue{std::move(*config)};
    }
    case ArgKind::options: return read_as<models::ImportOptions>(value);
    case ArgKind::adjustment: return read_as<models::TournamentAdjustment>(value);
  }
  return std::unexpected(Error("unknown argument kind"));
}

// The value an absent key (or, for the optional kinds, null) stands for.
std::optional<ArgValue> absent_value(ArgKind kind) {
  switch (kind) {
    case ArgKind::optional_text: return ArgValue{std::optional<std::string>{}};
    case ArgKind::optional_integer: return ArgValue{std::optional<std::int64_t>{}};
    case ArgKind::optional_boolean: return ArgValue{std::optional<bool>{}};
    default: return std::nullopt;
  }
}

bool blank(std::string_view text) {
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string reader_reason(const Error& error) {
  std::string text = error.message();
  // " at line N column M" at the very end.
  const std::size_t at = text.rfind(" at line ");
  if (at == std::string::npos) return text;
  std::string_view tail = std::string_view(text).substr(at + 9);
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < tail.size() && std::isdigit(static_cast<unsigned char>(tail[i]))) ++i;
    return i > start;
  };
  if (!digits() || tail.substr(i, 8) != " column ") return text;
  i += 8;
  if (!digits() || i != tail.size()) return text;
  text.resize(at);
  return text;
}

Result<Args> read_args(std::string_view command, std::span<const ArgSpec> specs, std::string_view args_json) {
  std::vector<ArgValue> values;
  values.reserve(specs.size());
  // Without declared arguments the text is not even parsed, so malformed JSON passes here. This
  // also keeps specs.front() below valid.
  if (specs.empty()) return Args(std::move(values));

  json::Value document;
  if (!blank(args_json)) {
    auto parsed = json::parse(args_json);
    // No key has been looked up yet, so a syntax error is reported under the first declared one.
    if (!parsed) return std::unexpected(refusal(command, specs.front().key, reader_reason(parsed.error())));
    document = std::move(*parsed);
  }
  for (const ArgSpec& spec : specs) {
    // Only an object carries named arguments; anything else has none.
    const json::Value* value = document.kind() == json::Kind::object ? document.find(spec.key) : nullptr;
    if (value == nullptr) {
      if (auto absent = absent_value(spec.kind)) {
        values.push_back(std::move(*absent));
        continue;
      }
      return std::unexpected(refusal(command, spec.key,
                                     fmt::format("command {} missing required key {}", command, spec.key)));
    }
    // A null that is present comes this way, not through absent_value, so the reader of the kind
    // decides on it.
    auto read = read_value(spec.kind, *value);
    if (!read) return std::unexpected(refusal(command, spec.key, reader_reason(read.error())));
    values.push_back(std::move(*read));
  }
  return Args(std::move(values));
}

}  // namespace chiplore::app
