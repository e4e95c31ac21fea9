// The WebView2 COM interfaces this window uses, declared by us from the
// public SDK header's documented order (WebView2.h of the WebView2 SDK);
// nothing else of the SDK is needed to build.
//
// A COM call goes through a slot of the interface's table of functions, so a
// method declared one place off compiles and calls the wrong function on
// Windows. Every method is therefore declared with the slot the SDK header
// gives it (counted from the interface's first own method, after IUnknown's
// or its base's), and a static_assert checks that exactly that many methods
// are declared before it. Slots this program never calls are declared too,
// as placeholders without parameters, so the ones after them keep their place;
// slots after the last one called are left out.
#pragma once

#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

#include "platform/windows_api.h"  // <windows.h>, our own names left alone

namespace tidewell::webview2 {

// Opens an interface's list of slots; each slot checks its position in it.
#define TIDEWELL_COM_SLOTS() static constexpr int kSlotCounterBase = __COUNTER__
// __COUNTER__ grows by one at each use. If TIDEWELL_COM_SLOTS() took 40, the first method reads 41
// and 41 - 40 - 1 = 0, the next gives 1, and so on. Nothing else that expands __COUNTER__ may
// stand between the methods of an interface, or the later checks fail.
#define TIDEWELL_COM_METHOD(slot, name, parameters)                            \
  static_assert(__COUNTER__ - kSlotCounterBase - 1 == (slot),                  \
                #name " must be declared in slot " #slot " as in WebView2.h"); \
  virtual HRESULT STDMETHODCALLTYPE name parameters = 0
// A placeholder must not be called: its empty parameter list does not match the real function. To
// use such a slot, give it the SDK's parameters through TIDEWELL_COM_METHOD and keep its number.
#define TIDEWELL_COM_UNUSED(slot, name) TIDEWELL_COM_METHOD(slot, name, ())

// Names one event subscription; the add_ methods write it. The remove_ methods that would take it
// back are placeholders here, so a subscription cannot be undone through these declarations.
struct EventRegistrationToken {
  std::int64_t value;
};

// Passed by value across the COM boundary, so the order of the bytes is part of the call: alpha
// first, then red, green and blue.
struct Color {  // COREWEBVIEW2_COLOR
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};

// The fixed int type gives these arguments the width the runtime expects. Only the values needed
// here are listed.
enum WebResourceContext : int { kWebResourceContextAll = 0 };
enum MoveFocusReason : int { kMoveFocusReasonProgrammatic = 0 };

// Declared ahead because the handlers below take pointers to interfaces that are defined after
// them.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;

// Handlers: the program implements these; the runtime calls Invoke.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // ComHandler::QueryInterface answers to this id and to IUnknown's alone, so a wrong digit here
  // compiles but makes the runtime's query for the handler fail with E_NOINTERFACE.
  static constexpr GUID kIid{
      0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  TIDEWELL_COM_SLOTS();
  // The types given to MakeHandler must repeat this parameter list exactly; otherwise ComHandler's
  // Invoke overrides nothing and does not compile. `error_code` has to be checked before
  // `environment` is used, and the pointer is only lent for the call: keeping it takes a
  // reference, as ComPtr::Borrow() does.
  TIDEWELL_COM_METHOD(0, Invoke, (HRESULT error_code, ICoreWebView2Environment* environment));
};

// Ends the second asynchronous step of starting up. The environment comes first, then the
// controller, and only the controller gives access to the web view.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID kIid{
      0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, Invoke, (HRESULT error_code, ICoreWebView2Controller* controller));
};

// Runs for each message the page posts; NativeBridge::Attach() supplies the body. The message and
// its sender's address are read from `args`, not from `sender`.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID kIid{
      0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, Invoke,
                      (ICoreWebView2 * sender, ICoreWebView2WebMessageReceivedEventArgs* args));
};

// Runs before a navigation goes ahead, which is what lets the handler cancel it through `args`.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID kIid{
      0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, Invoke,
                      (ICoreWebView2 * sender, ICoreWebView2NavigationStartingEventArgs* args));
};

// Runs when the page asks for another window, as window.open() or a link with a target does.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID kIid{
      0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, Invoke,
                      (ICoreWebView2 * sender, ICoreWebView2NewWindowRequestedEventArgs* args));
};

// Runs only for requests that match a filter set with AddWebResourceRequestedFilter(); registering
// the handler is not enough by itself.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID kIid{
      0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, Invoke,
                      (ICoreWebView2 * sender, ICoreWebView2WebResourceRequestedEventArgs* args));
};

// Receives a script's result as JSON text. ExecuteScript() also accepts null in its place, which
// is how NativeBridge calls it.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr GUID kIid{
      0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, Invoke, (HRESULT error_code, LPCWSTR result_as_json));
};

// The runtime's objects: the program calls these.
struct ICoreWebView2WebResourceResponse : IUnknown {
  // No methods of its own are declared, so through this type a response can only be reference
  // counted and passed from CreateWebResourceResponse() to put_Response().
  static constexpr GUID kIid{
      0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID kIid{
      0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  TIDEWELL_COM_SLOTS();
  // Asynchronous: the returned HRESULT only says whether the work was started. The controller, or
  // the reason there is none, reaches `handler` later through the message loop, so the calling
  // thread has to keep pumping messages.
  TIDEWELL_COM_METHOD(0, CreateCoreWebView2Controller,
                      (HWND parent,
                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler));
  // Writes a new reference to `response`, which the caller has to release, for example by
  // receiving it through ComPtr::Put().
  TIDEWELL_COM_METHOD(1, CreateWebResourceResponse,
                      (IStream * content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
                       ICoreWebView2WebResourceResponse** response));
};

// The web view's place in its parent window: visibility, bounds, focus and shutdown. The page
// itself is reached through get_CoreWebView2(). All 23 slots are declared, including the
// placeholders at the end, because ICoreWebView2Controller2 continues the same table.
struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID kIid{
      0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_UNUSED(0, get_IsVisible);
  TIDEWELL_COM_METHOD(1, put_IsVisible, (BOOL visible));
  TIDEWELL_COM_UNUSED(2, get_Bounds);
  // The rectangle is in the parent window's client coordinates. The web view does not follow its
  // parent's size by itself, so the bounds have to be set again when that changes.
  TIDEWELL_COM_METHOD(3, put_Bounds, (RECT bounds));
  TIDEWELL_COM_UNUSED(4, get_ZoomFactor);
  TIDEWELL_COM_UNUSED(5, put_ZoomFactor);
  TIDEWELL_COM_UNUSED(6, add_ZoomFactorChanged);
  TIDEWELL_COM_UNUSED(7, remove_ZoomFactorChanged);
  TIDEWELL_COM_UNUSED(8, SetBoundsAndZoomFactor);
  TIDEWELL_COM_METHOD(9, MoveFocus, (MoveFocusReason reason));
  TIDEWELL_COM_UNUSED(10, add_MoveFocusRequested);
  TIDEWELL_COM_UNUSED(11, remove_MoveFocusRequested);
  TIDEWELL_COM_UNUSED(12, add_GotFocus);
  TIDEWELL_COM_UNUSED(13, remove_GotFocus);
  TIDEWELL_COM_UNUSED(14, add_LostFocus);
  TIDEWELL_COM_UNUSED(15, remove_LostFocus);
  TIDEWELL_COM_UNUSED(16, add_AcceleratorKeyPressed);
  TIDEWELL_COM_UNUSED(17, remove_AcceleratorKeyPressed);
  TIDEWELL_COM_UNUSED(18, get_ParentWindow);
  TIDEWELL_COM_UNUSED(19, put_ParentWindow);
  // For the parent window's move messages: the runtime cannot see these itself and needs them to
  // place things such as its dialogs correctly.
  TIDEWELL_COM_METHOD(20, NotifyParentWindowPositionChanged, ());
  // Shuts the web view down at once, without waiting for the last reference to go. The controller
  // and its web view are of no further use afterwards.
  TIDEWELL_COM_METHOD(21, Close, ());
  // The caller receives a reference of its own and has to release it.
  TIDEWELL_COM_METHOD(22, get_CoreWebView2, (ICoreWebView2 * *web_view));
};

// Reached by QueryInterface with this id, which an older runtime may refuse. The slot numbers
// start again at 0 because this struct's kSlotCounterBase hides the base's, but in memory these
// methods follow the base's: slot 1 here is entry 3 + 23 + 1 = 27 of the table, counting from 0
// and with IUnknown's three first. A method missing from the base would shift both, and the checks
// in this struct would not notice.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr GUID kIid{
      0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_UNUSED(0, get_DefaultBackgroundColor);
  TIDEWELL_COM_METHOD(1, put_DefaultBackgroundColor, (Color color));
};

// The page's side of the web view: navigation, scripts, messages and requests. The list stops at
// slot 54 although the SDK's interface goes on, so a later interface must not be derived from this
// one until the remaining slots are declared.
struct ICoreWebView2 : IUnknown {
  static constexpr GUID kIid{
      0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_UNUSED(0, get_Settings);
  TIDEWELL_COM_UNUSED(1, get_Source);
  // Only starts the navigation. NavigationStarting is raised for the program's own calls too, so a
  // handler that cancels must let the app's address through.
  TIDEWELL_COM_METHOD(2, Navigate, (LPCWSTR uri));
  TIDEWELL_COM_UNUSED(3, NavigateToString);
  TIDEWELL_COM_METHOD(4, add_NavigationStarting,
                      (ICoreWebView2NavigationStartingEventHandler * handler,
                       EventRegistrationToken* token));
  TIDEWELL_COM_UNUSED(5, remove_NavigationStarting);
  TIDEWELL_COM_UNUSED(6, add_ContentLoading);
  TIDEWELL_COM_UNUSED(7, remove_ContentLoading);
  TIDEWELL_COM_UNUSED(8, add_SourceChanged);
  TIDEWELL_COM_UNUSED(9, remove_SourceChanged);
  TIDEWELL_COM_UNUSED(10, add_HistoryChanged);
  TIDEWELL_COM_UNUSED(11, remove_HistoryChanged);
  TIDEWELL_COM_UNUSED(12, add_NavigationCompleted);
  TIDEWELL_COM_UNUSED(13, remove_NavigationCompleted);
  TIDEWELL_COM_UNUSED(14, add_FrameNavigationStarting);
  TIDEWELL_COM_UNUSED(15, remove_FrameNavigationStarting);
  TIDEWELL_COM_UNUSED(16, add_FrameNavigationCompleted);
  TIDEWELL_COM_UNUSED(17, remove_FrameNavigationCompleted);
  TIDEWELL_COM_UNUSED(18, add_ScriptDialogOpening);
  TIDEWELL_COM_UNUSED(19, remove_ScriptDialogOpening);
  TIDEWELL_COM_UNUSED(20, add_PermissionRequested);
  TIDEWELL_COM_UNUSED(21, remove_PermissionRequested);
  TIDEWELL_COM_UNUSED(22, add_ProcessFailed);
  TIDEWELL_COM_UNUSED(23, remove_ProcessFailed);
  // The script runs in documents created after it was added, ahead of their own scripts, so it has
  // to be added before the first Navigate(). `handler` is a plain IUnknown here, which means the
  // compiler does not check that a handler of the right interface is passed.
  TIDEWELL_COM_METHOD(24, AddScriptToExecuteOnDocumentCreated, (LPCWSTR script, IUnknown* handler));
  TIDEWELL_COM_UNUSED(25, RemoveScriptToExecuteOnDocumentCreated);
  // Runs in the document that is current at the time; after a navigation the script's effects are
  // gone with the old page.
  TIDEWELL_COM_METHOD(26, ExecuteScript,
                      (LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler));
  TIDEWELL_COM_UNUSED(27, CapturePreview);
  TIDEWELL_COM_UNUSED(28, Reload);
  TIDEWELL_COM_UNUSED(29, PostWebMessageAsJson);
  // The page receives the text as a string and not as a parsed object, so both sides have to agree
  // on its format; NativeBridge puts the call number in it.
  TIDEWELL_COM_METHOD(30, PostWebMessageAsString, (LPCWSTR message));
  // The runtime keeps its own reference to `handler`, so the caller releases the one from
  // MakeHandler() after registering, as NativeBridge::Attach() does. Whatever the handler's body
  // captures must stay valid while messages can still arrive.
  TIDEWELL_COM_METHOD(31, add_WebMessageReceived,
                      (ICoreWebView2WebMessageReceivedEventHandler * handler,
                       EventRegistrationToken* token));
  TIDEWELL_COM_UNUSED(32, remove_WebMessageReceived);
  TIDEWELL_COM_UNUSED(33, CallDevToolsProtocolMethod);
  TIDEWELL_COM_UNUSED(34, get_BrowserProcessId);
  TIDEWELL_COM_UNUSED(35, get_CanGoBack);
  TIDEWELL_COM_UNUSED(36, get_CanGoForward);
  TIDEWELL_COM_UNUSED(37, GoBack);
  TIDEWELL_COM_UNUSED(38, GoForward);
  TIDEWELL_COM_UNUSED(39, GetDevToolsProtocolEventReceiver);
  TIDEWELL_COM_UNUSED(40, Stop);
  TIDEWELL_COM_METHOD(41, add_NewWindowRequested,
                      (ICoreWebView2NewWindowRequestedEventHandler * handler,
                       EventRegistrationToken* token));
  TIDEWELL_COM_UNUSED(42, remove_NewWindowRequested);
  TIDEWELL_COM_UNUSED(43, add_DocumentTitleChanged);
  TIDEWELL_COM_UNUSED(44, remove_DocumentTitleChanged);
  TIDEWELL_COM_UNUSED(45, get_DocumentTitle);
  TIDEWELL_COM_UNUSED(46, AddHostObjectToScript);
  TIDEWELL_COM_UNUSED(47, RemoveHostObjectFromScript);
  TIDEWELL_COM_UNUSED(48, OpenDevToolsWindow);
  TIDEWELL_COM_UNUSED(49, add_ContainsFullScreenElementChanged);
  TIDEWELL_COM_UNUSED(50, remove_ContainsFullScreenElementChanged);
  TIDEWELL_COM_UNUSED(51, get_ContainsFullScreenElement);
  // Works together with slot 54: this names who answers, the filter names which requests are
  // offered.
  TIDEWELL_COM_METHOD(52, add_WebResourceRequested,
                      (ICoreWebView2WebResourceRequestedEventHandler * handler,
                       EventRegistrationToken* token));
  TIDEWELL_COM_UNUSED(53, remove_WebResourceRequested);
  // `uri` may contain the wildcard *, so one filter can cover a whole host.
  TIDEWELL_COM_METHOD(54, AddWebResourceRequestedFilter, (LPCWSTR uri, WebResourceContext context));
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID kIid{
      0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  TIDEWELL_COM_SLOTS();
  // The string is allocated for the caller, who frees it with CoTaskMemFree; the same goes for the
  // other LPWSTR results below. It is the address of the document that posted the message, which
  // the origin check relies on.
  TIDEWELL_COM_METHOD(0, get_Source, (LPWSTR * source));
  TIDEWELL_COM_UNUSED(1, get_WebMessageAsJson);
  // Fails when the page posted something other than a string. NativeBridge then sees empty text.
  TIDEWELL_COM_METHOD(2, TryGetWebMessageAsString, (LPWSTR * message));
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID kIid{
      0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, get_Uri, (LPWSTR * uri));
  // Tells a click or similar act of the user from a navigation that a script began.
  TIDEWELL_COM_METHOD(1, get_IsUserInitiated, (BOOL * user_initiated));
  TIDEWELL_COM_UNUSED(2, get_IsRedirected);
  TIDEWELL_COM_UNUSED(3, get_RequestHeaders);
  TIDEWELL_COM_UNUSED(4, get_Cancel);
  // Takes effect only when called while the event is being handled.
  TIDEWELL_COM_METHOD(5, put_Cancel, (BOOL cancel));
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID kIid{
      0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  TIDEWELL_COM_SLOTS();
  TIDEWELL_COM_METHOD(0, get_Uri, (LPWSTR * uri));
  TIDEWELL_COM_UNUSED(1, put_NewWindow);
  TIDEWELL_COM_UNUSED(2, get_NewWindow);
  // With TRUE and no window supplied, the runtime opens no window of its own.
  TIDEWELL_COM_METHOD(3, put_Handled, (BOOL handled));
  TIDEWELL_COM_UNUSED(4, get_Handled);
  // The same method as in ICoreWebView2NavigationStartingEventArgs, but in slot 5 here and slot 1
  // there: slot numbers cannot be carried from one interface to another.
  TIDEWELL_COM_METHOD(5, get_IsUserInitiated, (BOOL * user_initiated));
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID kIid{
      0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  TIDEWELL_COM_SLOTS();
  // The first slot is the only one declared, so the method, headers and body of a request cannot
  // be read through this type.
  TIDEWELL_COM_METHOD(0, get_Uri, (LPWSTR * uri));
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID kIid{
      0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  TIDEWELL_COM_SLOTS();
  // Hands out a reference the caller has to release.
  TIDEWELL_COM_METHOD(0, get_Request, (ICoreWebView2WebResourceRequest * *request));
  TIDEWELL_COM_UNUSED(1, get_Response);
  // The response given here replaces the network's. A request left without one goes on to the
  // network as usual, so a host that must stay local needs a response even for a file that is not
  // found.
  TIDEWELL_COM_METHOD(2, put_Response, (ICoreWebView2WebResourceResponse * response));
};

// WebView2Loader.dll's entry point, the documented way to the runtime.
using CreateEnvironmentFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder, IUnknown* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

#undef TIDEWELL_COM_UNUSED
#undef TIDEWELL_COM_METHOD
#undef TIDEWELL_COM_SLOTS

}  // namespace tidewell::webview2
