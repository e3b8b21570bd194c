#include "ingest/hand_blocks.hpp"

#include <chrono>
#include <cstdint>

#include <date/tz.h>
#include <fmt/format.h>

#include "ingest/text.hpp"

namespace chiplore::ingest {
namespace {

constexpr std::string_view kHandStart = "PokerStars Hand #";

}  // namespace

std::vector<std::string_view> split_hand_blocks(std::string& text) {
  // Without the carriage returns of CRLF line ends, joining the lines with
  // line feeds gives the text back, so each block is a piece of it.
  if (text.find("\r\n") != std::string::npos) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      text[out++] = text[i];
    }
    text.resize(out);
  }
  const std::string_view all = text;
  std::vector<std::string_view> blocks;
  std::size_t start = 0;
  bool gathered_has_text = false;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(pos, end - pos);
    if (line.starts_with(kHandStart) && gathered_has_text) {
      blocks.push_back(trim_end(all.substr(start, pos - start)));
      start = pos;
      gathered_has_text = false;
    }
    if (!gathered_has_text && !is_blank(line)) gathered_has_text = true;
    pos = end < all.size() ? end + 1 : end;
  }
  const std::string_view last = all.substr(start);
  if (trim_start(last).starts_with(kHandStart)) blocks.push_back(trim_end(last));
  return blocks;
}

std::string block_currency(std::string_view block) {
  std::string_view first = block.substr(0, block.find('\n'));
  if (!first.empty() && first.back() == '\r' && first.size() < block.size()) first.remove_suffix(1);
  auto has = [&](std::string_view needle) { return first.find(needle) != std::string_view::npos; };
  if (has(" EUR ") || has("\u20ac")) return "EUR";
  if (has(" GBP ") || has("\u00a3")) return "GBP";
  if (has(" CAD ")) return "CAD";
  return "USD";
}

std::string hand_source_hash(std::string_view block) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : block) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", h);
}

std::optional<std::string> eastern_to_utc_text(std::string_view s) {
  // "%Y/%m/%d %H:%M:%S", the whole text.
  std::size_t i = 0;
  auto number = [&](std::size_t max_digits, int& out) {
    const std::size_t start = i;
    out = 0;
    while (i < s.size() && i - start < max_digits && s[i] >= '0' && s[i] <= '9') out = out * 10 + (s[i++] - '0');
    return i > start;
  };
  auto literal = [&](char c) { return i < s.size() && s[i] == c ? (++i, true) : false; };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (!number(4, y) || !literal('/') || !number(2, mo) || !literal('/') || !number(2, d)) return std::nullopt;
  if (i >= s.size() || s[i] != ' ') return std::nullopt;
  while (i < s.size() && s[i] == ' ') ++i;
  if (!number(2, h) || !literal(':') || !number(2, mi) || !literal(':') || !number(2, se) || i != s.size())
    return std::nullopt;
  const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                                 date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  const auto local = date::local_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi} +
                     std::chrono::seconds{se};
  // Most hands fall well inside one offset period of the zone; the last
  // period found answers them without asking the zone table again.
  struct Period {
    date::sys_seconds begin, end;
    std::chrono::seconds offset{0};
    bool known = false;
  };
  thread_local Period period;
  const auto naive = date::sys_seconds{local.time_since_epoch()};
  std::optional<date::sys_seconds> utc;
  // Three hours from either end of the period is beyond any clock change of
  // the zone, so the wall-clock time occurs exactly once.
  constexpr std::chrono::hours kMargin{3};
  if (period.known && naive - period.offset >= period.begin + kMargin && naive - period.offset < period.end - kMargin) {
    utc = naive - period.offset;
  } else {
    static const date::time_zone* const eastern = date::locate_zone("America/New_York");
    const date::local_info info = eastern->get_info(local);
    if (info.result != date::local_info::unique) return std::nullopt;
    period = {info.first.begin, info.first.end, info.first.offset, true};
    utc = naive - info.first.offset;
  }
  const auto day = std::chrono::floor<std::chrono::days>(*utc);
  const std::chrono::year_month_day date_part{std::chrono::sys_days{day.time_since_epoch()}};
  const std::chrono::hh_mm_ss time_part{*utc - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", static_cast<int>(date_part.year()),
                     static_cast<unsigned>(date_part.month()), static_cast<unsigned>(date_part.day()),
                     time_part.hours().count(), time_part.minutes().count(), time_part.seconds().count());
}

std::optional<std::string> played_at_from_text(const std::optional<std::string>& date_time_text) {
  if (!date_time_text) return std::nullopt;
  const std::string_view text = *date_time_text;
  const auto open = text.find('[');
  const auto close = open == std::string_view::npos ? open : text.find(" ET]", open + 1);
  if (close != std::string_view::npos) {
    const std::string_view piece = text.substr(open + 1, close - open - 1);
    return eastern_to_utc_text(piece);
  }
  // The first 19 bytes, unless they cut a character.
  if (text.size() == 19 || (text.size() > 19 && (static_cast<unsigned char>(text[19]) & 0xc0) != 0x80)) {
    if (auto utc = eastern_to_utc_text(text.substr(0, 19))) return utc;
  }
  // Old histories write a one-digit hour ("2006/11/03 9:33:53 ET"): the
  // date and the time as far as the next space.
  const auto date_end = text.find(' ');
  if (date_end == std::string_view::npos) return std::nullopt;
  const auto time_start = text.find_first_not_of(' ', date_end);
  if (time_start == std::string_view::npos) return std::nullopt;
  return eastern_to_utc_text(text.substr(0, text.find(' ', time_start)));
}

}  // namespace chiplore::ingest
