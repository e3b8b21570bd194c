#include "app/dashboard_read_ahead.hpp"

#include <utility>

namespace chiplore::app {

void DashboardReadAhead::offer(db::WriteStamp stamp, Clock::time_point built_at, std::string answer) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  stamp_ = stamp;
  built_at_ = built_at;
  answer_ = std::move(answer);
}

std::optional<std::string> DashboardReadAhead::take(const db::WriteStamp& stamp, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  closed_ = true;
  std::optional<std::string> out;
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
