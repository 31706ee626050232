// A program whose window records the messages it is posted of the numbers watched: the owner of
// notification icons and shortcut menus in the layer's tests.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "win32.h"

namespace NarrixPlatformTest {

// The callback message of the tests' notification icons.
inline constexpr UINT kCallback = WM_APP + 7;

// A program whose window records the messages it is posted of the numbers watched.
class Owner {
public:
    explicit Owner(std::vector<UINT> watched = {kCallback}, DWORD style = WS_OVERLAPPED)
        : watched_(std::move(watched)) {
        window_ = program_.Create(
            u"IconOwner", u"Owner", style, nullptr, 0,
            [this](HWND, UINT message, WPARAM first, LPARAM second, LRESULT& result) {
                for (UINT each : watched_) {
                    if (each == message) {
                        std::lock_guard<std::mutex> lock(lock_);
                        received_.push_back({message, first, second});
                        result = 0;
                        return true;
                    }
                }
                return false;
            });
    }
    struct Received {
        UINT message;
        WPARAM first;
        LPARAM second;
        bool operator==(const Received&) const = default;
    };
    std::vector<Received> Take() {
        std::lock_guard<std::mutex> lock(lock_);
        return std::exchange(received_, {});
    }
    HWND window() const { return window_; }
    NarrixTest::Program& program() { return program_; }

private:
    std::vector<UINT> watched_;
    NarrixTest::Program program_{u"C:\\Programs\\owner.exe"};
    HWND window_ = nullptr;
    std::mutex lock_;
    std::vector<Received> received_;
};

}  // namespace NarrixPlatformTest
