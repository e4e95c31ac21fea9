/*
 * Drives BridgeEngine without a toolkit. Bridge ties the engine to a QueueTransport, whose queue
 * takes the place of a main loop, and to a RecordingWindow that notes calls; scripts and replies
 * land in one list, transport.page, so their order can be compared. The test's thread acts as the
 * window thread: it calls Receive, then runs posted tasks with RunUntil, while background commands
 * run on the engine's real workers. What is in page before RunUntil was therefore answered inside
 * Receive.
 */
#include "shell/bridge_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tidewell {
namespace {

// The window thread is the test's own: posted tasks wait in a queue until
// the test runs them, as a toolkit's main loop would.
class QueueTransport final : public BridgeTransport {
 public:
  // Called from the test's thread and from workers. When the window is gone the task is not
  // queued, so it is destroyed unrun on the caller's thread, as BridgeTransport asks.
  bool PostToWindow(std::function<void()> task) override {
    if (gone) return false;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
    return true;
  }
  // The prefix tells scripts from replies in the shared list; Replies() counts by the other
  // prefix.
  void EvaluateScript(const std::string& script) override { page.push_back("script " + script); }

  // Runs posted tasks, waiting for more, until `done` holds.
  template <typename Done>
  void RunUntil(Done done) {
    // `done` is tested before each wait, so a condition that already holds runs nothing. If it
    // never comes true and no task arrives, this blocks for good.
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the mutex released: a task may post another one, and PostToWindow locks the same
      // mutex.
      task();
    }
  }
  bool Idle() {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
  }

  // Atomic because workers read it in PostToWindow while the test's thread sets it.
  std::atomic<bool> gone = false;
  // Scripts run and replies delivered, in order; window thread only.
  std::vector<std::string> page;

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  // Declared after `page` and so destroyed before it: a reply dropped with a leftover task can
  // still be recorded.
  std::deque<std::function<void()>> tasks_;
};

class RecordingWindow final : public WindowHost {
 public:
  void Show() override {
    // Throws before recording, so a failed show leaves no entry in `calls`.
    if (show_throws) throw std::runtime_error("no window");
    calls.push_back("show");
  }
  void Focus() override {}
  void Minimize() override {}
  void Close() override {}
  void SetSize(WindowSize) override {}
  Status StartDragging() override { return Status::Ok(); }
  void ShowFileDialog(FileDialogKind kind, const FileDialogOptions& options,
                      std::function<void(Json)> done) override {
    calls.push_back(std::string(kind == FileDialogKind::kOpen ? "open" : "save") + " dialog " +
                    options.title);
    // Answers at once, inside the call, so the reply is in page as soon as the posted dialog task
    // has run.
    done("D:\\备份\\环境.qvl");
  }
  Status OpenExternally(std::string_view) override { return Status::Ok(); }

  bool show_throws = false;
  std::vector<std::string> calls;
};

// Written on the worker and read by the test only after the answer has come through the queue,
// whose mutex orders the two.
std::thread::id background_thread;
// Atomic, since the last test polls it while the command may be running.
std::atomic<int> count_runs = 0;

Result<Json> Quick(const CommandArguments&, CommandContext&) { return Json("fast"); }

// Reports three steps of two entries, the last one completing the totals.
Result<Json> Count(const CommandArguments&, CommandContext& context) {
  background_thread = std::this_thread::get_id();
  ++count_runs;
  // Sends (entries, bytes) of 0 and 0, 1 and 10, 2 and 20, out of 2 and 20. The loop has no pause,
  // so the middle report falls easily within the pacing interval.
  for (std::uint64_t done = 0; done <= 2; ++done) {
    if (context.progress != nullptr) context.progress->OnProgress({done, 2, done * 10, 20});
  }
  return Json(context.command_line);
}

// Static because the engine keeps only a span of the table, and the commands must outlive it.
const std::vector<Command>& TestCommands() {
  static const std::vector<Command> commands = {
      {"quick", {}, CommandThread::kWindow, Quick},
      {"count", {}, CommandThread::kBackground, Count},
  };
  return commands;
}

// The engine comes last so that it is destroyed first: its workers finish while transport and
// window still exist. It sits in an optional so that a test can end it early. The reply callback
// captures `this`, so a Bridge must stay where it was built.
struct Bridge {
  QueueTransport transport;
  RecordingWindow window;
  std::optional<BridgeEngine> engine{std::in_place, transport, window,
                                     CommandContext{.command_line = {"tidewell", "--x"}},
                                     TestCommands()};

  // Receives `text` from the page; replies land in transport.page.
  void Receive(std::string_view text, bool from_app_page = true) {
    engine->Receive(text, from_app_page, PageReply([this](const std::string& reply) {
                     transport.page.push_back("reply " + reply);
                   }));
  }
  std::size_t Replies() const {
    return static_cast<std::size_t>(std::count_if(
        transport.page.begin(), transport.page.end(),
        [](const std::string& line) { return line.starts_with("reply "); }));
  }
};

TEST(BridgeEngine, AnswersQuickCallsAndRefusalsBeforeReceiveReturns) {
  // The expected replies list their keys alphabetically, "error" before "ok" before "value",
  // whatever order the code builds them in. The first message has no args, which the engine
  // replaces by an empty object.
  struct Case {
    const char* message;
    bool from_app_page;
    const char* reply;
    std::vector<std::string> window_calls;
  } cases[] = {
      {R"({"name":"invoke","payload":{"command":"quick"}})", true,
       R"(reply {"ok":true,"value":"fast"})", {}},
      {R"({"name":"invoke","payload":{"command":"nope","args":{}}})", true,
       R"(reply {"error":"未知命令: nope","ok":false})", {}},
      {R"({"name":"invoke","payload":{"args":{}}})", true,
       R"(reply {"error":"缺少参数 command","ok":false})", {}},
      {R"({"name":"window.show"})", true, R"(reply {"ok":true,"value":null})", {"show"}},
      // A foreign page reaches nothing of the window or the commands.
      {R"({"name":"window.show"})", false,
       R"(reply {"error":"拒绝来自外部页面的调用","ok":false})", {}},
      {R"({"name":"invoke","payload":{"command":"count"}})", false,
       R"(reply {"error":"拒绝来自外部页面的调用","ok":false})", {}},
      {"not json", true, R"(reply {"error":"无效的桥接消息","ok":false})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Bridge bridge;
    bridge.Receive(c.message, c.from_app_page);
    EXPECT_EQ(bridge.transport.page, std::vector<std::string>{c.reply});
    // Nothing was posted, so the reply in page came from within Receive itself.
    EXPECT_TRUE(bridge.transport.Idle());
    EXPECT_EQ(bridge.window.calls, c.window_calls);
  }
}

TEST(BridgeEngine, RunsBackgroundCommandsOnAWorkerAndAnswersOnTheWindowThreadAfterProgress) {
  Bridge bridge;
  bridge.Receive(R"({"name":"invoke","payload":{"command":"count","args":{}}})");
  // Holds even if the worker is already done: its answer waits in the queue until this thread runs
  // it.
  EXPECT_EQ(bridge.Replies(), 0u);
  bridge.transport.RunUntil([&] { return bridge.Replies() == 1; });
  EXPECT_NE(background_thread, std::this_thread::get_id());
  const std::vector<std::string>& page = bridge.transport.page;
  // The first report and the one completing the totals always reach the
  // page (the one between may be paced out), before the answer.
  ASSERT_GE(page.size(), 3u);
  EXPECT_EQ(page.front(),
            "script window.dispatchEvent(new CustomEvent('tidewell:progress', {detail: "
            R"x({"bytesDone":0,"bytesTotal":20,"command":"count","entriesDone":0,"entriesTotal":2}})))x");
  // The entry just before the answer is the last report, with both totals reached.
  EXPECT_EQ(page[page.size() - 2],
            "script window.dispatchEvent(new CustomEvent('tidewell:progress', {detail: "
            R"x({"bytesDone":20,"bytesTotal":20,"command":"count","entriesDone":2,"entriesTotal":2}})))x");
  EXPECT_EQ(page.back(), R"(reply {"ok":true,"value":["tidewell","--x"]})");
}

TEST(BridgeEngine, OpensFileDialogsOnlyAfterTheMessageHandlerReturned) {
  Bridge bridge;
  bridge.Receive(R"({"name":"dialog.save","payload":{"title":"保存备份"}})");
  // The call has returned, yet the dialog is only queued; it opens when RunUntil runs the task.
  EXPECT_TRUE(bridge.window.calls.empty());
  EXPECT_TRUE(bridge.transport.page.empty());
  bridge.transport.RunUntil([&] { return bridge.Replies() == 1; });
  EXPECT_EQ(bridge.window.calls, std::vector<std::string>{"save dialog 保存备份"});
  EXPECT_EQ(bridge.transport.page,
            std::vector<std::string>{R"(reply {"ok":true,"value":"D:\\备份\\环境.qvl"})"});
}

TEST(BridgeEngine, ACallWhoseHandlingFailsIsStillAnsweredOnce) {
  Bridge bridge;
  bridge.window.show_throws = true;
  // A window call other than a dialog runs without a guard, so the exception passes through
  // Receive. Unwinding destroys the unsent PageReply, whose destructor sends the error text; the
  // moved-from one has no callback left and adds no second reply.
  EXPECT_THROW(bridge.Receive(R"({"name":"window.show"})"), std::runtime_error);
  EXPECT_EQ(bridge.transport.page,
            std::vector<std::string>{R"(reply {"error":"调用未得到应答","ok":false})"});
}

TEST(BridgeEngine, WhenTheWindowIsGoneADialogIsRefusedAndABackgroundAnswerDropped) {
  Bridge bridge;
  bridge.transport.gone = true;
  // Posting fails on the window thread: the dialog's call hears why at once.
  bridge.Receive(R"({"name":"dialog.open"})");
  EXPECT_EQ(bridge.transport.page,
            std::vector<std::string>{R"(reply {"error":"调用未得到应答","ok":false})"});
  EXPECT_TRUE(bridge.window.calls.empty());
  // A background command ending after the window: nothing is delivered, and
  // nothing on the worker's thread.
  bridge.transport.page.clear();
  // Taken before the call, since other tests raise the counter too. The loop below waits until the
  // command has started: one still queued at reset() would never run, and its dropped call would
  // put an error in page.
  const int runs_before = count_runs;
  bridge.Receive(R"({"name":"invoke","payload":{"command":"count"}})");
  while (count_runs == runs_before) std::this_thread::yield();
  bridge.engine.reset();  // waits for the running command
  EXPECT_TRUE(bridge.transport.page.empty());
}

}  // namespace
}  // namespace tidewell
