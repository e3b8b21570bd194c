#include "app/dashboard_in_parts.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <vector>

#include "db/dashboard.hpp"
#include "models/dashboard.hpp"

namespace chiplore::app {
namespace {

// The order as a JSON array of places, written straight into its text (at
// most ten digits and a comma each).
std::string order_array(const std::vector<std::uint32_t>& order) {
  std::string list;
  list.resize_and_overwrite(2 + order.size() * 11, [&](char* buf, std::size_t size) {
    char* out = buf;
    *out++ = '[';
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i != 0) *out++ = ',';
      out = std::to_chars(out, buf + size, order[i]).ptr;
    }
    *out++ = ']';
    return static_cast<std::size_t>(out - buf);
  });
  return list;
}

}  // namespace

Result<std::string> dashboard_with_list_in_parts(CommandContext& c, ListPartSink& ahead) {
  models::EntryParts parts(ahead.part_bytes, ahead.send);
  std::vector<std::uint32_t> order;
  // Each entry's text is written as it is read, before the entry moves.
  const db::RowStream stream{[&](const models::TournamentRow& row) { parts.add(row); }};
  auto snapshot = db::build_dashboard(c.state.db, std::chrono::system_clock::now(), stream, order);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  std::string text;
  if (parts.finish() && parts.entries() == order.size()) {
    text = models::serialize_dashboard_without_list(*snapshot);
    ahead.order_json = order_array(order);
  } else {
    text = models::serialize_dashboard(*snapshot);
  }
  models::free_in_background(std::move(*snapshot));
  return text;
}

}  // namespace chiplore::app
