// The speech service: a queue of at most 32 texts and one worker thread that owns the speech
// engine, initializes it from the data files in the program's directory, and synthesizes and
// plays the queued texts one after another. Every function is called from the controller's
// thread; none throws.
#pragma once

#include "win32.h"

extern "C" {

// Starts the service; TRUE when it was already started or has just been started.
BOOL NarrixVocalizeInitialize(void);

// Ends the worker and waits for it; an utterance playing plays to its end, a paused one is cut.
// Does nothing when the service is not started.
void NarrixVocalizeTerminate(void);

// Queues a copy of the NUL-terminated text; drops it silently when it cannot be queued (service
// not accepting, queue full, empty text, invalid UTF-16).
void NarrixVocalizeText(const WCHAR* text);

// While busy: empties the queue, cuts the playback and discards the text in hand; TRUE only
// then. While idle it changes nothing: a text queued but not yet taken is still spoken.
BOOL NarrixVocalizeStop(void);

// Texts the worker takes from now on are spoken at percent (50 to 250, clamped) of the voice's
// own rate; 100 until set. A text already taken keeps the rate it was taken with.
#define NARRIX_SLOWEST_RATE 50
#define NARRIX_NORMAL_RATE 100
#define NARRIX_FASTEST_RATE 250
void NarrixVocalizeSetRate(UINT percent);

// TRUE from the moment the worker takes a text until it finds the queue empty.
BOOL NarrixVocalizeIsBusy(void);

// While busy: requests a pause (never a resume) and returns TRUE; otherwise FALSE.
BOOL NarrixVocalizePausePlayback(void);

// While busy: flips the playback pause request; otherwise nothing.
void NarrixVocalizeTogglePlaybackPause(void);

// TRUE while the service takes texts: from its start until its termination, unless the worker
// could not start the engine, after which every text is dropped.
BOOL NarrixVocalizeAcceptsText(void);

// The number of texts queued and not yet taken by the worker; 0 when the service is not started.
// With NarrixVocalizeIsBusy read after it, a caller that queued texts knows they have all been
// spoken when both are 0. Answers at once, without the lock, so the keyboard hook may ask.
UINT NarrixVocalizeQueuedTexts(void);

// How the worker's start of the engine went: still starting (also while the service is not
// started), ready, or failed, after which no text is spoken; or ready but the voice failed its
// last utterance (damaged: its output only silence or not numbers, or its stored sound cut
// short), after which texts are still taken and the next one that speaks makes it ready again.
#define NARRIX_SPEECH_STARTING 0
#define NARRIX_SPEECH_READY 1
#define NARRIX_SPEECH_FAILED 2
#define NARRIX_SPEECH_DAMAGED 3
LONG NarrixVocalizeStartState(void);

// After a failed start, or while the voice is damaged: the data file the engine could not load
// or that failed, named as in the program's folder ("models/en_US-hfc_male-medium.onnx"),
// copied into name (cut to size, terminated), and whether the file is missing. Its length; 0
// when no file was at fault (ONNX Runtime did not start) or speech has not failed.
UINT NarrixVocalizeFailedFile(WCHAR* name, UINT size, BOOL* missing);

}  // extern "C"
