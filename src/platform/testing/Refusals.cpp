// Failures on demand, by call name.
#include <map>
#include <mutex>

#include "TestSide.h"

namespace {

std::mutex RefusalLock;
// The transparent comparison lets RefusalFor look up a string_view without building a string.
std::map<std::string, DWORD, std::less<>> Refusals;

}  // namespace

namespace NarrixTestSide {

// Zero means the call is not refused, so refusing with error 0 has no effect.
DWORD RefusalFor(const char* call) {
    std::lock_guard<std::mutex> lock(RefusalLock);
    const auto found = Refusals.find(std::string_view(call));
    return found != Refusals.end() ? found->second : 0;
}

}  // namespace NarrixTestSide

namespace NarrixTest {

void Refuse(const std::string& call, DWORD error) {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(RefusalLock);
    // Refusing a call again replaces its earlier error.
    Refusals[call] = error;
}

void StopRefusing(const std::string& call) {
    std::lock_guard<std::mutex> lock(RefusalLock);
    Refusals.erase(call);
}

void StopAllRefusals() {
    std::lock_guard<std::mutex> lock(RefusalLock);
    Refusals.clear();
}

}  // namespace NarrixTest
