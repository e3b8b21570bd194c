/*
 * Turns the configured folders and the chosen date range into a sorted list of files to import,
 * with an estimate of the time it takes. plan_import checks the configuration, works out one date
 * window, and scans the hand history folder and then the summary folder with it; both scans add to
 * the same plan. A file's day comes from its name, or else from its modification time. A bad
 * configuration fails the plan, while a file that cannot be inspected just adds a warning.
 */
#include "ingest/plan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "chiplore/white_space.hpp"
#include "ingest/walk.hpp"
#include "platform/entry_probe.hpp"

namespace chiplore::ingest {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::sys_days;

// The ranges with a fixed number of days back from today.
struct FixedRange {
  std::string_view word;
  std::int64_t days;
};
constexpr FixedRange kFixedRanges[] = {{"30d", 30}, {"90d", 90}, {"1y", 365}};

bool is_blank_folder(const std::optional<std::string>& dir) { return !dir || unicode::is_blank(*dir); }

// The system sees a path only up to a NUL character: one that holds a NUL
// names no entry of its own, never the one named by its first part. A
// folder on a share that stopped answering is not waited for: the page
// asks for estimates on the main thread, which must stay free.
platform::EntryState entry_state(const std::string& path) {
  if (path.find('\0') != std::string::npos) return platform::EntryState::Missing;
  return platform::probe_entry(path, std::chrono::seconds(2));
}

Result<void> check_folder(const std::string& what, const std::string& path) {
  switch (entry_state(path)) {
    case platform::EntryState::Exists:
      return {};
    case platform::EntryState::Missing:
      return fail("{} directory does not exist: {}", what, excerpt(path));
    case platform::EntryState::NotAnswering:
      return fail("{} directory does not answer (a share that is not reachable?): {}", what, excerpt(path));
  }
  return {};
}

// Takes exactly the form YYYY-MM-DD, with digits read from offsets 0, 5 and 8. A date of the right
// form that is not in the calendar, such as 2024-02-30, is turned down by ok().
std::optional<sys_days> parse_iso_date(const std::optional<std::string>& text) {
  if (!text || text->size() != 10 || (*text)[4] != '-' || (*text)[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      const char c = (*text)[i];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day ymd{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                        std::chrono::day{static_cast<unsigned>(parts[2])}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

// The code points of a UTF-8 name (the name is valid UTF-8 after path_text).
std::u32string code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length. For C3 A9, C3 shifted right by 5 is 6, so n is 2; its low
    // five bits give 3, and 3 x 64 + 41 = 233, which is U+00E9.
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1fu) : n == 3 ? (b & 0x0fu) : (b & 0x07u);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3fu);
    out.push_back(c);
    i += n;
  }
  return out;
}

bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Two digits, or "+" and one digit.
std::optional<unsigned> two_place(char32_t a, char32_t b) {
  if (!ascii_digit(b)) return std::nullopt;
  if (ascii_digit(a)) return static_cast<unsigned>((a - U'0') * 10 + (b - U'0'));
  if (a == U'+') return static_cast<unsigned>(b - U'0');
  return std::nullopt;
}

}  // namespace

sys_days today_utc() { return std::chrono::floor<days>(std::chrono::system_clock::now()); }

// The first problem found is the one reported. Each folder is tested for blank before it is
// dereferenced, and plan_import relies on this when it uses both folders unchecked.
Result<void> validate_import_config(const models::AppConfig& config) {
  if (unicode::trim(config.hero_name).empty()) return fail("enter your PokerStars player name before processing files");
  if (is_blank_folder(config.hand_history_dir)) return fail("choose a hand history directory");
  if (auto checked = check_folder("hand history", *config.hand_history_dir); !checked) return checked;
  if (is_blank_folder(config.tournament_summary_dir)) return fail("choose a tournament summary directory");
  if (auto checked = check_folder("tournament summary", *config.tournament_summary_dir); !checked) return checked;
  return {};
}

// Both ends belong to the window: 30 days before 2024-03-31 gives 2024-03-01 to 2024-03-31.
DateWindow days_before(sys_days date, std::int64_t count) {
  // Far beyond any calendar: clamp, so a huge day count means "everything".
  constexpr std::int64_t kMaxDays = 3'000'000;
  return {date - days{std::min(count, kMaxDays)}, date};
}

// No window means no limit by date. A range word that is not known falls through to options.days,
// and without a positive count there everything is taken.
std::optional<DateWindow> import_window(const models::ImportOptions& options, sys_days today) {
  if (options.range == "all") return std::nullopt;
  for (const auto& fixed : kFixedRanges) {
    if (options.range == fixed.word) return days_before(today, fixed.days);
  }
  if (options.range == "custom") {
    // A start that is missing or cannot be parsed becomes 1970-01-01, and such an end becomes
    // today, so either side may be left open. Dates given in reverse are swapped below.
    DateWindow w{parse_iso_date(options.start_date).value_or(sys_days{}),
                 parse_iso_date(options.end_date).value_or(today)};
    if (w.start > w.end) std::swap(w.start, w.end);
    return w;
  }
  if (options.days && *options.days > 0) return days_before(today, *options.days);
  return std::nullopt;
}

// Looks for "20" followed by six places for year, month and day. If those places cannot be read as
// numbers the search ends without a date, but numbers that form no calendar date let it go on: in
// "2020240315" the first try gives month 24, and the try two places later gives 2024-03-15.
std::optional<sys_days> date_from_file_name(std::string_view name) {
  const std::u32string c = code_points(name);
  for (std::size_t i = 0; i + 8 <= c.size(); ++i) {
    if (c[i] != U'2' || c[i + 1] != U'0') continue;
    if (!ascii_digit(c[i + 2]) || !ascii_digit(c[i + 3])) return std::nullopt;
    const auto month = two_place(c[i + 4], c[i + 5]);
    const auto day = two_place(c[i + 6], c[i + 7]);
    if (!month || !day) return std::nullopt;
    const int year = 2000 + static_cast<int>((c[i + 2] - U'0') * 10 + (c[i + 3] - U'0'));
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{*month}, std::chrono::day{*day}};
    if (ymd.ok()) return sys_days{ymd};
  }
  return std::nullopt;
}

// For 10 files of 5,000,000 bytes together, whole is 2 and 500,000 bytes remain; (787,500 +
// 500,000 + 2,249,999) / 2,250,000 is 1, so the answer is 3 seconds.
std::uint32_t estimate_seconds(std::uint64_t files, std::uint64_t bytes) {
  if (files == 0) return 0;
  // Exact: ceil((files x 78,750 + bytes) / 2,250,000), since 0.035 s = 78,750 / 2,250,000;
  // split so that nothing overflows.
  const std::uint64_t whole = bytes / 2'250'000u;
  const std::uint64_t rest = (files * 78'750u + bytes % 2'250'000u + 2'249'999u) / 2'250'000u;
  const std::uint64_t seconds = whole + rest;
  // A result too large for 32 bits stays at the maximum instead of wrapping round.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(seconds, 1, std::numeric_limits<std::uint32_t>::max()));
}

void scan_import_directory(const fs::path& folder, ImportFileKind kind, const std::optional<DateWindow>& window,
                           std::vector<PlannedFile>& files, models::ImportEstimate& estimate) {
  struct stat folder_st {};
  if (::stat(folder.c_str(), &folder_st) != 0) {
    estimate.warnings.push_back(path_text(folder) + " does not exist");
    return;
  }
  for_each_txt_file(folder, [&](const fs::path& path) {
    ++estimate.files_seen;
    struct stat st {};
    // A file may vanish between the walk and this call. It then counts as seen, but not as
    // eligible or as skipped by date.
    if (::stat(path.c_str(), &st) != 0) {
      estimate.warnings.push_back("could not inspect " + path_text(path));
      return;
    }
    bool in_window = true;
    if (window) {
      std::optional<sys_days> date = date_from_file_name(path_text(path.filename()));
      // The name goes first because copying a file can change its modification time. A time before
      // 1970 is not used, and a file left without a date is kept.
      if (!date && st.st_mtim.tv_sec >= 0) {
        date = std::chrono::floor<days>(std::chrono::sys_seconds{std::chrono::seconds{st.st_mtim.tv_sec}});
      }
      in_window = !date || (window->start <= *date && *date <= window->end);
    }
    if (!in_window) {
      ++estimate.skipped_by_date;
      return;
    }
    estimate.total_bytes += static_cast<std::uint64_t>(st.st_size);
    ++(kind == ImportFileKind::HandHistory ? estimate.hand_history_files : estimate.tournament_summary_files);
    files.push_back({path, kind});
  });
}

Result<ImportPlan> plan_import(const models::AppConfig& config, const models::ImportOptions& options,
                               sys_days today) {
  if (auto valid = validate_import_config(config); !valid) return std::unexpected(std::move(valid.error()));
  ImportPlan plan;
  // Worked out once, so both folders are measured against the same days.
  const auto window = import_window(options, today);
  scan_import_directory(*config.hand_history_dir, ImportFileKind::HandHistory, window, plan.files, plan.estimate);
  scan_import_directory(*config.tournament_summary_dir, ImportFileKind::TournamentSummary, window, plan.files,
                        plan.estimate);
  // This is the order in which the files are imported. When both settings name the same folder,
  // each path is listed twice, and the stable sort keeps its hand history entry before its summary
  // entry.
  std::stable_sort(plan.files.begin(), plan.files.end(),
                   [](const PlannedFile& a, const PlannedFile& b) { return a.path.compare(b.path) < 0; });
  plan.estimate.eligible_files = static_cast<std::uint32_t>(plan.files.size());
  plan.estimate.estimated_seconds = estimate_seconds(plan.files.size(), plan.estimate.total_bytes);
  return plan;
}

Result<ImportPlan> plan_import(const models::AppConfig& config, const models::ImportOptions& options) {
  return plan_import(config, options, today_utc());
}

}  // namespace chiplore::ingest
