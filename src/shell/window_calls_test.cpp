/*
 * Feeds page messages as JSON text through ParseBridgeMessage and HandleWindowCall, with a
 * recording window and a fake process runner in place of real ones. Handle() does one such round
 * and returns what the window was asked and what the page was told. Each reply also notes the
 * window's latest call at that moment, so the tests check the order of the two as well as their
 * content.
 */
#include "shell/window_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/update_fake_runner.h"

namespace tidewell {
namespace {

// Records what the page asked of the window; a dialog answers with whatever
// the test put in `dialog_answer`, later, when the test says so.
class RecordingWindow final : public WindowHost {
 public:
  void Show() override { calls.push_back("show"); }
  void Focus() override { calls.push_back("focus"); }
  void Minimize() override { calls.push_back("minimize"); }
  void Close() override { calls.push_back("close"); }
  void SetSize(WindowSize size) override {
    calls.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
  }
  // Fails on purpose, so the table covers how a failed Status becomes a failure reply.
  Status StartDragging() override {
    calls.push_back("drag");
    return Error{"没有按下的鼠标左键，无法拖动窗口"};
  }
  void ShowFileDialog(FileDialogKind kind, const FileDialogOptions& options,
                      std::function<void(Json)> done) override {
    calls.push_back(std::string(kind == FileDialogKind::kOpen ? "open" : "save") + " dialog " +
                    options.title);
    // Kept instead of called, so the answer comes after HandleWindowCall has returned, as with a
    // user who takes time to choose.
    pending_dialog = std::move(done);
  }
  Status OpenExternally(std::string_view uri) override {
    calls.push_back("open " + std::string(uri));
    return Status::Ok();
  }

  std::vector<std::string> calls;
  // Stays empty unless a dialog was shown; Handle() tests it before calling.
  std::function<void(Json)> pending_dialog;
};

// Holds copies that outlive the window and runner of one Handle() call.
struct Outcome {
  std::vector<std::string> calls;
  std::vector<std::string> replies;
};

// Handles one message with a fresh window and runner, then finishes a pending dialog with a fixed
// path. `reveal_runs` receives the first detached command line and is left untouched when nothing
// was started.
Outcome Handle(const char* message_text, std::vector<std::string>* reveal_runs = nullptr) {
  RecordingWindow window;
  testing::FakeProcessRunner runner;
  Outcome outcome;
  auto message = ParseBridgeMessage(message_text);
  EXPECT_TRUE(message.ok());
  // Capturing by reference works although a dialog keeps a copy of this callback, because the
  // dialog is finished below, while `window` and `outcome` still exist.
  HandleWindowCall(*message, window, runner, [&](const std::string& reply) {
    // The window must not have closed before the page heard back.
    outcome.replies.push_back(reply +
                              (window.calls.empty() ? "" : " after " + window.calls.back()));
  });
  if (window.pending_dialog) window.pending_dialog("/home/用户/环境.qvl");
  outcome.calls = window.calls;
  if (reveal_runs != nullptr && !runner.detached().empty()) *reveal_runs = runner.detached()[0];
  return outcome;
}

// The " after ..." ending shows the order: "window.show" is answered after the call, while the
// reply to "window.close" has no ending because nothing had been recorded yet. Rows with an empty
// list of calls are refused before the window is asked, such as a width of 0.
TEST(WindowCalls, AnswersEveryCallOnceAfterAskingTheWindow) {
  struct Case {
    const char* message;
    std::vector<std::string> calls;
    std::string reply;
  } cases[] = {
      {R"({"name":"window.show"})", {"show"}, R"({"ok":true,"value":null} after show)"},
      {R"({"name":"window.setFocus"})", {"focus"}, R"({"ok":true,"value":null} after focus)"},
      {R"({"name":"window.minimize"})", {"minimize"}, R"({"ok":true,"value":null} after minimize)"},
      {R"({"name":"window.close"})", {"close"}, R"({"ok":true,"value":null})"},
      {R"({"name":"window.setSize","payload":{"width":720,"height":580}})",
       {"size 720x580"},
       R"({"ok":true,"value":null} after size 720x580)"},
      {R"({"name":"window.setSize","payload":{"width":0,"height":580}})",
       {},
       R"({"error":"窗口尺寸无效","ok":false})"},
      {R"({"name":"window.startDragging"})",
       {"drag"},
       R"({"error":"没有按下的鼠标左键，无法拖动窗口","ok":false} after drag)"},
      {R"({"name":"dialog.save","payload":{"title":"保存备份"}})",
       {"save dialog 保存备份"},
       R"({"ok":true,"value":"/home/用户/环境.qvl"} after save dialog 保存备份)"},
      {R"({"name":"dialog.open","payload":{"filters":"qvl"}})",
       {},
       R"({"error":"对话框参数 filters 类型错误","ok":false})"},
      {R"({"name":"opener.openUrl","payload":{"url":"https://tidewell.example/"}})",
       {"open https://tidewell.example/"},
       R"({"ok":true,"value":null} after open https://tidewell.example/)"},
      {R"({"name":"opener.openUrl","payload":{}})", {}, R"({"error":"缺少参数 url","ok":false})"},
      {R"({"name":"window.maximize"})",
       {},
       R"({"error":"未知的桥接调用: window.maximize","ok":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = Handle(c.message);
    EXPECT_EQ(outcome.calls, c.calls);
    // Comparing with a list of one checks the text and also that there was no second reply.
    EXPECT_EQ(outcome.replies, std::vector<std::string>{c.reply});
  }
}

// The reply has no " after ..." ending because revealing goes through the process runner and does
// not involve the window.
TEST(WindowCalls, RevealsTheItemThroughTheFileManagerWithTheWholePath) {
  std::vector<std::string> started;
  const Outcome outcome = Handle(
      R"({"name":"opener.revealItemInDir","payload":{"path":"/备份 文件夹/环境.qvl"}})", &started);
  EXPECT_EQ(outcome.replies, std::vector<std::string>{R"({"ok":true,"value":null})"});
  // Stops here when nothing was started, as there would be no arguments to search.
  ASSERT_FALSE(started.empty());
  EXPECT_NE(std::find_if(started.begin(), started.end(),
                         [](const std::string& argument) {
                           // Finding both words with their blank inside a single argument shows
                           // that the path was not split. The position does not matter, so the
                           // test does not depend on how the file manager is called.
                           return argument.find("备份 文件夹") != std::string::npos;
                         }),
            started.end());
}

}  // namespace
}  // namespace tidewell
