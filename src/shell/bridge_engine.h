// The bridge's engine, the same for every window program: it reads the page's
// messages, runs quick commands on the window thread and long ones on a small
// worker pool, paces their progress into page events, opens file dialogs after
// the toolkit's message handler has returned, and answers every call exactly
// once.
//
// A window gives only its transport (BridgeTransport: post a task to its
// thread, run a script in the page) and, per call, how its reply is delivered
// (PageReply). How messages arrive and which page sent them stays with the
// window. Toolkit-free.
//
//   page ──message──▶ window ──Receive──▶ engine ─┬─ window-thread command ─▶ reply
//                                                  ├─ window call / dialog ──▶ WindowHost ─▶ reply
//                                                  └─ background command ──▶ worker pool
//                                                        progress ─▶ PostToWindow ─▶ EvaluateScript
//                                                        answer ───▶ PostToWindow ─▶ reply
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/command_table.h"
#include "shell/window_host.h"
#include "shell/worker_pool.h"

namespace tidewell {

// Background threads of a window program: enough for a backup, a restore and
// an update check at once; more wait.
inline constexpr int kBackgroundThreads = 4;
// How often a running command's progress reaches the page: ten reports a
// second are plenty for a progress fill.
inline constexpr std::chrono::milliseconds kProgressEventInterval{100};

// What the engine needs of a window besides WindowHost. It must outlive the
// engine, and a task it has accepted must never run once it is gone.
class BridgeTransport {
 public:
  virtual ~BridgeTransport() = default;
  // Runs `task` later on the window thread; from any thread. False when the
  // window is gone: `task` is then destroyed unrun on the calling thread.
  virtual bool PostToWindow(std::function<void()> task) = 0;
  // Runs `script` in the page, its result ignored; on the window thread.
  virtual void EvaluateScript(const std::string& script) = 0;
};

// The answer to one page call, sent at most once, on the window thread. A
// reply that goes out of scope unsent answers with an error, so a promise in
// the page never hangs; Abandon() drops it unsent instead, for a page that is
// gone.
class PageReply {
 public:
  // Delivers one reply text to the page; called at most once, on the window
  // thread. Destroyed on the window thread once used, on any thread once
  // abandoned.
  using Deliver = std::function<void(const std::string& reply_text)>;

  explicit PageReply(Deliver deliver) : deliver_(std::move(deliver)) {}
  PageReply(PageReply&& other) noexcept;
  PageReply& operator=(PageReply&&) = delete;
  ~PageReply();

  // Later calls, and calls after Abandon(), do nothing.
  void Send(const std::string& reply_text);
  void Abandon() { deliver_ = nullptr; }

 private:
  Deliver deliver_;
};

class BridgeEngine {
 public:
  // `context` serves window-thread commands; each background command gets a
  // copy with its own progress listener. `commands` is the table the page may
  // call (tests give their own).
  BridgeEngine(BridgeTransport& transport, WindowHost& window, CommandContext context,
               std::span<const Command> commands = AllCommands());
  // Commands that are running finish (a restore must not stop half way);
  // queued ones never start and their calls are answered with an error.
  ~BridgeEngine() = default;
  BridgeEngine(const BridgeEngine&) = delete;
  BridgeEngine& operator=(const BridgeEngine&) = delete;

  // Handles one message text of the page, on the window thread, answering
  // through `reply` exactly once: at once, after a background command or
  // after a file dialog. `from_app_page` says whether the app's own page sent
  // it; other pages are refused.
  void Receive(std::string_view message_text, bool from_app_page, PageReply reply);

 private:
  void Invoke(const Json& payload, PageReply reply);
  void RunInBackground(const Command& command, Json arguments, PageReply reply);

  BridgeTransport& transport_;
  WindowHost& window_;
  CommandContext context_;
  std::span<const Command> commands_;
  // Last member: destroyed first, it lets running commands finish while the
  // rest of the engine is still there.
  WorkerPool pool_;
};

}  // namespace tidewell
