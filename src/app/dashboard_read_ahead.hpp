// The first dashboard, built while the window opens and kept for the page's
// first get_dashboard. It is handed out only while it is still the answer a
// fresh build would give: nothing written to the database since its build
// began, built moments ago and on the same day (the recent window is a day's).
// One use: the first get_dashboard takes it or finds it stale, and any other
// command ends the offer, so no later call can ever see an old answer.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace chiplore::app {

class DashboardReadAhead {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::chrono::seconds kMaxAge{10};
  // The read-ahead begins: a request that comes meanwhile is answered once
  // it ends (defer), rather than building the same answer beside it. Ends
  // with offer() or abandon(), which run what was deferred, on their thread
  // (the caller moves each request's answer to where it belongs).
  void begin();
  void abandon();
  // While a read-ahead is under way and the offer open, keeps `answer` to
  // be run when it ends and gives true; else false, and `answer` is not run.
  // A request kept so finds the offer ended if close() comes meanwhile, and
  // builds its own.
  bool defer(std::function<void()> answer);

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
  bool building_ = false;
  std::vector<std::function<void()>> deferred_;
  std::atomic<bool> closed_{false};
  std::optional<db::WriteStamp> stamp_;
  Clock::time_point built_at_{};
  std::string answer_;
};

}  // namespace chiplore::app
