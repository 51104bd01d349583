#pragma once
// Sets a flag for the lifetime of a scope, so that it is cleared however the scope ends (a busy
// flag while a dialog is shown, a flag while a fetch waits).

namespace kx {

class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace kx
