#include "models/dashboard.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <system_error>
#include <thread>
#include <utility>

#include "chiplore/large_buffers.hpp"

namespace chiplore::models {
namespace {

// The size of the last answer, a hint for the next one.
std::atomic<std::size_t> last_answer_chars{0};

template <std::size_t N>
char* put(char* out, const char (&text)[N]) noexcept {
  return std::copy_n(text, N - 1, out);
}

constexpr std::size_t kSessionFrame = sizeof(R"(,{"date":,"tournaments":,"buyIns":,"cashes":,"bounties":,"profit":})");

std::size_t max_session_day_chars(const SessionDay& day) noexcept {
  return kSessionFrame + json::max_string_chars(day.date.size()) + 20 + 4 * json::kMaxNumberChars;
}

char* write_session_day_text(char* out, const SessionDay& day) {
  out = put(out, R"({"date":)");
  out = json::write_string(out, day.date);
  out = put(out, R"(,"tournaments":)");
  out = std::to_chars(out, out + 20, day.tournaments).ptr;
  out = put(out, R"(,"buyIns":)");
  out = json::write_number(out, day.buy_ins);
  out = put(out, R"(,"cashes":)");
  out = json::write_number(out, day.cashes);
  out = put(out, R"(,"bounties":)");
  out = json::write_number(out, day.bounties);
  out = put(out, R"(,"profit":)");
  out = json::write_number(out, day.profit);
  return put(out, "}");
}

// How many elements ahead append_array asks for an element's texts.
constexpr std::size_t kTextsAhead = 8;

// Appends `items` as a JSON array, each element written in place at the end
// of `out`; the room an element asks for is there before it is written.
// `ahead` is called for the element kTextsAhead places on.
template <class T, class Room, class Write, class Ahead>
void append_array(std::string& out, const std::vector<T>& items, Room room, Write write, Ahead ahead) {
  out += '[';
  bool first = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const T& item = items[i];
    if (i + kTextsAhead < items.size()) ahead(items[i + kTextsAhead]);
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + 1 + room(item), [&](char* buf, std::size_t) {
      char* end = buf + at;
      if (!first) *end++ = ',';
      end = write(end, item);
      return static_cast<std::size_t>(end - buf);
    });
    first = false;
  }
  out += ']';
}

}  // namespace

void write_session_day(json::Writer& w, const SessionDay& day) {
  std::string text;
  text.resize_and_overwrite(max_session_day_chars(day), [&](char* buf, std::size_t) {
    return static_cast<std::size_t>(write_session_day_text(buf, day) - buf);
  });
  w.raw(text);
}

void write_lifetime_stats(json::Writer& w, const LifetimeStats& stats) {
  w.object([&] {
    w.field("hands", stats.hands).field("allInHands", stats.all_in_hands).field("evChips", stats.ev_chips);
  });
}

namespace {

std::string serialize(const DashboardSnapshot& snapshot, bool with_list) {
  // The whole answer goes into one buffer reserved up front, so a text of
  // several megabytes is not copied to larger ones on the way: room for
  // every number at its longest and every text as it is. Only texts that
  // need many escapes can outgrow it, which costs one copy, never a wrong
  // text: each row still gets all the room it can need before it is written.
  // The request is the same size for the same data, so the buffer freed
  // after the last answer fits the next one again and no fresh memory is
  // touched.
  const std::string config = json::to_text(snapshot.config);
  const std::string events = json::to_text(snapshot.import_events);
  std::size_t room = 1024 + config.size() + events.size() + json::max_string_chars(snapshot.db_path.size()) +
                     json::max_string_chars(snapshot.updated_at.size());
  for (const auto* rows : {&snapshot.live_tournaments, &snapshot.recent_finishes, &snapshot.tournaments}) {
    if (rows == &snapshot.tournaments && !with_list) continue;
    for (const TournamentRow& row : *rows) room += 1 + tournament_row_chars_unescaped(row);
  }
  for (const SessionDay& day : snapshot.sessions) room += 1 + max_session_day_chars(day);

  std::string out;
  out.reserve(room);
  // The pages the text will fill, judged by the last answer (the reserve
  // leaves room for every number at its longest, which few are).
  if (with_list) {
    const std::size_t last = last_answer_chars.load(std::memory_order_relaxed);
    prefault_for_writing(out.data(), last == 0 ? room : std::min(room, last + last / 32 + 65536));
  }
  out += R"({"config":)";
  out += config;
  out += R"(,"dbPath":)";
  json::append_string(out, snapshot.db_path);
  out += R"(,"updatedAt":)";
  json::append_string(out, snapshot.updated_at);
  out += R"(,"lifetime":)";
  out += json::to_text(snapshot.lifetime);
  for (const auto& [key, rows] : {std::pair{R"(,"liveTournaments":)", &snapshot.live_tournaments},
                                  std::pair{R"(,"recentFinishes":)", &snapshot.recent_finishes},
                                  std::pair{R"(,"tournaments":)", &snapshot.tournaments}}) {
    out += key;
    if (rows == &snapshot.tournaments && !with_list) {
      out += "null";
      continue;
    }
    append_array(out, *rows, max_tournament_row_chars, write_tournament_row_text, prefetch_tournament_row_texts);
  }
  out += R"(,"sessions":)";
  append_array(out, snapshot.sessions, max_session_day_chars, write_session_day_text, [](const SessionDay&) {});
  out += R"(,"importEvents":)";
  out += events;
  out += '}';
  if (with_list) last_answer_chars.store(out.size(), std::memory_order_relaxed);
  return out;
}

}  // namespace

std::string serialize_dashboard(const DashboardSnapshot& snapshot) { return serialize(snapshot, true); }

std::string serialize_dashboard_without_list(const DashboardSnapshot& snapshot) { return serialize(snapshot, false); }

EntryParts::EntryParts(std::size_t part_bytes, Send send) : part_bytes_(std::max<std::size_t>(part_bytes, 1)), send_(std::move(send)) {}

void EntryParts::add(const TournamentRow& row) {
  if (!ok_) return;
  if (part_.empty()) {
    part_.reserve(part_bytes_ + part_bytes_ / 4);
    part_ += '[';
  }
  const std::size_t at = part_.size();
  part_.resize_and_overwrite(at + 1 + max_tournament_row_chars(row), [&](char* buf, std::size_t) {
    char* end = buf + at;
    if (at > 1) *end++ = ',';
    end = write_tournament_row_text(end, row);
    return static_cast<std::size_t>(end - buf);
  });
  ++entries_;
  // The first part is short, so the taker can start on it sooner.
  if (part_.size() >= (sent_ == 0 ? std::max<std::size_t>(part_bytes_ / 16, 1) : part_bytes_)) flush();
}

void EntryParts::flush() {
  part_ += ']';
  if (ok_ && !send_(part_)) ok_ = false;
  ++sent_;
  part_.clear();
}

bool EntryParts::finish() {
  if (ok_ && !part_.empty()) flush();
  return ok_;
}

void free_in_background(DashboardSnapshot&& snapshot) {
  constexpr std::size_t kFreedApart = 4096;  // entries; fewer are freed in far less than a millisecond
  DashboardSnapshot done = std::move(snapshot);
  if (done.tournaments.size() < kFreedApart) return;
  try {
    std::thread([done = std::move(done)]() mutable { done = {}; }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: freed here.
  }
}

}  // namespace chiplore::models
