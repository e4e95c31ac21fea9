#include "shell/bridge_engine.h"

#include <memory>
#include <utility>

#include "shell/bridge_protocol.h"
#include "shell/callback_guard.h"
#include "shell/window_calls.h"

namespace tidewell {
namespace {

// Sends a background command's progress to the page as events, through the
// window thread; called on the worker.
class PageProgress : public ProgressListener {
 public:
  PageProgress(BridgeTransport& transport, std::string_view command)
      : transport_(transport), command_(command) {}
  void OnProgress(const ProgressCounts& counts) override {
    transport_.PostToWindow([&transport = transport_, script = ProgressEventScript(command_, counts)] {
      transport.EvaluateScript(script);
    });
  }

 private:
  BridgeTransport& transport_;
  std::string command_;
};

// A background command on its way: run on a worker, answered on the window
// thread. The reply is never used on the worker; should the window be gone
// when the command ends, it is abandoned there.
struct BackgroundCall {
  BackgroundCall(const Command& command, Json arguments, CommandContext context, PageReply reply,
                 BridgeTransport& transport)
      : command(command),
        arguments(std::move(arguments)),
        context(std::move(context)),
        reply(std::move(reply)),
        page_progress(transport, command.name),
        paced_progress(page_progress, kProgressEventInterval) {
    this->context.progress = &paced_progress;
  }

  const Command& command;
  Json arguments;
  CommandContext context;
  PageReply reply;
  PageProgress page_progress;
  PacedProgress paced_progress;
};

const Command* FindIn(std::span<const Command> commands, std::string_view name) {
  for (const Command& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool OpensDialog(std::string_view name) { return name.starts_with("dialog."); }

}  // namespace

PageReply::PageReply(PageReply&& other) noexcept
    : deliver_(std::exchange(other.deliver_, nullptr)) {}

PageReply::~PageReply() {
  if (deliver_) {
    GuardCallback("unanswered page call", [this] { Send(FailureReply("调用未得到应答")); });
  }
}

void PageReply::Send(const std::string& reply_text) {
  if (!deliver_) return;
  const Deliver deliver = std::exchange(deliver_, nullptr);
  deliver(reply_text);
}

BridgeEngine::BridgeEngine(BridgeTransport& transport, WindowHost& window, CommandContext context,
                           std::span<const Command> commands)
    : transport_(transport),
      window_(window),
      context_(std::move(context)),
      commands_(commands),
      pool_(kBackgroundThreads) {}

void BridgeEngine::Receive(std::string_view message_text, bool from_app_page, PageReply reply) {
  if (!from_app_page) return reply.Send(FailureReply("拒绝来自外部页面的调用"));
  auto message = ParseBridgeMessage(message_text);
  if (!message.ok()) return reply.Send(FailureReply(message.message()));
  if (message->name == "invoke") return Invoke(message->payload, std::move(reply));

  // A window call may answer later (a dialog when the user has chosen): the
  // reply lives as long as the call needs it, and answers with an error
  // should nothing send it.
  const bool opens_dialog = OpensDialog(message->name);
  auto shared = std::make_shared<PageReply>(std::move(reply));
  auto handle = [this, message = std::move(*message), shared] {
    HandleWindowCall(message, window_, *context_.process_runner,
                     [shared](const std::string& reply_text) { shared->Send(reply_text); });
  };
  if (!opens_dialog) return handle();
  // A file dialog is modal: it runs a message loop of its own, which must not
  // nest inside the toolkit's message handler (WebView2 does not allow it).
  // It opens from the window's queue once the handler has returned. A window
  // that is gone answers through the dropped reply.
  transport_.PostToWindow([handle = std::move(handle)] {
    GuardCallback("file dialog", [&] { handle(); });
  });
}

void BridgeEngine::Invoke(const Json& payload, PageReply reply) {
  auto name = PayloadText(payload, "command");
  if (!name.ok()) return reply.Send(FailureReply(name.message()));
  const auto found = payload.find("args");
  Json arguments = found != payload.end() ? *found : Json::object();
  const Command* command = FindIn(commands_, *name);
  if (command == nullptr) {
    return reply.Send(CommandReply({false, "未知命令: " + *name}));
  }
  if (command->thread == CommandThread::kWindow) {
    return reply.Send(CommandReply(RunCommand(*command, arguments, context_)));
  }
  RunInBackground(*command, std::move(arguments), std::move(reply));
}

void BridgeEngine::RunInBackground(const Command& command, Json arguments, PageReply reply) {
  auto call = std::make_shared<BackgroundCall>(command, std::move(arguments), context_,
                                               std::move(reply), transport_);
  pool_.Post([call, &transport = transport_] {
    CommandAnswer answer{false, "内部错误"};
    GuardCallback("background command",
                  [&] { answer = RunCommand(call->command, call->arguments, call->context); });
    const bool posted = transport.PostToWindow([call, reply_text = CommandReply(answer)] {
      GuardCallback("command answer", [&] { call->reply.Send(reply_text); });
    });
    // No window to answer in: nothing of the reply may be used on this thread.
    if (!posted) call->reply.Abandon();
    if (call->context.after_answer) {
      GuardCallback("after the answer", [&] { call->context.after_answer(); });
    }
  });
}

}  // namespace tidewell
