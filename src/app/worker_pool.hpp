// A small pool of worker threads for the commands that run as tasks
// (save_config, recompute_accounting), beside the caller's thread and
// beside each other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace chiplore::app {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 2);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; false once the pool has stopped (the task is dropped).
  // A task's failure ends that task only and goes to the crash log.
  bool post(std::function<void()> task);

  // Runs what is queued, then ends the threads. Idempotent.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace chiplore::app
