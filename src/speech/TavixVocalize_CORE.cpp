// The vocalizer frame: the order of the stages and the frame's own failure lines.
#include <cmath>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

// Runs one stage. The stages' containers throw when memory runs out; nothing may be thrown out
// of the engine, so that becomes the stage's failure, reported as any other.
template <typename Stage>
bool TavixRunStage(const char* doing, Stage stage) {
    try {
        // A stage's own false is passed on without a line from here, so any reason must come from
        // the stage itself or from the caller.
        return stage();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Both handlers end up here, so running out of memory reads as "not enough memory to "
    // followed by the words in doing.
    return TavixReportFailure("not enough memory to ", doing, ".");
}

// Whether the samples are what a voice that works makes for a text with phonemes: sound, not
// only zeros, and numbers throughout. A damaged voice (its stored sound zeroed, or garbage read
// as floats) makes silence or values that are not numbers; either is reported.
bool TavixVoiceSpoke(const std::vector<float>& samples) {
    bool sound = false;
    for (const float sample : samples) {
        if (!std::isfinite(sample)) {
            return TavixReportFailure("the voice made samples that are not numbers.");
        }
        sound = sound || sample != 0.0f;
    }
    return sound || TavixReportFailure("the voice made only silence.");
}

// The file of the voice that is at fault when its output is: its stored sound where it has
// one, else the model.
const std::string& TavixVoiceFile(const TavixVocalizeONNX& onnx) {
    return onnx.stored_sound.empty() ? onnx.model_path : onnx.stored_sound;
}

// Gives back a buffer's memory once the stage after it has made its successor.
template <typename Buffer>
void TavixRelease(Buffer& buffer) {
    // The swap hands the storage to a temporary that frees it at the end of this statement;
    // clear() would empty the buffer but could keep its capacity.
    Buffer().swap(buffer);
}

}  // namespace

namespace {

// Where an initialization failed; the failures of the steps in the frame's order.
enum class TavixStartFailure { None, Model, TavixDictionary, GeneralDictionary };

// Loads the two dictionaries in order; the first that failed.
TavixStartFailure TavixLoadDictionaries(TavixVocalizer& vocalizer, const std::string& tavix_path,
                                        const std::string& general_path) {
    if (!TavixRunStage("load the Tavix pronunciation dictionary", [&] {
            return TavixVocalizeLoadPronunciations(tavix_path, vocalizer.pronunciations.tavix);
        })) {
        return TavixStartFailure::TavixDictionary;
    }
    if (!TavixRunStage("load the general pronunciation dictionary", [&] {
            return TavixVocalizeLoadPronunciations(general_path, vocalizer.pronunciations.general);
        })) {
        return TavixStartFailure::GeneralDictionary;
    }
    return TavixStartFailure::None;
}

bool TavixInitialize(TavixVocalizer& vocalizer, const std::string& model_path,
                     const std::string& configuration_path,
                     const std::string& tavix_dictionary_path,
                     const std::string& general_dictionary_path, bool concurrently) {
    vocalizer.initialized = false;
    vocalizer.failed_file.clear();
    if (!TavixRunStage("read the voice configuration", [&] {
            return TavixVocalizeLoadJSON(configuration_path, vocalizer.configuration);
        })) {
        vocalizer.failed_file = configuration_path;
        return TavixReportFailure("cannot read voice configuration.");
    }
    TavixStartFailure dictionaries = TavixStartFailure::None;
    std::thread loader;
    if (concurrently) {
        try {
            loader = std::thread([&] {
                dictionaries = TavixLoadDictionaries(vocalizer, tavix_dictionary_path,
                                                     general_dictionary_path);
            });
        } catch (const std::system_error&) {
            concurrently = false;  // no thread to be had: one after the other
        }
    }
    const bool started = TavixRunStage("start ONNX Runtime",
                                       [&] { return TavixVocalizeInitializeONNX(vocalizer.onnx); });
    const bool loaded = started && TavixRunStage("load the ONNX model", [&] {
                            return TavixVocalizeLoadModelONNX(vocalizer.onnx, model_path);
                        });
    if (loader.joinable()) loader.join();
    if (!started) return TavixReportFailure("cannot initialize ONNX.");
    TavixStartFailure failure = TavixStartFailure::Model;
    if (loaded) {
        failure = concurrently ? dictionaries
                               : TavixLoadDictionaries(vocalizer, tavix_dictionary_path,
                                                       general_dictionary_path);
    }
    switch (failure) {
        case TavixStartFailure::None:
            vocalizer.initialized = true;
            return true;
        case TavixStartFailure::Model:
            TavixReportFailure("cannot load ONNX model.");
            vocalizer.failed_file = TavixVocalizeModelFileAtFault(model_path);
            break;
        case TavixStartFailure::TavixDictionary:
            TavixReportFailure("cannot load Tavix pronunciation dictionary.");
            vocalizer.failed_file = tavix_dictionary_path;
            break;
        case TavixStartFailure::GeneralDictionary:
            TavixReportFailure("cannot load general pronunciation dictionary.");
            vocalizer.failed_file = general_dictionary_path;
            break;
    }
    TavixVocalizeTerminateONNX(vocalizer.onnx);
    return false;
}

}  // namespace

bool TavixVocalizerInitialize(TavixVocalizer& vocalizer, const std::string& model_path,
                              const std::string& configuration_path,
                              const std::string& tavix_dictionary_path,
                              const std::string& general_dictionary_path) {
    return TavixInitialize(vocalizer, model_path, configuration_path, tavix_dictionary_path,
                           general_dictionary_path, false);
}

bool TavixVocalizerInitializeConcurrently(TavixVocalizer& vocalizer, const std::string& model_path,
                                          const std::string& configuration_path,
                                          const std::string& tavix_dictionary_path,
                                          const std::string& general_dictionary_path) {
    return TavixInitialize(vocalizer, model_path, configuration_path, tavix_dictionary_path,
                           general_dictionary_path, true);
}

bool TavixVocalize(TavixVocalizer& vocalizer, const std::string& text,
                   std::vector<float>& samples) {
    samples.clear();
    if (!vocalizer.initialized) return TavixReportFailure("vocalizer is not initialized.");
    vocalizer.failed_file.clear();
    std::string normalized;
    if (!TavixRunStage("normalize the text",
                       [&] { return TavixVocalizePreprocess(text, normalized); })) {
        return false;
    }
    std::string phonemes;
    if (!TavixRunStage("convert the text to phonemes", [&] {
            return TavixVocalizeTextToPhonemes(vocalizer.pronunciations, normalized, phonemes);
        })) {
        return false;
    }
    TavixRelease(normalized);
    std::vector<int64_t> ids;
    if (!TavixRunStage("encode the phonemes", [&] {
            return TavixVocalizePhonemesToIDs(vocalizer.configuration, phonemes, ids);
        })) {
        return false;
    }
    TavixRelease(phonemes);
    const TavixVocalizeVoiceConfiguration& voice = vocalizer.configuration;
    bool synthesized = TavixRunStage("synthesize the text", [&] {
        return TavixVocalizeSynthesizeIdsONNX(vocalizer.onnx, ids, voice.noise_scale,
                                              voice.length_scale, voice.noise_w, samples);
    });
    const bool damaged = synthesized ? !TavixVoiceSpoke(samples) : vocalizer.onnx.damaged;
    if (damaged) {
        vocalizer.failed_file = TavixVoiceFile(vocalizer.onnx);
        synthesized = false;
    }
    if (!synthesized) samples.clear();
    return synthesized;
}

bool TavixVocalizeToWAV(TavixVocalizer& vocalizer, const std::string& text,
                        const std::string& wav_path) {
    std::vector<float> samples;
    if (!TavixVocalize(vocalizer, text, samples)) return false;
    return TavixRunStage("write the WAV file", [&] {
        // The rate comes from the configuration, since the samples themselves carry none.
        return TavixVocalizeWriteWAV(wav_path, samples, vocalizer.configuration.sample_rate);
    });
}

void TavixVocalizerTerminate(TavixVocalizer& vocalizer) {
    if (!vocalizer.initialized) return;
    TavixVocalizeTerminateONNX(vocalizer.onnx);
    // With the session gone, this makes a later TavixVocalize fail with a message and a second
    // terminate do nothing.
    vocalizer.initialized = false;
}
