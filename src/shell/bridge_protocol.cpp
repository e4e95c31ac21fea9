/*
 * Holds both ends of the page's message format: a script that gives the page window.nativeShell,
 * and the functions that read its messages and build its replies. A call leaves the script as JSON
 * text with a name and a payload; ParseBridgeMessage reads it, and SuccessReply or FailureReply
 * makes the text that resolves or rejects the page's promise. For WebView2 the script wraps each
 * message with a number, which ParseNumberedMessage takes off and NumberedReply puts on the
 * answer. The functions keep no state, and the parsers report bad input as an Error.
 */
#include "shell/bridge_protocol.h"

namespace tidewell {
namespace {

// Installed at document start in the top frame of the app's own pages. The
// reply arrives as JSON text so that values cross the bridge unchanged.
constexpr std::string_view kNativeShellScript = R"JS((() => {
  'use strict';
  if (window.top !== window) return;

  // WebKitGTK answers a message itself. WebView2 only posts messages both
  // ways, so there each one carries a number and its reply comes back with it.
  const numbered = () => {
    const webview = window.chrome.webview;
    const waiting = new Map();
    let last = 0;
    webview.addEventListener('message', (event) => {
      const { id, reply } = JSON.parse(event.data);
      const resolve = waiting.get(id);
      waiting.delete(id);
      if (resolve) resolve(reply);
    });
    return (message) => new Promise((resolve) => {
      last += 1;
      waiting.set(last, resolve);
      webview.postMessage(JSON.stringify({ id: last, message }));
    });
  };
  const post = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tidewell
    ? (message) => window.webkit.messageHandlers.tidewell.postMessage(message)
    : numbered();

  // One message, one reply: resolves with the value or rejects with the text.
  const send = (name, payload = {}) =>
    new Promise((resolve) => resolve(post(JSON.stringify({ name, payload }))))
      .then((text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      })
      .catch((error) => {
        throw typeof error === 'string' ? error : String((error && error.message) || error);
      });

  const freeze = (object) => {
    for (const value of Object.values(object)) {
      if (typeof value === 'object' && value !== null) freeze(value);
    }
    return Object.freeze(object);
  };

  const shell = freeze({
    invoke: (cmd, args) => send('invoke', { command: String(cmd), args: args === undefined ? {} : args }),
    window: {
      show: () => send('window.show'),
      setFocus: () => send('window.setFocus'),
      minimize: () => send('window.minimize'),
      close: () => send('window.close'),
      setSize: (width, height) => send('window.setSize', { width, height }),
      startDragging: () => send('window.startDragging'),
    },
    dialog: {
      open: (options) => send('dialog.open', options || {}),
      save: (options) => send('dialog.save', options || {}),
    },
    opener: {
      openUrl: (url) => send('opener.openUrl', { url: String(url) }),
      revealItemInDir: (path) => send('opener.revealItemInDir', { path: String(path) }),
    },
  });
  Object.defineProperty(window, 'nativeShell', { value: shell, enumerable: true });

  // A primary press on an element that itself carries data-drag-region moves
  // the window; its children (buttons in a title bar) keep their clicks.
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.detail > 1) return;
    if (!(event.target instanceof Element) || !event.target.hasAttribute('data-drag-region')) return;
    event.preventDefault();
    send('window.startDragging').catch((error) => console.error('窗口拖动失败:', error));
  }, true);

  // Links meant for a new window (target _blank, or Ctrl/Shift held) open in
  // the default browser; the page's own handlers run first and may take them.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    if (/^(https?|mailto|tel):/i.test(link.href)) {
      send('opener.openUrl', { url: link.href }).catch((error) => console.error('无法打开链接:', error));
    }
  });
})();
)JS";

// Has three outcomes: an Error for a wrong type, a null pointer for a member that is absent or
// null, and otherwise a pointer to it. The pointer leads into `payload`, which must stay alive and
// unchanged while it is used.
Result<const Json*> OptionalMember(const Json& payload, const char* key, Json::value_t type) {
  const auto found = payload.find(key);
  if (found == payload.end() || found->is_null()) return static_cast<const Json*>(nullptr);
  if (found->type() != type) {
    return Error{std::string("对话框参数 ") + key + " 类型错误"};
  }
  return &*found;
}

}  // namespace

std::string_view NativeShellScript() { return kNativeShellScript; }

// Checks only the outer form: an object with a string name and, if given, an object payload. A
// name nobody handles passes here. Callers can rely on the payload being an object:
// {"name":"window.show"} gives an empty one, while a payload of [1] is refused.
Result<BridgeMessage> ParseBridgeMessage(std::string_view text) {
  auto parsed = ParseJson(text);
  if (!parsed.ok() || !parsed->is_object()) return Error{"无效的桥接消息"};
  const auto name = parsed->find("name");
  if (name == parsed->end() || !name->is_string()) return Error{"无效的桥接消息"};
  BridgeMessage message{name->get<std::string>(), Json::object()};
  const auto payload = parsed->find("payload");
  if (payload != parsed->end() && !payload->is_null()) {
    if (!payload->is_object()) return Error{"无效的桥接消息"};
    message.payload = *payload;
  }
  return message;
}

// Builds a statement the page can run as it stands. The numbers go in as an object literal, so a
// listener reads them from event.detail without parsing.
std::string ProgressEventScript(std::string_view command, const ProgressCounts& counts) {
  const Json detail = {{"command", std::string(command)},
                       {"entriesDone", counts.entries_done},
                       {"entriesTotal", counts.entries_total},
                       {"bytesDone", counts.bytes_done},
                       {"bytesTotal", counts.bytes_total}};
  // CompactJsonText escapes what would end the string or the script.
  return "window.dispatchEvent(new CustomEvent('tidewell:progress', {detail: " +
         CompactJsonText(detail) + "}))";
}

// Takes the number off a message and leaves the inner text unparsed for ParseBridgeMessage. The
// script counts up from 1, so an id such as -1 or 1.5 is refused, as is a message that is an
// object instead of text.
Result<NumberedMessage> ParseNumberedMessage(std::string_view text) {
  auto parsed = ParseJson(text);
  if (!parsed.ok() || !parsed->is_object()) return Error{"无效的桥接消息"};
  const auto id = parsed->find("id");
  const auto message = parsed->find("message");
  if (id == parsed->end() || !id->is_number_unsigned() || message == parsed->end() ||
      !message->is_string()) {
    return Error{"无效的桥接消息"};
  }
  return NumberedMessage{id->get<std::uint64_t>(), message->get<std::string>()};
}

// The reply goes in as a string, not as nested JSON: the script parses the envelope to find the
// waiting promise by id, then parses the reply text by itself, as it does with WebKitGTK. A nested
// object would break that second parse.
std::string NumberedReply(std::uint64_t id, std::string_view reply_text) {
  return CompactJsonText(Json{{"id", id}, {"reply", std::string(reply_text)}});
}

// A null value is still written out, so a call without a result resolves with null.
std::string SuccessReply(const Json& value) {
  return CompactJsonText(Json{{"ok", true}, {"value", value}});
}

// The script throws this text as it is, so the page's promise rejects with a plain string, not an
// Error object.
std::string FailureReply(std::string_view error_text) {
  return CompactJsonText(Json{{"ok", false}, {"error", std::string(error_text)}});
}

// Both sides are required and must be whole numbers from 1 to 16384. One bad side refuses the
// whole size.
Result<WindowSize> ParseWindowSize(const Json& payload) {
  WindowSize size;
  // Each key is paired with a pointer to its field, so width and height go through the same
  // checks.
  for (auto [key, target] : {std::pair{"width", &size.width}, std::pair{"height", &size.height}}) {
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_number()) return Error{"窗口尺寸无效"};
    const double value = found->get<double>();
    // The range is tested first because converting a double outside int's range is undefined. The
    // cast then finds fractions: 800.5 becomes 800, differs and is refused, while 800.0 passes.
    if (!(value >= 1 && value <= 16384) || value != static_cast<double>(static_cast<int>(value))) {
      return Error{"窗口尺寸无效"};
    }
    *target = static_cast<int>(value);
  }
  return size;
}

// Every member is optional, and an empty payload gives the defaults of FileDialogOptions. The
// first bad value ends the parse with an Error, so no half-filled options get out.
Result<FileDialogOptions> ParseFileDialogOptions(const Json& payload) {
  FileDialogOptions options;
  auto title = OptionalMember(payload, "title", Json::value_t::string);
  auto multiple = OptionalMember(payload, "multiple", Json::value_t::boolean);
  auto default_path = OptionalMember(payload, "defaultPath", Json::value_t::string);
  auto filters = OptionalMember(payload, "filters", Json::value_t::array);
  // All four results are checked before one is dereferenced. With several bad members the order
  // here decides which is named: title comes first.
  for (const auto* member : {&title, &multiple, &default_path, &filters}) {
    if (!member->ok()) return Error{member->message()};
  }
  // The first star opens the Result and gives a pointer, null when the member was left out; the
  // second reaches the JSON value.
  if (*title) options.title = (*title)->get<std::string>();
  if (*multiple) options.multiple = (*multiple)->get<bool>();
  if (*default_path) {
    options.default_path = (*default_path)->get<std::string>();
    if (options.default_path.find('\0') != std::string::npos) {
      return Error{std::string("对话框参数 defaultPath 无效: ") + kNulInPathText};
    }
  }
  if (*filters) {
    // A filter needs neither name nor extensions: [{"name":"A","extensions":["qvl"]},{}] gives two
    // filters, the second with the defaults of FileFilter.
    for (const Json& item : **filters) {
      if (!item.is_object()) return Error{"对话框参数 filters 类型错误"};
      FileFilter filter;
      auto name = OptionalMember(item, "name", Json::value_t::string);
      auto extensions = OptionalMember(item, "extensions", Json::value_t::array);
      if (!name.ok()) return Error{name.message()};
      if (!extensions.ok()) return Error{extensions.message()};
      if (*name) filter.name = (*name)->get<std::string>();
      if (*extensions) {
        for (const Json& extension : **extensions) {
          // One extension that is not a string refuses the whole dialog call, not just its filter.
          if (!extension.is_string()) return Error{"对话框参数 extensions 类型错误"};
          filter.extensions.push_back(extension.get<std::string>());
        }
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

// Reads a required string. A missing member and one of another type get the same text, so
// {"command":5} is reported like {}. An empty string is accepted.
Result<std::string> PayloadText(const Json& payload, std::string_view key) {
  const auto found = payload.find(std::string(key));
  if (found == payload.end() || !found->is_string()) {
    return Error{"缺少参数 " + std::string(key)};
  }
  // get_ref looks at the stored string without copying it; the copy is made only once the text has
  // passed.
  if (found->get_ref<const std::string&>().find('\0') != std::string::npos) {
    return Error{"参数 " + std::string(key) + " 无效: " + kNulInPathText};
  }
  return found->get<std::string>();
}

}  // namespace tidewell
