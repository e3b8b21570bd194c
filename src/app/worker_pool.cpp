/*
 * Worker threads take tasks in posting order from one queue guarded by a mutex, and run them
 * outside that lock, so a task may itself post. Stopping refuses new tasks but lets the queued
 * ones finish.
 */
#include "app/worker_pool.hpp"

#include "app/crash_log.hpp"

namespace chiplore::app {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) {
    // A task may call stop() on its own worker, and a thread cannot join itself. Threads already
    // joined are skipped on a second call.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tested instead of stopping_, so a stopped pool still empties its queue before its threads
      // end.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_contained(task);
  }
}

}  // namespace chiplore::app
