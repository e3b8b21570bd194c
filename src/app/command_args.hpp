// The arguments of a command, read from the call's JSON object by kind.
//
//   kind              accepted JSON                      absent   null
//   text              a string                           refused  refused
//   integer           an integer in the signed 64-bit range (no fraction)
//                                                        refused  refused
//   optional text     a string                           none     none
//   optional integer  as integer                         none     none
//   optional boolean  true or false                      none     none
//   record            an object (or array) read by the record's reader
//                                                        refused  refused
//
// A refusal reads "invalid args `key` for command `name`: " and the reason:
// "command name missing required key key", or the JSON reader's message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "chiplore/error.hpp"
#include "chiplore/json_value.hpp"
#include "models/app_config.hpp"
#include "models/import_records.hpp"

namespace chiplore::app {

enum class ArgKind { text, integer, optional_text, optional_integer, optional_boolean, config, options, adjustment };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

using ArgValue = std::variant<std::string, std::int64_t, std::optional<std::string>, std::optional<std::int64_t>,
                              std::optional<bool>, models::AppConfig, models::ImportOptions,
                              models::TournamentAdjustment>;

// The values of one call, in the order of the command's argument list.
class Args {
 public:
  explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}

  const std::string& text(std::size_t i) const { return std::get<std::string>(values_[i]); }
  std::int64_t integer(std::size_t i) const { return std::get<std::int64_t>(values_[i]); }
  const std::optional<std::string>& optional_text(std::size_t i) const {
    return std::get<std::optional<std::string>>(values_[i]);
  }
  std::optional<std::int64_t> optional_integer(std::size_t i) const {
    return std::get<std::optional<std::int64_t>>(values_[i]);
  }
  std::optional<bool> optional_boolean(std::size_t i) const { return std::get<std::optional<bool>>(values_[i]); }
  const models::AppConfig& config(std::size_t i) const { return std::get<models::AppConfig>(values_[i]); }
  const models::ImportOptions& options(std::size_t i) const { return std::get<models::ImportOptions>(values_[i]); }
  const models::TournamentAdjustment& adjustment(std::size_t i) const {
    return std::get<models::TournamentAdjustment>(values_[i]);
  }

 private:
  std::vector<ArgValue> values_;
};

// Reads the declared arguments in order from the call's JSON text; the
// first one that cannot be read ends it with its refusal. Keys not declared
// are ignored; an empty text counts as an empty object.
Result<Args> read_args(std::string_view command, std::span<const ArgSpec> specs, std::string_view args_json);

// The reader's message without the place in the text it came from: the
// arguments are values of the call, not lines of a document.
std::string reader_reason(const Error& error);

}  // namespace chiplore::app
