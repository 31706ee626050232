// The speech engine: UTF-8 text in, mono float samples out.
//
// Every operation returns true on success and reports its own failure once, as one line on the
// standard error stream beginning "TavixVocalizer: ". Progress lines go to the standard output
// stream. Nothing throws for ordinary failures. Records are plain values passed by reference;
// runtime handles inside them are released by the explicit terminate operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TavixPronunciationTable.h"

struct OrtApi;
struct OrtEnv;
struct OrtSessionOptions;
struct OrtSession;

// ---------------------------------------------------------------------------------------------
// Voice configuration (TavixVocalize_JSON)

struct TavixVocalizeVoiceConfiguration {
    int32_t sample_rate = 0;
    int32_t num_speakers = 0;
    float noise_scale = 0.0f;
    float length_scale = 0.0f;
    float noise_w = 0.0f;
    std::string phoneme_type;
    std::string voice;
    // One phoneme symbol (UTF-8) to its IDs; keys ordered by plain byte comparison.
    std::map<std::string, std::vector<int64_t>> phoneme_id_map;
};

// Reads the voice's JSON file into the record. True when every required setting was found and
// the phoneme map was scanned up to its closing brace. Fields stored before a failure keep
// their new values.
bool TavixVocalizeLoadJSON(const std::string& path, TavixVocalizeVoiceConfiguration& configuration);

// Prints the record as nine lines on the standard output stream.
void TavixVocalizeDisplayJSON(const TavixVocalizeVoiceConfiguration& configuration);

// Speech rates a user may choose, in percent of the voice's own rate.
constexpr int kTavixSlowestRate = 50;
constexpr int kTavixNormalRate = 100;
constexpr int kTavixFastestRate = 250;

// The length scale that makes a voice of that own length scale speak at percent of its own rate
// (clamped to the rates above): exactly the voice's own at 100, durations shortened in
// proportion above it and lengthened below it.
float TavixVocalizeLengthScaleForRate(float voice_length_scale, int percent);

// Phoneme string to IDs: "^", "_", then each code point followed by "_", then "$". The output is
// emptied first; after a failure it holds the IDs appended before it.
bool TavixVocalizePhonemesToIDs(const TavixVocalizeVoiceConfiguration& configuration,
                                const std::string& phonemes, std::vector<int64_t>& ids);

// ---------------------------------------------------------------------------------------------
// Pronunciation dictionaries and text to phonemes (TavixVocalize_PHONEME)

struct TavixPronunciationDictionary {
    // Upper-case headword to its ARPAbet symbols (at least one, as written in the file), one
    // entry per headword, ordered by plain byte comparison.
    TavixPronunciationTable entries;
};

// The largest dictionary file loaded: 256 MiB, some seventy times the general dictionary.
constexpr std::uintmax_t kTavixPronunciationFileLimit = std::uintmax_t{256} << 20;

struct TavixPronunciationSystem {
    TavixPronunciationDictionary tavix;    // the program's own, searched first
    TavixPronunciationDictionary general;  // the general dictionary
};

// Replaces the dictionary with the file's entries: one line per entry, the headword folded to
// upper case and cut at its first "(", then its symbols; blank lines, lines without symbols and
// comment lines ("#" or ";;;" first) are skipped, and the first line for a headword wins. False
// (dictionary unchanged) when the file cannot be opened, is not a regular file, or holds more
// than kTavixPronunciationFileLimit bytes (refused before it is read).
bool TavixVocalizeLoadPronunciations(const std::string& path,
                                     TavixPronunciationDictionary& dictionary);

// Loads tavix_path into system.tavix and, only when that succeeded, general_path into
// system.general.
bool TavixVocalizeLoadPronunciationSystem(const std::string& tavix_path,
                                          const std::string& general_path,
                                          TavixPronunciationSystem& system);

// Words to the voice's phoneme string, one space between words. True when every word was
// converted and the result is not empty.
bool TavixVocalizeTextToPhonemes(const TavixPronunciationSystem& pronunciations,
                                 const std::string& text, std::string& phonemes);

// ---------------------------------------------------------------------------------------------
// Number and text normalization (TavixVocalize_PREPROCESS)

// Rewrites numbers, sums of money and percentages as words; always true.
bool TavixVocalizePreprocess(const std::string& text, std::string& normalized);

// Reads one amount of money ("$12.50" gives "Twelve dollars and fifty cents").
bool TavixVocalizeNumberToText(const std::string& text, std::string& words);

// ---------------------------------------------------------------------------------------------
// Neural synthesis (TavixVocalize_ONNX)

struct TavixVocalizeONNX {
    const OrtApi* api = nullptr;  // not owned; null while the record is empty
    OrtEnv* env = nullptr;
    OrtSessionOptions* session_options = nullptr;
    OrtSession* session = nullptr;
    std::size_t input_count = 0;
    std::size_t output_count = 0;
    std::string model_path;    // of the loaded model
    std::string stored_sound;  // the weights file the runtime maps for it; empty when none
    std::uintmax_t stored_sound_size = 0;  // its size when the model was loaded
    int stored_sound_guard = 0;            // the guard over its mapping (TavixStoredSound.h)
    // The stored sound was cut short under the session; a synthesis loads the model again first,
    // once the file has its size again.
    bool damaged = false;
};

// Obtains the function table of API version 30, the environment and the session options (one
// intra-op thread, basic graph optimisation, no memory pool).
bool TavixVocalizeInitializeONNX(TavixVocalizeONNX& onnx);

// Creates the session for the model file and reads its input and output counts. The model, and
// the stored sound beside it (MODEL.data), must be regular files: anything else is refused
// before the runtime opens it, as a file it cannot read. The stored sound the runtime maps is
// guarded: should it be cut short while the session holds it, the synthesis that meets the cut
// fails, and so does each one after it while the file is shorter than it was; the first after
// that loads the model again.
bool TavixVocalizeLoadModelONNX(TavixVocalizeONNX& onnx, const std::string& model_path);

// After the model failed to load: the file at fault, as a path beside the model's. It is one of
// the files the model stores its tensors in when that one is missing, not a regular file,
// unreadable or shorter than its tensors need; otherwise the model itself.
std::string TavixVocalizeModelFileAtFault(const std::string& model_path);

// Rewrites the model file in the form a session with the engine's settings leaves it (its basic
// graph optimisations done), so that loading it later has none left to do; a weights file the
// model names stays as it is. The samples it makes do not change. False, with the model as it
// was, when it cannot be loaded or replaced.
bool TavixVocalizePrepareModelONNX(const std::string& model_path);

// One inference: inputs "input" [1, N], "input_lengths" [1], "scales" [3] (the three scales in
// call order); every element of output "output" becomes a sample. Samples are emptied first. A
// run during which the stored sound was cut short fails, and marks the record damaged.
// The output is copied a piece at a time and each piece's memory given back once copied, so
// that an utterance needs little more than its samples; false, with a failure line, when there
// is no memory for them.
bool TavixVocalizeSynthesizeIdsONNX(TavixVocalizeONNX& onnx, const std::vector<int64_t>& ids,
                                    float noise_scale, float length_scale, float noise_w,
                                    std::vector<float>& samples);

// Gives back to the system what an idle engine need not hold of the files it maps: the pages of
// the runtime's library that the process only reads, and those of the model file and of its
// stored weights ("MODEL.data"). They stay in the system's file cache; what the next synthesis
// needs comes back from there as it is used.
void TavixVocalizeReleaseIdlePagesONNX(const TavixVocalizeONNX& onnx,
                                       const std::string& model_path);

// Prints the model's input and output counts and names on the standard output stream.
void TavixVocalizeDisplayModelONNX(const TavixVocalizeONNX& onnx);

// Releases every handle and returns the record to empty; safe in every state and twice.
void TavixVocalizeTerminateONNX(TavixVocalizeONNX& onnx);

// ---------------------------------------------------------------------------------------------
// WAV writer (TAVIXVOCALIZE_WAV)

// 16-bit mono PCM with the canonical 44-byte header. A file that would pass the 4 GB reach of
// the header's 32-bit sizes is refused before anything is written.
bool TavixVocalizeWriteWAV(const std::string& path, const std::vector<float>& samples,
                           int32_t sample_rate);

// The same file written piece by piece: the header first, each piece's samples after it. A new
// file, or one that replaces a regular file, is written under a temporary name beside it and
// takes the path's place only when finished, so that a failure leaves whatever was there before.
// Other files (devices, pipes) are written in place.
struct TavixVocalizeWAVStream {
    std::string path;                  // as the caller named it
    std::string target;                // where the bytes go: path, or a temporary file beside it
    std::ofstream file;                // open from the opening until the finish or the abandonment
    bool seekable = false;             // whether the finish can go back to the header
    uint64_t samples = 0;              // written so far
    std::optional<uint64_t> declared;  // the samples the header gives; none when it gives none
};

// The sizes a header gives when the length is not known as the file begins and the file cannot
// seek back to fill them in (a pipe): the RIFF chunk and its data run to the end of the stream,
// as readers of streamed WAV take them.
constexpr uint32_t kTavixVocalizeStreamedWAVSize = 0xFFFFFFFF;

// Creates the file, or opens the device or pipe, and notes whether it can seek back; writes
// nothing yet, so that a caller learns before making any sound whether it can be written.
bool TavixVocalizeOpenWAV(TavixVocalizeWAVStream& wav, const std::string& path);

// Writes the header for `declared_samples` samples, or for a length not known yet: a file that
// can seek back has its sizes filled in by TavixVocalizeFinishWAV, any other gets the streamed
// sizes. A declared length whose sizes would pass 4 GB is refused, writing nothing.
bool TavixVocalizeWriteWAVHeader(TavixVocalizeWAVStream& wav, int32_t sample_rate,
                                 std::optional<std::size_t> declared_samples);

// TavixVocalizeOpenWAV, then TavixVocalizeWriteWAVHeader.
bool TavixVocalizeBeginWAV(TavixVocalizeWAVStream& wav, const std::string& path,
                           int32_t sample_rate,
                           std::optional<std::size_t> declared_samples = std::nullopt);

// Writes the samples after those already written, and the header before them if it is still
// held, out to the file. False, writing nothing, when a header with sizes would pass 4 GB;
// false when writing failed.
bool TavixVocalizeAppendWAV(TavixVocalizeWAVStream& wav, const std::vector<float>& samples);

// Fills in the sizes where the header needs them, closes the file and puts it in the path's
// place. False when the header gives another length than was written and the file cannot seek
// back to it.
bool TavixVocalizeFinishWAV(TavixVocalizeWAVStream& wav);

// Closes an unfinished file and removes what was written under a temporary name; harmless on a
// finished or never begun stream.
void TavixVocalizeAbandonWAV(TavixVocalizeWAVStream& wav);

// One second of a 440 Hz sine at a tenth of full scale.
bool TavixVocalizeWriteRegressionWAV(const std::string& path, int32_t sample_rate);

// ---------------------------------------------------------------------------------------------
// Audio playback (TavixVocalize_PLAY)

// Process-wide requests polled by TavixVocalizePlaySamples; callable from any thread.
void TavixVocalizeRequestPlaybackPause();
void TavixVocalizeTogglePlaybackPause();
void TavixVocalizeResetPlaybackPause();
void TavixVocalizeRequestStopPlayback();
void TavixVocalizeResetPlaybackStop();
// Whether a pause is requested now.
bool TavixVocalizePlaybackPauseRequested();

// Plays the samples as 16-bit mono PCM on the default wave-out device; blocks until they have
// played out (true) or a stop or a device failure ended them (false). A pause requested while
// playing pauses the device until the request is lifted. Trace lines go to the debugger output.
bool TavixVocalizePlaySamples(const std::vector<float>& samples, int32_t sample_rate);

// The same, taking the samples: they are converted in their own memory, so the utterance is not
// held twice, and released once played.
bool TavixVocalizePlaySamples(std::vector<float>&& samples, int32_t sample_rate);

// ---------------------------------------------------------------------------------------------
// The vocalizer frame (TavixVocalize_CORE)

struct TavixVocalizer {
    TavixVocalizeVoiceConfiguration configuration;
    TavixVocalizeONNX onnx;
    TavixPronunciationSystem pronunciations;
    bool initialized = false;
    // After a failed initialization: the path of the data file that could not be loaded; empty
    // when ONNX Runtime did not start. After an utterance the voice failed (its output only
    // silence or not numbers, or its stored sound cut short): the voice's file at fault; empty
    // after any other utterance.
    std::string failed_file;

    TavixVocalizer() = default;
    TavixVocalizer(const TavixVocalizer&) = delete;
    TavixVocalizer& operator=(const TavixVocalizer&) = delete;
};

// Loads the voice configuration, starts ONNX Runtime, loads the model, then the program's own
// and the general dictionary. All paths are UTF-8.
bool TavixVocalizerInitialize(TavixVocalizer& vocalizer, const std::string& model_path,
                              const std::string& configuration_path,
                              const std::string& tavix_dictionary_path,
                              const std::string& general_dictionary_path);

// The same, with the two dictionaries loaded on a thread of their own while ONNX Runtime starts
// and loads the model, for a program that waits for its first text to be spoken: the record and
// the frame's lines are those of TavixVocalizerInitialize, but that when the runtime or the model
// fails, the dictionaries have been loaded (and a dictionary's own failure line written) too.
bool TavixVocalizerInitializeConcurrently(TavixVocalizer& vocalizer, const std::string& model_path,
                                          const std::string& configuration_path,
                                          const std::string& tavix_dictionary_path,
                                          const std::string& general_dictionary_path);

// Text to samples: normalization, phonemes, IDs, synthesis. Samples are emptied first. Samples
// that are all zeros, or not all numbers, are a voice that failed: false, with a line.
bool TavixVocalize(TavixVocalizer& vocalizer, const std::string& text, std::vector<float>& samples);

// TavixVocalize, then the samples to a WAV file at the voice's sample rate.
bool TavixVocalizeToWAV(TavixVocalizer& vocalizer, const std::string& text,
                        const std::string& wav_path);

// Releases the ONNX Runtime state of an initialized record.
void TavixVocalizerTerminate(TavixVocalizer& vocalizer);
