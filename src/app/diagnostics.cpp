/*
 * Builds a plain-text diagnostics report from the configuration, database counts, recent import
 * events, app logs and the end of the crash log. The four database reads come first, so a failure
 * there returns an error before any text is made. The loaded configuration then supplies the
 * strings that a Redactor searches for, and log lines, events, client context and the crash tail
 * pass through it. The folder and hero lines of the report take fixed placeholders instead. With
 * redaction off the Redactor holds no needles and returns text unchanged.
 */
#include "app/diagnostics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "app/identity.hpp"
#include "chiplore/utf8.hpp"
#include "chiplore/white_space.hpp"
#include "db/clock.hpp"
#include "db/config_store.hpp"
#include "db/diagnostics.hpp"
#include "db/import_log.hpp"

namespace chiplore::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeroPlaceholder = "[redacted player name]";
constexpr std::string_view kHandHistoryPath = "[redacted hand history path]";
constexpr std::string_view kSummaryPath = "[redacted tournament summary path]";
constexpr std::string_view kAppDataPath = "[redacted local app data path]";
constexpr std::string_view kDatabasePath = "[redacted local database path]";
constexpr std::string_view kHomePath = "[redacted home path]";

void push_line(std::string& report, std::string_view text) {
  report += text;
  report += '\n';
}

// Chosen by the preprocessor, so it names the system the program was built for, as platform_arch()
// does for the processor: a 32-bit build reports x86 on a 64-bit machine too.
constexpr std::string_view platform_os() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

constexpr std::string_view platform_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// Matches are taken left to right without overlap, and inserted text is not searched again. `from`
// must not be empty: an empty match would leave `start` in place and the loop would not end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// A character that would make a longer file name of the one before it.
bool continues_name(char c) {
  // The cast matters because isalnum is undefined for negative char values. Bytes from 0x80 up
  // belong to multi-byte UTF-8 characters and count as part of a name, so /home/jo is not found
  // inside /home/joé.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string display_or_not_set(const std::optional<std::string>& value, bool redacted, std::string_view placeholder) {
  // Tested before redaction, so even a redacted report tells a folder that is not set from one
  // that is hidden.
  if (!value || unicode::is_blank(*value)) return "<not set>";
  if (redacted) return std::string(placeholder);
  return *value;
}

Redactor::Redactor(const models::AppConfig& config, const fs::path& data_dir, const fs::path& db_path,
                   const std::optional<std::string>& home, bool redacted) {
  if (!redacted) return;
  auto add_folder = [&](const std::optional<std::string>& folder, std::string_view placeholder) {
    if (!folder || unicode::is_blank(*folder)) return;
    add(*folder, placeholder);
    // A folder written with backslashes is searched for in both forms: C:\Hands adds a second
    // needle, C:/Hands.
    std::string forward = *folder;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    if (forward != *folder) add(std::move(forward), placeholder);
  };
  add_folder(config.hand_history_dir, kHandHistoryPath);
  add_folder(config.tournament_summary_dir, kSummaryPath);
  add(db::path_text(data_dir), kAppDataPath);
  add(db::path_text(db_path), kDatabasePath);
  // The only needle that must match as a whole path prefix; a bare substring match on /home/al
  // would also hit /home/alice.
  if (home) add(*home, kHomePath, true);
  // add() refuses only an empty needle, so a name of spaces is stopped here; it would otherwise
  // replace spaces throughout the text.
  if (!unicode::is_blank(config.hero_name)) add(config.hero_name, kHeroPlaceholder);
}

void Redactor::add(std::string needle, std::string_view placeholder, bool whole_component) {
  if (needle.empty()) return;
  needles_.push_back({std::move(needle), placeholder, whole_component});
}

bool Redactor::matches_at(const Needle& needle, std::string_view text, std::size_t at) {
  if (!needle.whole_component) return true;
  // A whole path prefix: where a path starts, up to a "/" or the path's end.
  if (at > 0 && (continues_name(text[at - 1]) || text[at - 1] == '/')) return false;
  // For /home/al, the texts "/home/al", "/home/al/x" and "(/home/al)" match, while "/home/al-2"
  // does not, as "-" continues the name.
  const std::size_t end = at + needle.text.size();
  return end == text.size() || !continues_name(text[end]);
}

std::string Redactor::apply(std::string_view text) const {
  if (needles_.empty()) return std::string(text);
  // Every occurrence of every needle in the original text, overlapping ones
  // included, so a placeholder is never looked into and no part of a match
  // survives another that overlaps it.
  struct Match {
    std::size_t start, end;
    std::string_view placeholder;
  };
  std::vector<Match> found;
  for (const Needle& needle : needles_) {
    // The search resumes one byte on, not after the match, so overlapping hits of the same needle
    // are found: "aa" in "aaa" matches at 0 and 1, and together they cover all three bytes.
    for (std::size_t at = text.find(needle.text); at != std::string_view::npos; at = text.find(needle.text, at + 1)) {
      if (matches_at(needle, text, at)) found.push_back({at, at + needle.text.size(), needle.placeholder});
    }
  }
  // At each place the longest first; among equal ones the earlier rule.
  std::stable_sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  // With needles /d/app and /d/app/x.db, the text "open /d/app/x.db!" gives matches 5 to 16 and 5
  // to 11. The longer sorts first and sets end to 16, the shorter lies inside it and is skipped,
  // and the result is "open ", the database placeholder and "!".
  for (std::size_t i = 0; i < found.size();) {
    // A run of overlapping matches becomes the placeholders of those that
    // reach further, in order; one inside another adds nothing.
    std::size_t end = found[i].end;
    out.append(text.substr(copied, found[i].start - copied));
    out += found[i].placeholder;
    std::string_view last = found[i].placeholder;
    // The comparison is strict, so a match that starts exactly where the run ends begins a new run
    // and gets its own placeholder.
    for (++i; i < found.size() && found[i].start < end; ++i) {
      if (found[i].end <= end) continue;
      // Overlapping matches with the same placeholder show it once, though the run still grows to
      // the later end.
      if (found[i].placeholder != last) out += found[i].placeholder;
      last = found[i].placeholder;
      end = found[i].end;
    }
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  // Trailing slashes have to go, because matches_at() looks at the character after the needle:
  // "/home/al/" before "docs" would be followed by "d" and be rejected as a longer name.
  std::string text = home;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // A home of "/" is refused since it names no user's folder and would match the start of other
  // absolute paths.
  if (text.empty() || text == "/" || !fs::path(text).is_absolute()) return std::nullopt;
  return text;
}

Result<std::string> crash_log_tail(const fs::path& crash_log) {
  std::error_code ec;
  // A missing file, or one whose status cannot be read, gives an empty tail and not an error, so a
  // program that never crashed still gets its report.
  if (!fs::is_regular_file(crash_log, ec)) return std::string();
  // The error names the file only: the text goes into a report that hides
  // local folders, and its reason is the system's for this very call.
  const std::string name = db::path_text(crash_log.filename());
  const int fd = ::open(crash_log.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("failed to open the crash log {}: {}", name, std::strerror(errno));
  // Only the end is read: the log is never truncated and may have grown
  // large. A file that cannot seek from its end (shorter than the window,
  // or one whose size the system does not know) is read from its start,
  // keeping the end of what it gives. One byte more than the window tells
  // whether the window begins a line.
  constexpr std::size_t kRead = kCrashTailBytes + 1;
  if (::lseek(fd, -static_cast<off_t>(kRead), SEEK_END) < 0) (void)::lseek(fd, 0, SEEK_SET);
  std::string content;
  char buffer[kRead];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
      // Keeps memory bounded for a file read from its start. Trimming waits until four windows
      // have gathered, so the kept bytes are not moved on every read, and it leaves kRead bytes so
      // that the one before the window survives.
      if (content.size() > 4 * kRead) content.erase(0, content.size() - kRead);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first, as close() may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail("failed to read the crash log {}: {}", name, std::strerror(error));
    }
  }
  ::close(fd);
  std::string_view tail(content);
  if (tail.size() > kCrashTailBytes) {
    // A line cut by the window could show the end of what redaction would
    // have hidden whole (the end of the player's name): it is left out, the
    // line feed that ends it kept, as every report begins with one.
    const bool begins_line = tail[tail.size() - kCrashTailBytes - 1] == '\n';
    tail = tail.substr(tail.size() - kCrashTailBytes);
    if (!begins_line) {
      const std::size_t line_end = tail.find('\n');
      // No line feed means the whole window lies inside one long line, so nothing of it is kept.
      tail = line_end == std::string_view::npos ? std::string_view() : tail.substr(line_end);
    }
  }
  return utf8::to_valid(tail);
}

Result<std::string> diagnostics_bundle(const db::Database& db, const fs::path& data_dir,
                                       const std::optional<std::string>& client_context, bool redacted) {
  return diagnostics_bundle(db, data_dir, client_context, redacted, db::now_rfc3339());
}

Result<std::string> diagnostics_bundle(const db::Database& db, const fs::path& data_dir,
                                       const std::optional<std::string>& client_context, bool redacted,
                                       std::string_view generated_at) {
  // Without the configuration the hero name and folders to hide are unknown, so a failed load ends
  // the report; it does not continue with fewer needles.
  auto config = db::load_config(db);
  if (!config) return std::unexpected(std::move(config.error()));
  auto stats = db::diagnostics_counts(db);
  if (!stats) return std::unexpected(std::move(stats.error()));
  auto events = db::list_import_events(db, 25);
  if (!events) return std::unexpected(std::move(events.error()));
  auto logs = db::list_app_logs(db, 50);
  if (!logs) return std::unexpected(std::move(logs.error()));

  const Redactor redactor(*config, data_dir, db.path(), home_folder(), redacted);
  const std::string title = "Chiplore Diagnostics";
  std::string r;
  push_line(r, title);
  push_line(r, std::string(title.size(), '='));
  push_line(r, fmt::format("Generated: {}", generated_at));
  push_line(r, fmt::format("App: {} {}", kProductName, kVersion));
  push_line(r, fmt::format("Redaction: {}", redacted ? "enabled" : "disabled"));
  push_line(r, fmt::format("Platform: {} {}", platform_os(), platform_arch()));
  push_line(r, fmt::format("App data dir: {}", redacted ? std::string(kAppDataPath) : db::path_text(data_dir)));
  push_line(r, fmt::format("Database: {}", redacted ? std::string(kDatabasePath) : db::path_text(db.path())));
  push_line(r, fmt::format("Database bytes: {}", stats->bytes));
  push_line(r, fmt::format("Schema user_version: {}", stats->user_version));
  push_line(r, fmt::format("Counts: tournaments={}, hands={}, import_events={}, app_logs={}", stats->tournaments,
                           stats->hands, stats->import_events, stats->app_logs));
  push_line(r, "");
  push_line(r, "Configuration");
  // The underline's length is the heading's length, written by hand here and in the sections
  // below; change both together.
  push_line(r, std::string(13, '-'));
  // A blank name is printed as it is, so the report shows that none is set.
  const bool hide_hero = redacted && !unicode::is_blank(config->hero_name);
  push_line(r, fmt::format("Hero name: {}", hide_hero ? std::string(kHeroPlaceholder) : config->hero_name));
  push_line(r, fmt::format("Hand history dir: {}", display_or_not_set(config->hand_history_dir, redacted,
                                                                       "[redacted hand history directory]")));
  push_line(r, fmt::format("Tournament summary dir: {}",
                           display_or_not_set(config->tournament_summary_dir, redacted,
                                              "[redacted tournament summary directory]")));
  push_line(r, fmt::format("Watcher enabled: {}", config->watcher_enabled ? "true" : "false"));
  push_line(r, fmt::format("Timezone/day boundary: {} / {}", config->timezone, config->day_boundary_hour));
  push_line(r, fmt::format("Base currency: {}", config->base_currency));

  if (client_context) {
    push_line(r, "");
    push_line(r, "Client Context");
    push_line(r, std::string(14, '-'));
    push_line(r, redactor.apply(*client_context));
  }

  push_line(r, "");
  push_line(r, "Recent App Logs");
  push_line(r, std::string(15, '-'));
  if (logs->empty()) push_line(r, "<none>");
  for (const auto& entry : *logs) {
    // The line is formatted before it is redacted, so a needle is found in any of its fields.
    push_line(r, redactor.apply(
                     fmt::format("[{}] {} {}: {}", entry.at, entry.level, entry.source, entry.message)));
    if (entry.details) {
      push_line(r, "  details: " + redactor.apply(replace_all(*entry.details, "\n", "\\n")));
    }
  }

  push_line(r, "");
  push_line(r, "Recent Import Events");
  push_line(r, std::string(20, '-'));
  if (events->empty()) push_line(r, "<none>");
  for (const auto& event : *events) {
    push_line(r, redactor.apply(fmt::format("[{}] {} {} {}: {}", event.at, event.status, event.kind, event.path,
                                            event.message)));
  }

  push_line(r, "");
  push_line(r, "Crash Log Tail");
  push_line(r, std::string(14, '-'));
  auto tail = crash_log_tail(data_dir / kCrashLogName);
  // An existing crash log that cannot be opened or read fails the whole report, and the text built
  // so far is discarded.
  if (!tail) return std::unexpected(std::move(tail.error()));
  std::string shown = redactor.apply(*tail);
  push_line(r, unicode::is_blank(shown) ? std::string("<none>") : shown);
  return r;
}

}  // namespace chiplore::app
