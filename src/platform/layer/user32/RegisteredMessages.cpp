// Registered window messages: one number per name for the whole desktop, from 0xC000 up.
#include <map>
#include <mutex>
#include <string>

#include "../machinery/Internal.h"
#include "User32.h"

namespace {

struct RegisteredMessages {
    std::mutex lock;
    std::map<std::u16string, UINT> numbers;  // by folded name
    UINT next = 0xC000;
};

RegisteredMessages& TheRegisteredMessages() {
    static auto* messages = new RegisteredMessages;
    return *messages;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (name == nullptr || *name == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string folded = NarrixLayer::FoldCase(name);
    RegisteredMessages& messages = TheRegisteredMessages();
    std::lock_guard<std::mutex> lock(messages.lock);
    const auto [entry, added] = messages.numbers.emplace(folded, messages.next);
    if (added) ++messages.next;
    return entry->second;
}
