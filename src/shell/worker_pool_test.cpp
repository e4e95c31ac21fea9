#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace tidewell {
namespace {

TEST(WorkerPool, RunsTasksSideBySideUpToItsThreads) {
  std::promise<void> a_running;
  std::promise<void> b_running;
  std::promise<void> done_a;
  std::promise<void> done_b;
  WorkerPool pool(2);
  // Each task waits for the other: they end only when they run at once.
  pool.Post([&] {
    a_running.set_value();
    b_running.get_future().wait();
    done_a.set_value();
  });
  pool.Post([&] {
    b_running.set_value();
    a_running.get_future().wait();
    done_b.set_value();
  });
  done_a.get_future().wait();
  done_b.get_future().wait();
}

TEST(WorkerPool, LetsARunningTaskFinishBeforeItGoes) {
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> finished = false;
  auto pool = std::make_unique<WorkerPool>(1);
  pool->Post([&] {
    started.set_value();
    release.get_future().wait();
    finished = true;
  });
  started.get_future().wait();
  // The pool goes while the first task runs; it lets that task go on.
  std::thread destroy([&] { pool.reset(); });
  release.set_value();
  destroy.join();
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace tidewell
