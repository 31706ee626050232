// The speech service between the controller (UTF-16, main thread) and the engine (UTF-8, worker
// thread). SpeechLock guards the queue and SpeechActive and orders the stop protocol against the
// worker's take step; the busy flag and the generation counter are interlocked values.
#include "Narrix_VOCALIZE.h"

#include <malloc.h>  // malloc_trim, _heapmin

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "NarrixProgramFolder.h"
#include "TavixVocalize.h"

namespace {

constexpr std::size_t kSpeechQueueLimit = 32;
static_assert(NARRIX_SLOWEST_RATE == kTavixSlowestRate && NARRIX_NORMAL_RATE == kTavixNormalRate &&
              NARRIX_FASTEST_RATE == kTavixFastestRate);

std::deque<std::string> SpeechQueue;
CRITICAL_SECTION SpeechLock;
HANDLE SpeechEvent = nullptr;  // auto-reset: a text was queued
HANDLE StopEvent = nullptr;    // manual-reset, never reset: the worker must end
HANDLE SpeechThread = nullptr;
LONG SpeechBusy = 0;
LONG SpeechActive = 0;  // under SpeechLock
LONG SpeechGeneration = 0;
// SpeechQueue's size, written under SpeechLock, read without it. A text taken leaves the count
// only once SpeechBusy is 1, so that it is always counted by one of the two.
LONG SpeechQueued = 0;
TavixVocalizer Vocalizer;            // the worker's alone
LONG SpeechRate = kTavixNormalRate;  // interlocked: the rate for texts taken from now on
// The worker's: the length scale of the voice as loaded, and the rate it was last set for.
float VoiceLengthScale = 0.0f;
LONG AppliedRate = kTavixNormalRate;
LONG StartState = NARRIX_SPEECH_STARTING;
// Written by the worker before StartState becomes NARRIX_SPEECH_FAILED or _DAMAGED, and cleared
// only after it has become ready again; under FailedFileLock.
std::mutex FailedFileLock;
std::u16string FailedFile;
LONG FailedFileMissing = 0;
std::string VoiceModelFile;  // the worker's

// Leaves SpeechLock however the scope ends.
class SpeechLockScope {
public:
    SpeechLockScope() { EnterCriticalSection(&SpeechLock); }
    ~SpeechLockScope() { LeaveCriticalSection(&SpeechLock); }
    SpeechLockScope(const SpeechLockScope&) = delete;
    SpeechLockScope& operator=(const SpeechLockScope&) = delete;
};

LONG InterlockedRead(LONG volatile* value) { return InterlockedCompareExchange(value, 0, 0); }

bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Under SpeechLock, after every change of the queue.
void QueueChanged() { InterlockedExchange(&SpeechQueued, static_cast<LONG>(SpeechQueue.size())); }

// The file the engine could not load, by its name in the program's folder.
void NoteFailedFile(const std::string& directory) {
    const std::string& path = Vocalizer.failed_file;
    if (path.empty()) return;
    const std::u8string bytes(path.begin(), path.end());
    std::error_code error;
    const LONG missing = std::filesystem::exists(std::filesystem::path(bytes), error) ? 0 : 1;
    const std::string name =
        path.compare(0, directory.size(), directory) == 0 ? path.substr(directory.size()) : path;
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (units <= 0) return;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                        reinterpret_cast<WCHAR*>(wide.data()), units);
    std::lock_guard<std::mutex> lock(FailedFileLock);
    FailedFile = std::move(wide);
    FailedFileMissing = missing;
}

// The worker's program folder, where the data files lie; found at its start.
std::string DataDirectory;

// After an utterance: a voice that failed it (its file noted by the engine) is named for the
// tray until one speaks again. Returns whether the utterance was spoken.
bool NoteVoice(bool spoken) {
    if (spoken) {
        if (InterlockedCompareExchange(&StartState, NARRIX_SPEECH_READY, NARRIX_SPEECH_DAMAGED) ==
            NARRIX_SPEECH_DAMAGED) {
            std::lock_guard<std::mutex> lock(FailedFileLock);
            FailedFile.clear();
        }
    } else if (!Vocalizer.failed_file.empty()) {
        NoteFailedFile(DataDirectory);
        InterlockedExchange(&StartState, NARRIX_SPEECH_DAMAGED);
    }
    return spoken;
}

// Before each text: the configuration's length scale for the rate asked for, so that the engine
// takes it unchanged as the voice's own.
void ApplySpeechRate() {
    const LONG rate = InterlockedRead(&SpeechRate);
    if (rate == AppliedRate) return;
    Vocalizer.configuration.length_scale = TavixVocalizeLengthScaleForRate(VoiceLengthScale, rate);
    AppliedRate = rate;
}

bool StartVocalizer() {
    const std::string directory = ProgramDirectory();
    DataDirectory = directory;
    if (directory.empty()) return false;
    const NarrixDataFiles files = NarrixDataFilesIn(directory);
    VoiceModelFile = files.model;
    if (TavixVocalizerInitialize(Vocalizer, files.model, files.configuration, files.tavix,
                                 files.general)) {
        VoiceLengthScale = Vocalizer.configuration.length_scale;
        AppliedRate = kTavixNormalRate;
        return true;
    }
    NoteFailedFile(directory);
    return false;
}

// Makes the C library give back the memory of large blocks when they are freed, as it does at
// first: once it has freed a large block it keeps blocks up to that size (up to 32 MB) in its
// heaps, and the heap of a thread other than the first keeps its free end, which no trim
// returns. For the worker, whose utterances make blocks of every size, before it loads anything.
void KeepFreedMemoryReturnable() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
}

// Gives back to the system what an utterance left behind, so that the resident program idles
// near its start figure after any text: the memory it freed, which the C library keeps for later
// use, and the pages of the runtime's library and of the voice that it read.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#elif defined(_WIN32)
    _heapmin();
#endif
    TavixVocalizeReleaseIdlePagesONNX(Vocalizer.onnx, VoiceModelFile);
}

unsigned WINAPI SpeechWorker(void*) {
    OutputDebugStringW(TEXT("SpeechWorker arrive \n"));
    // StopEvent first: when both are signalled, the wait reports the stop.
    const HANDLE handles[2] = {StopEvent, SpeechEvent};
    bool started = false;
    KeepFreedMemoryReturnable();
    try {
        started = StartVocalizer();
    } catch (...) {
        TavixVocalizeTerminateONNX(Vocalizer.onnx);  // whatever the interrupted start created
        started = false;
    }
    if (!started) {
        EnterCriticalSection(&SpeechLock);
        SpeechActive = 0;
        SpeechQueue.clear();
        InterlockedExchange(&SpeechBusy, 0);
        QueueChanged();
        LeaveCriticalSection(&SpeechLock);
        InterlockedExchange(&StartState, NARRIX_SPEECH_FAILED);
        OutputDebugStringW(TEXT(
            "SpeechWorker a LeaveCriticalSection Unable to initialize TavixVocalizer return 1\n"));
        return 1;
    }
    InterlockedExchange(&StartState, NARRIX_SPEECH_READY);

    for (;;) {
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
        if (Signalled(handles[0])) continue;  // the next wait reports the stop
        for (;;) {
            std::string Text;
            LONG Generation = 0;
            EnterCriticalSection(&SpeechLock);
            OutputDebugStringW(TEXT("SpeechWorker b if (!SpeechQueue.empty())\n"));
            if (!SpeechQueue.empty()) {
                OutputDebugStringW(
                    TEXT("SpeechWorker in if (!SpeechQueue.empty()) b "
                         "Text.swap(SpeechQueue.front());\n"));
                Text.swap(SpeechQueue.front());
                OutputDebugStringW(TEXT(
                    "SpeechWorker in if (!SpeechQueue.empty()) a Text.swap(SpeechQueue.front()); "
                    "b SpeechQueue.pop_front();\n"));
                SpeechQueue.pop_front();
                OutputDebugStringW(
                    TEXT("SpeechWorker in if (!SpeechQueue.empty()) a SpeechQueue.pop_front(); b "
                         "InterlockedExchange(&SpeechBusy, 1);\n"));
                InterlockedExchange(&SpeechBusy, 1);
                QueueChanged();
                OutputDebugStringW(TEXT(
                    "SpeechWorker in if (!SpeechQueue.empty()) a InterlockedExchange(&SpeechBusy, "
                    "1); b Generation = InterlockedCompareExchange\n"));
                Generation = InterlockedRead(&SpeechGeneration);
                OutputDebugStringW(
                    TEXT("SpeechWorker in if (!SpeechQueue.empty()) a Generation = "
                         "InterlockedCompareExchange b TavixVocalizeResetPlaybackStop\n"));
                TavixVocalizeResetPlaybackStop();
                OutputDebugStringW(TEXT(
                    "SpeechWorker in if (!SpeechQueue.empty()) a TavixVocalizeResetPlaybackStop "
                    "b TavixVocalizeResetPlaybackPause\n"));
                TavixVocalizeResetPlaybackPause();
                OutputDebugStringW(
                    TEXT("SpeechWorker in if (!SpeechQueue.empty()) a "
                         "TavixVocalizeResetPlaybackPause\n"));
            } else {
                OutputDebugStringW(
                    TEXT("SpeechWorker in if (!SpeechQueue.empty()) else b "
                         "InterlockedExchange(&SpeechBusy, "
                         "0)\n"));
                InterlockedExchange(&SpeechBusy, 0);
                OutputDebugStringW(
                    TEXT("SpeechWorker in if (!SpeechQueue.empty()) else a "
                         "InterlockedExchange(&SpeechBusy, "
                         "0)\n"));
            }
            OutputDebugStringW(TEXT("SpeechWorker b LeaveCriticalSection \n"));
            LeaveCriticalSection(&SpeechLock);
            OutputDebugStringW(TEXT("SpeechWorker a LeaveCriticalSection; b if (Text.empty()\n"));
            if (Text.empty()) {
                OutputDebugStringW(
                    TEXT("SpeechWorker a LeaveCriticalSection; if (Text.empty() break;\n"));
                break;
            }
            OutputDebugStringW(TEXT("SpeechWorker b try \n"));
            try {
                ApplySpeechRate();
                std::vector<float> samples;
                // A stop since the take advanced the generation: its samples are never played.
                if (InterlockedRead(&SpeechGeneration) == Generation &&
                    NoteVoice(TavixVocalize(Vocalizer, Text, samples)) &&
                    InterlockedRead(&SpeechGeneration) == Generation && !Signalled(handles[0])) {
                    OutputDebugStringW(
                        TEXT("SpeechWorker b TavixVocalizePlaySamples Starting audio playback\n"));
                    TavixVocalizePlaySamples(std::move(samples),
                                             Vocalizer.configuration.sample_rate);
                    OutputDebugStringW(TEXT("SpeechWorker a TavixVocalizePlaySamples\n"));
                }
            } catch (...) {
                OutputDebugStringW(TEXT("Narrix: vocalization failed.\n"));
            }
            std::string().swap(Text);
            ReturnFreedMemory();
            if (Signalled(handles[0])) break;  // the next wait reports the stop
        }
    }

    OutputDebugStringW(TEXT("SpeechWorker b InterlockedExchange\n"));
    InterlockedExchange(&SpeechBusy, 0);
    TavixVocalizerTerminate(Vocalizer);
    OutputDebugStringW(TEXT("SpeechWorker a TavixVocalizerTerminate exit return 0\n"));
    return 0;
}

}  // namespace

extern "C" {

BOOL NarrixVocalizeInitialize(void) {
    if (SpeechThread != nullptr) return TRUE;
    InterlockedExchange(&StartState, NARRIX_SPEECH_STARTING);
    {
        std::lock_guard<std::mutex> lock(FailedFileLock);
        FailedFile.clear();
        FailedFileMissing = 0;
    }
    InitializeCriticalSection(&SpeechLock);
    SpeechEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (SpeechEvent != nullptr && StopEvent != nullptr) {
        EnterCriticalSection(&SpeechLock);
        SpeechActive = 1;
        LeaveCriticalSection(&SpeechLock);
        const uintptr_t thread = _beginthreadex(nullptr, 0, SpeechWorker, nullptr, 0, nullptr);
        if (thread != 0) {
            SpeechThread = reinterpret_cast<HANDLE>(thread);
            return TRUE;
        }
    }
    EnterCriticalSection(&SpeechLock);
    SpeechActive = 0;
    LeaveCriticalSection(&SpeechLock);
    if (SpeechEvent != nullptr) CloseHandle(SpeechEvent);
    if (StopEvent != nullptr) CloseHandle(StopEvent);
    SpeechEvent = nullptr;
    StopEvent = nullptr;
    DeleteCriticalSection(&SpeechLock);
    return FALSE;
}

void NarrixVocalizeTerminate(void) {
    if (SpeechThread == nullptr) return;
    EnterCriticalSection(&SpeechLock);
    SpeechActive = 0;
    SpeechQueue.clear();
    QueueChanged();
    LeaveCriticalSection(&SpeechLock);
    SetEvent(StopEvent);
    // An utterance that is playing plays to its end; a paused one would hold the worker until
    // resumed, so it is cut, as a user who quits expects.
    if (TavixVocalizePlaybackPauseRequested()) TavixVocalizeRequestStopPlayback();
    WaitForSingleObject(SpeechThread, INFINITE);
    CloseHandle(SpeechThread);
    CloseHandle(SpeechEvent);
    CloseHandle(StopEvent);
    SpeechThread = nullptr;
    SpeechEvent = nullptr;
    StopEvent = nullptr;
    DeleteCriticalSection(&SpeechLock);
}

void NarrixVocalizeText(const WCHAR* text) {
    if (SpeechThread == nullptr || text == nullptr || *text == 0) return;
    try {
        std::string utf8 = ConvertToUTF8(text);
        if (utf8.empty()) return;
        SpeechLockScope lock;
        if (SpeechActive == 1 && SpeechQueue.size() < kSpeechQueueLimit) {
            try {
                SpeechQueue.push_back(std::move(utf8));
            } catch (const std::bad_alloc&) {
                return;  // dropped without a message; the scope leaves the lock
            }
            QueueChanged();
            SetEvent(SpeechEvent);
        }
    } catch (...) {
        OutputDebugStringW(TEXT("Narrix: speech submission failed.\n"));
    }
}

BOOL NarrixVocalizeStop(void) {
    OutputDebugStringW(TEXT("NarrixVocalizeStop arrive\n"));
    if (SpeechThread == nullptr) {
        OutputDebugStringW(
            TEXT("NarrixVocalizeStop if (!SpeechThread) SpeechThread is NULL return FALSE\n"));
        return FALSE;
    }
    EnterCriticalSection(&SpeechLock);
    const LONG busy = InterlockedRead(&SpeechBusy);
    const LONG generation = InterlockedRead(&SpeechGeneration);
    // While idle nothing changes: a text queued but not yet taken stays and is spoken.
    if (busy != 0) {
        InterlockedIncrement(&SpeechGeneration);
        SpeechQueue.clear();
        QueueChanged();
        TavixVocalizeRequestStopPlayback();
    }
    LeaveCriticalSection(&SpeechLock);
    WCHAR summary[260];
    wsprintfW(
        summary,
        TEXT("NarrixVocalizeStop\nEXIT NarrixVocalizeStop\nSpeechBusy = %d\nSpeechGeneration = "
             "%ld\nStop requested = %s"),
        busy != 0 ? 1 : 0, generation, busy != 0 ? TEXT("YES") : TEXT("NO"));
    OutputDebugStringW(summary);
    return busy != 0 ? TRUE : FALSE;
}

void NarrixVocalizeSetRate(UINT percent) {
    const UINT rate = std::clamp<UINT>(percent, kTavixSlowestRate, kTavixFastestRate);
    InterlockedExchange(&SpeechRate, static_cast<LONG>(rate));
}

BOOL NarrixVocalizeIsBusy(void) { return InterlockedRead(&SpeechBusy) != 0 ? TRUE : FALSE; }

BOOL NarrixVocalizePausePlayback(void) {
    if (InterlockedRead(&SpeechBusy) == 0) return FALSE;
    TavixVocalizeRequestPlaybackPause();
    return TRUE;
}

void NarrixVocalizeTogglePlaybackPause(void) {
    if (SpeechThread == nullptr) return;
    // Under the lock, so that a toggle is ordered against the take step that resets the request.
    SpeechLockScope lock;
    if (InterlockedRead(&SpeechBusy) != 0) TavixVocalizeTogglePlaybackPause();
}

BOOL NarrixVocalizeAcceptsText(void) {
    if (SpeechThread == nullptr) return FALSE;
    SpeechLockScope lock;
    return SpeechActive == 1 ? TRUE : FALSE;
}

UINT NarrixVocalizeQueuedTexts(void) {
    if (SpeechThread == nullptr) return 0;
    return static_cast<UINT>(InterlockedRead(&SpeechQueued));
}

LONG NarrixVocalizeStartState(void) { return InterlockedRead(&StartState); }

UINT NarrixVocalizeFailedFile(WCHAR* name, UINT size, BOOL* missing) {
    const LONG state = InterlockedRead(&StartState);
    if (state != NARRIX_SPEECH_FAILED && state != NARRIX_SPEECH_DAMAGED) return 0;
    std::lock_guard<std::mutex> lock(FailedFileLock);
    if (FailedFile.empty()) return 0;
    if (missing != nullptr) *missing = FailedFileMissing != 0 ? TRUE : FALSE;
    if (name != nullptr && size > 0) {
        const std::size_t count = std::min<std::size_t>(FailedFile.size(), size - 1);
        FailedFile.copy(reinterpret_cast<char16_t*>(name), count);
        name[count] = 0;
    }
    return static_cast<UINT>(FailedFile.size());
}

}  // extern "C"
