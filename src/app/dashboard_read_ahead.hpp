// The first dashboard, built while the window opens and kept for the page's
// first get_dashboard. It is handed out only while it is still the answer a
// fresh build would give: nothing written to the database since its build
// began, built moments ago and on the same day (the recent window is a day's).
// One use: the first get_dashboard takes it or finds it stale, and any other
// command ends the offer, so no later call can ever see an old answer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "db/database.hpp"

namespace chiplore::app {

class DashboardReadAhead {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::chrono::seconds kMaxAge{10};
  // The longest a request waits for a read-ahead under way.
  static constexpr std::chrono::seconds kLongestWait{5};

  // The read-ahead begins: a request that comes meanwhile waits for it
  // (wait_for_offer) rather than building the same answer beside it. Ends
  // with offer() or abandon().
  void begin();
  void abandon();
  // Waits, at most kLongestWait, while a read-ahead is under way.
  void wait_for_offer();

  // The answer built at `built_at` from the data as of `stamp` (taken before
  // the build began). Ignored once the offer has ended.
  void offer(db::WriteStamp stamp, Clock::time_point built_at, std::string answer);

  // The kept answer when `stamp` (taken now) is the one it was built at and
  // it is recent enough; ends the offer either way.
  std::optional<std::string> take(const db::WriteStamp& stamp, Clock::time_point now);

  // Ends the offer and frees the kept answer.
  void close();

  // Whether a take() can still answer; once false, stays false.
  bool open() const noexcept { return !closed_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  bool building_ = false;
  std::atomic<bool> closed_{false};
  std::optional<db::WriteStamp> stamp_;
  Clock::time_point built_at_{};
  std::string answer_;
};

}  // namespace chiplore::app
