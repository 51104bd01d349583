#pragma once
// A tray without a desktop: records every add, modify and delete with the record as it was, and
// counts the menu pop-ups. Installed for its lifetime; header-only.

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/tray/TrayIcon.h"

#include <vector>

namespace kx::test {

class FakeTrayView final : public TTrayView {
public:
    struct Call {
        TTrayMessage message;
        TrayIconRecord record;
    };

    FakeTrayView() { TrayShownUnit().IconView = this; }
    ~FakeTrayView() override {
        if (TrayShownUnit().IconView == this)
            TrayShownUnit().IconView = nullptr;
    }
    FakeTrayView(const FakeTrayView&) = delete;
    FakeTrayView& operator=(const FakeTrayView&) = delete;

    std::vector<Call> calls;
    int popups = 0;

    void NotifyIcon(TTrayMessage message, const TrayIconRecord& record) override {
        calls.push_back({message, record});
    }
    void PopupTrayMenu() override { ++popups; }
};

} // namespace kx::test
