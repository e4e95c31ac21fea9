// A WebView2 handler interface implemented by a C++ callable: reference
// counted as COM wants, answering QueryInterface for IUnknown and its own
// interface, and running the callable through GuardCallback so no exception
// reaches the runtime's frames.
#pragma once

#include <atomic>
#include <utility>

#include "shell/callback_guard.h"
#include "window/webview2/webview2_interfaces.h"

namespace tidewell {

template <typename Interface, typename Body, typename... Args>
class ComHandler final : public Interface {
 public:
  explicit ComHandler(Body body) : body_(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::kIid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    return GuardCallback("WebView2 callback", E_FAIL, [&] { return body_(args...); });
  }

 private:
  std::atomic<ULONG> references_{1};
  Body body_;
};

// The handler for `body`, owned by the caller's one reference: pass it to
// the runtime (which takes its own) and Release it.
template <typename Interface, typename... Args, typename Body>
Interface* MakeHandler(Body body) {
  return new ComHandler<Interface, Body, Args...>(std::move(body));
}

// Holds one reference to a COM object and releases it.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(Interface* adopted) : pointer_(adopted) {}
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr& operator=(ComPtr other) {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() {
    if (pointer_) pointer_->Release();
  }
  // Takes a reference of its own to `borrowed`.
  static ComPtr Borrow(Interface* borrowed) {
    if (borrowed) borrowed->AddRef();
    return ComPtr(borrowed);
  }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For an out parameter: releases what is held and gives the slot.
  Interface** Put() {
    *this = ComPtr();
    return &pointer_;
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace tidewell
