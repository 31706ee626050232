// Guarded mappings: a table of address ranges that a bus error handler of the process consults.
// The handler maps fresh zero pages over the rest of a guarded range from the faulting page on
// (one call, so a file cut early costs one fault per mapping) and lets the access run again;
// faults anywhere else go on to the handler that was there before, or end the process as
// without it. Only POSIX systems raise such faults: a mapped file cannot be cut short on
// Windows.
#include "TavixStoredSound.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#ifndef _WIN32
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#endif

std::vector<TavixFileMapping> TavixAddedDataMappings(const std::vector<TavixFileMapping>& before,
                                                     const std::vector<TavixFileMapping>& after) {
    using Identity = std::tuple<std::uintptr_t, std::string, std::uint64_t>;
    std::set<Identity> known;
    for (const TavixFileMapping& mapping : before) {
        known.emplace(mapping.begin, mapping.device, mapping.inode);
    }
    std::set<std::pair<std::string, std::uint64_t>> code;
    for (const TavixFileMapping& mapping : after) {
        if (mapping.executable) code.emplace(mapping.device, mapping.inode);
    }
    std::vector<TavixFileMapping> added;
    for (const TavixFileMapping& mapping : after) {
        if (known.count({mapping.begin, mapping.device, mapping.inode}) == 0 &&
            code.count({mapping.device, mapping.inode}) == 0) {
            added.push_back(mapping);
        }
    }
    return added;
}

#ifdef _WIN32

std::vector<TavixFileMapping> TavixFileMappings() { return {}; }
int TavixGuardMappings(const std::vector<TavixFileMapping>&) { return 0; }
void TavixEndGuard(int) {}
std::uint64_t TavixGuardedFaults(int) { return 0; }

#else

namespace {

// One guarded range; `guard` is 0 while the slot is free. The range is written before the guard
// number is published, and the guard cleared before the range is given up.
struct TavixGuardedRange {
    std::atomic<int> guard{0};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::uint64_t> faults{0};
};

constexpr std::size_t kTavixGuardedRanges = 64;
TavixGuardedRange TavixGuarded[kTavixGuardedRanges];
std::mutex TavixGuardLock;  // registration only; the handler takes no lock
int TavixLastGuard = 0;
std::uintptr_t TavixPageSize = 4096;
struct sigaction TavixPreviousBusHandler {};

void TavixOnBusError(int signal, siginfo_t* info, void* context) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        for (TavixGuardedRange& range : TavixGuarded) {
            if (range.guard.load(std::memory_order_acquire) == 0) continue;
            const std::uintptr_t begin = range.begin.load(std::memory_order_relaxed);
            const std::uintptr_t end = range.end.load(std::memory_order_relaxed);
            if (address < begin || address >= end) continue;
            const std::uintptr_t page = address / TavixPageSize * TavixPageSize;
            // The system call itself: no library wrapper (nor a sanitizer's) runs in the handler.
            const long mapped = syscall(SYS_mmap, page, end - page, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (mapped == static_cast<long>(page)) {
                range.faults.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            break;
        }
    }
    const struct sigaction& previous = TavixPreviousBusHandler;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
        previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
        return;
    }
    // As without the handler: the access runs again and the fault ends the process.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
}

void TavixInstallBusHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        TavixPageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = TavixOnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &TavixPreviousBusHandler);
    });
}

}  // namespace

std::vector<TavixFileMapping> TavixFileMappings() {
    std::vector<TavixFileMapping> mappings;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // begin-end perms offset device inode [path]
        std::istringstream fields(line);
        std::string range, permissions, offset;
        TavixFileMapping mapping;
        if (!(fields >> range >> permissions >> offset >> mapping.device >> mapping.inode)) {
            continue;
        }
        const std::size_t dash = range.find('-');
        if (mapping.inode == 0 || dash == std::string::npos || permissions.size() < 3) continue;
        mapping.begin = std::stoull(range.substr(0, dash), nullptr, 16);
        mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
        mapping.executable = permissions[2] == 'x';
        std::getline(fields >> std::ws, mapping.path);
        mappings.push_back(std::move(mapping));
    }
    return mappings;
}

int TavixGuardMappings(const std::vector<TavixFileMapping>& mappings) {
    if (mappings.empty()) return 0;
    TavixInstallBusHandler();
    std::lock_guard<std::mutex> lock(TavixGuardLock);
    const std::size_t free = static_cast<std::size_t>(
        std::count_if(std::begin(TavixGuarded), std::end(TavixGuarded),
                      [](const TavixGuardedRange& range) { return range.guard.load() == 0; }));
    if (free < mappings.size()) return 0;
    const int guard = ++TavixLastGuard;
    std::size_t next = 0;
    for (const TavixFileMapping& mapping : mappings) {
        while (TavixGuarded[next].guard.load() != 0) ++next;
        TavixGuardedRange& range = TavixGuarded[next];
        range.begin.store(mapping.begin, std::memory_order_relaxed);
        range.end.store(mapping.end, std::memory_order_relaxed);
        range.faults.store(0, std::memory_order_relaxed);
        range.guard.store(guard, std::memory_order_release);
    }
    return guard;
}

void TavixEndGuard(int guard) {
    if (guard == 0) return;
    std::lock_guard<std::mutex> lock(TavixGuardLock);
    for (TavixGuardedRange& range : TavixGuarded) {
        if (range.guard.load() == guard) range.guard.store(0, std::memory_order_release);
    }
}

std::uint64_t TavixGuardedFaults(int guard) {
    std::uint64_t faults = 0;
    if (guard == 0) return faults;
    for (const TavixGuardedRange& range : TavixGuarded) {
        if (range.guard.load(std::memory_order_acquire) == guard) {
            faults += range.faults.load(std::memory_order_relaxed);
        }
    }
    return faults;
}

#endif
