/*
 * Passes one prebuilt answer from the thread that builds it to the first caller that takes it.
 * State changes under one mutex, and closed_ only ever turns true, which ends offering, deferring
 * and taking alike.
 */
#include "app/dashboard_read_ahead.hpp"

#include <utility>

namespace chiplore::app {

void DashboardReadAhead::begin() {
  std::lock_guard lock(mutex_);
  if (!closed_) building_ = true;
}

void DashboardReadAhead::abandon() {
  std::vector<std::function<void()>> deferred;
  {
    std::lock_guard lock(mutex_);
    building_ = false;
    deferred.swap(deferred_);
  }
  // Runs after the lock is released: an answer that calls take() would otherwise deadlock on the
  // mutex. offer() stores its result before coming here, so such an answer finds it.
  for (auto& answer : deferred) answer();
}

bool DashboardReadAhead::defer(std::function<void()> answer) {
  std::lock_guard lock(mutex_);
  if (!building_ || closed_) return false;
  deferred_.push_back(std::move(answer));
  return true;
}

void DashboardReadAhead::offer(db::WriteStamp stamp, Clock::time_point built_at, std::string answer) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      stamp_ = stamp;
      built_at_ = built_at;
      answer_ = std::move(answer);
    }
  }
  abandon();  // what waited for it runs now
}

std::optional<std::string> DashboardReadAhead::take(const db::WriteStamp& stamp, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  closed_ = true;
  std::optional<std::string> out;
  // Days are UTC: built at 23:59:58 and taken at 00:00:03 is refused, though only five seconds
  // old.
  const bool same_day = std::chrono::floor<std::chrono::days>(now) == std::chrono::floor<std::chrono::days>(built_at_);
  if (stamp_ && *stamp_ == stamp && now >= built_at_ && now - built_at_ <= kMaxAge && same_day) {
    out = std::move(answer_);
  }
  stamp_.reset();
  std::string().swap(answer_);
  return out;
}

void DashboardReadAhead::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  stamp_.reset();
  std::string().swap(answer_);
}

}  // namespace chiplore::app
