// The diagnostics text a user pastes into a support request: the program,
// the database's figures, the configuration, the newest log entries and
// import events, and the end of the crash log. With redaction (the
// default) the player name and the local folders become placeholders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "models/app_config.hpp"

namespace chiplore::app {

inline constexpr std::size_t kCrashTailBytes = 16'384;

Result<std::string> diagnostics_bundle(const db::Database& db, const std::filesystem::path& data_dir,
                                       const std::optional<std::string>& client_context, bool redacted);
// The same with the "Generated:" time given.
Result<std::string> diagnostics_bundle(const db::Database& db, const std::filesystem::path& data_dir,
                                       const std::optional<std::string>& client_context, bool redacted,
                                       std::string_view generated_at);

// "<not set>" for an absent or blank value; else the placeholder when
// redacted, else the value as stored.
std::string display_or_not_set(const std::optional<std::string>& value, bool redacted, std::string_view placeholder);

// Replaces what would identify the user in free text: every known folder
// (each configured folder as stored and with forward slashes, the data
// folder, the database file, the home folder), then the player name. Every
// occurrence is found in the original text, so no placeholder is touched
// again; at each place the longest goes first, so a folder whose path holds
// the name is replaced whole, and matches that overlap (a folder "/data/HH"
// and the name "HHero" in "/data/HHero") each leave their placeholder, so
// no part of either shows. The home folder only counts as a whole path
// prefix: where a path starts, and up to a "/" or the path's end
// ("/home/ace", not "/home/acer" nor "/mnt/home/ace").
class Redactor {
 public:
  // `home`: the user's home folder, if known. Nothing is replaced when `redacted` is off.
  Redactor(const models::AppConfig& config, const std::filesystem::path& data_dir,
           const std::filesystem::path& db_path, const std::optional<std::string>& home, bool redacted);

  std::string apply(std::string_view text) const;

 private:
  struct Needle {
    std::string text;
    std::string_view placeholder;
    bool whole_component;  // only where no other name character follows
  };
  void add(std::string needle, std::string_view placeholder, bool whole_component = false);
  static bool matches_at(const Needle& needle, std::string_view text, std::size_t at);

  std::vector<Needle> needles_;
};

// $HOME when it names a folder other than the root.
std::optional<std::string> home_folder();

// The last `kCrashTailBytes` of the file as valid UTF-8, less the part of a
// line that begins before them (from the line feed that ends it on); empty
// when it is no regular file. Fails when an existing file cannot be read.
Result<std::string> crash_log_tail(const std::filesystem::path& crash_log);

}  // namespace chiplore::app
