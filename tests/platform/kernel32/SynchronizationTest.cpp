/*
 * Tests events, waits, threads, critical sections, interlocked operations and the tick count. Most
 * event checks use a timeout of 0, which polls the state without blocking, and a successful poll
 * of an auto-reset event also resets it, so the order of the checks matters. Where threads take
 * part, events or joins order the steps, and the long timeout only ends a run that hangs. Handles
 * shared with a thread are closed after that thread has ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "win32.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr DWORD kSafety = 10000;  // ms; only reached when the code under test hangs

TEST(Events, AutoResetIsConsumedByTheWaitItSatisfiesManualResetStays) {
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_TRUE(SetEvent(automatic));  // setting twice still wakes one wait
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    CloseHandle(automatic);
    CloseHandle(manual);
}

TEST(Events, WaitAnyReportsTheLowestSignalledIndexAndConsumesOnlyThatObject) {
    struct Case {
        bool first_signalled, second_signalled;
        DWORD result;
        bool second_still_signalled;
    };
    // The first event is manual-reset, the second auto-reset. With both set, index 0 wins and the
    // second must remain set; with only the second set, the result is WAIT_OBJECT_0 + 1 and the
    // wait has reset it.
    const Case cases[] = {
        {true, true, WAIT_OBJECT_0, true},
        {false, true, WAIT_OBJECT_0 + 1, false},
        {true, false, WAIT_OBJECT_0, false},
        {false, false, WAIT_TIMEOUT, false},
    };
    for (const Case& c : cases) {
        HANDLE stop = CreateEventW(nullptr, TRUE, c.first_signalled, nullptr);
        HANDLE speech = CreateEventW(nullptr, FALSE, c.second_signalled, nullptr);
        const HANDLE both[2] = {stop, speech};
        EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), c.result);
        // This poll also consumes the event, so it can be asked only once per case.
        EXPECT_EQ(WaitForSingleObject(speech, 0) == WAIT_OBJECT_0, c.second_still_signalled);
        CloseHandle(stop);
        CloseHandle(speech);
    }
}

TEST(Events, WaitAllNeedsEveryObjectAndConsumesEachAutoResetOne) {
    HANDLE a = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE both[2] = {a, b};
    // Only a is set, so the wait for both times out, and it must not reset a on the way.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // the failed wait-all took nothing
    SetEvent(a);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    // A wait for any of them finds nothing, which shows that the wait-all above reset both events.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    // The same handle given twice is refused for a wait-all, even though a is a valid event.
    const HANDLE twice[2] = {a, a};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Events, OneSetWakesExactlyOneOfTwoWaiters) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE woke = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, kSafety) == WAIT_OBJECT_0) SetEvent(woke);
        });
    }
    // It does not matter whether the threads are waiting yet: an auto-reset event stays set until
    // a wait takes it.
    SetEvent(event);
    ASSERT_EQ(WaitForSingleObject(woke, kSafety), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // consumed by the one that woke
    SetEvent(event);
    ASSERT_EQ(WaitForSingleObject(woke, kSafety), WAIT_OBJECT_0);
    // The waiters use both handles, so they must have ended before these are closed.
    for (std::thread& waiter : waiters) waiter.join();
    CloseHandle(event);
    CloseHandle(woke);
}

TEST(Waits, TimeOutNoEarlierThanAsked) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto start = steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    // Only the lower bound is checked, because a busy machine can delay the return by any amount.
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));
    CloseHandle(event);
}

TEST(Waits, BadHandlesAndCountsFail) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(event));
    // The handle is closed as well, but the count of 0 decides the error: ERROR_INVALID_PARAMETER,
    // not ERROR_INVALID_HANDLE.
    EXPECT_EQ(WaitForMultipleObjects(0, &event, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Events with a name are not supported; creating one fails instead of giving an unnamed event.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, TEXT("named")), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// Blocks until the event passed as argument is set, so the test decides when the thread ends; the
// return value becomes its exit code.
unsigned WINAPI WaitThenReturn(void* argument) {
    WaitForSingleObject(static_cast<HANDLE>(argument), INFINITE);
    return 42;
}

TEST(Threads, HandleIsSignalledWhenTheThreadEndsAndHoldsItsExitCode) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    const uintptr_t started = _beginthreadex(nullptr, 0, WaitThenReturn, go, 0, &id);
    // _beginthreadex reports failure as 0, as the null start routine at the end of the test also
    // shows.
    ASSERT_NE(started, 0u);
    EXPECT_NE(id, 0u);
    HANDLE thread = reinterpret_cast<HANDLE>(started);
    DWORD code = 0;
    // The thread cannot have ended, since go is not set yet, so its handle is unsignalled and its
    // exit code reads STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(thread, kSafety), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
    CloseHandle(go);
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(CriticalSections, ExcludeOtherThreadsAndLetTheOwnerEnterAgain) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            EnterCriticalSection(&section);
            // A lock that its owner could not enter again would hang here. The section becomes
            // free for the other thread only after the second leave, and the two loops of 10000
            // then add up to exactly 20000.
            EnterCriticalSection(&section);
            ++counter;
            LeaveCriticalSection(&section);
            LeaveCriticalSection(&section);
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(counter, 20000);
    DeleteCriticalSection(&section);
}

TEST(Interlocked, ExchangeCompareExchangeAndIncrementOn32Bits) {
    // The 32-bit and 16-bit sizes must hold even where the native long has 8 bytes and wchar_t has
    // 4.
    static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WCHAR) == 2);
    LONG value = 5;
    EXPECT_EQ(InterlockedExchange(&value, 7), 5);
    // Both exchange functions return the old value, 7 here, whether or not they store; the
    // increment returns the new one.
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 6), 7);  // no match: unchanged
    EXPECT_EQ(value, 7);
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 7), 7);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedIncrement(&value), 10);
    // The increment wraps from the largest value to the smallest.
    value = INT32_MAX;
    EXPECT_EQ(InterlockedIncrement(&value), INT32_MIN);

    LONG shared = 0;
    std::thread other([&] {
        for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    });
    for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    other.join();
    // Exchanging 0 for 0 changes nothing, so this serves as an atomic read.
    EXPECT_EQ(InterlockedCompareExchange(&shared, 0, 0), 20000);
}

TEST(Time, TickCountAdvancesAcrossASleep) {
    NarrixTest::UseRealClock();  // as the program has it
    const DWORD before = GetTickCount();
    Sleep(20);
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFA to 14 is 20. The
    // bound of 19 leaves one millisecond of slack.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 19u);
}

}  // namespace
