// A few threads that run queued jobs in order of arrival; the owner's Stop
// (or the destructor) lets the running jobs finish and joins every thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace netrova::serve {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads) : threads_(threads) {}
  ~WorkerPool() { Stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Start() {
    for (size_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
  }
  // False once stopping: the job will not run.
  bool Post(std::function<void()> job) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stop_) return false;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
  }
  // The queued jobs that have not started are dropped.
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
      jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
    workers_.clear();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  size_t threads_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

} // namespace netrova::serve
