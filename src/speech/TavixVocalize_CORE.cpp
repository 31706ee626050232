// The vocalizer frame: the order of the stages and the frame's own failure lines.
#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

bool TavixVocalizerInitialize(TavixVocalizer& vocalizer, const std::string& model_path,
                              const std::string& configuration_path,
                              const std::string& tavix_dictionary_path,
                              const std::string& general_dictionary_path) {
    vocalizer.initialized = false;
    if (!TavixVocalizeLoadJSON(configuration_path, vocalizer.configuration)) {
        return TavixReportFailure("cannot read voice configuration.");
    }
    if (!TavixVocalizeInitializeONNX(vocalizer.onnx)) {
        return TavixReportFailure("cannot initialize ONNX.");
    }
    const char* failure = nullptr;
    if (!TavixVocalizeLoadModelONNX(vocalizer.onnx, model_path)) {
        failure = "cannot load ONNX model.";
    } else if (!TavixVocalizeLoadPronunciations(tavix_dictionary_path,
                                                vocalizer.pronunciations.tavix)) {
        failure = "cannot load Tavix pronunciation dictionary.";
    } else if (!TavixVocalizeLoadPronunciations(general_dictionary_path,
                                                vocalizer.pronunciations.general)) {
        failure = "cannot load general pronunciation dictionary.";
    }
    if (failure != nullptr) {
        TavixReportFailure(failure);
        TavixVocalizeTerminateONNX(vocalizer.onnx);
        return false;
    }
    vocalizer.initialized = true;
    return true;
}

bool TavixVocalize(TavixVocalizer& vocalizer, const std::string& text,
                   std::vector<float>& samples) {
    samples.clear();
    if (!vocalizer.initialized) return TavixReportFailure("vocalizer is not initialized.");
    std::string normalized;
    if (!TavixVocalizePreprocess(text, normalized)) return false;
    std::string phonemes;
    if (!TavixVocalizeTextToPhonemes(vocalizer.pronunciations, normalized, phonemes)) return false;
    std::vector<int64_t> ids;
    if (!TavixVocalizePhonemesToIDs(vocalizer.configuration, phonemes, ids)) return false;
    const TavixVocalizeVoiceConfiguration& voice = vocalizer.configuration;
    return TavixVocalizeSynthesizeIdsONNX(vocalizer.onnx, ids, voice.noise_scale,
                                          voice.length_scale, voice.noise_w, samples);
}

bool TavixVocalizeToWAV(TavixVocalizer& vocalizer, const std::string& text,
                        const std::string& wav_path) {
    std::vector<float> samples;
    if (!TavixVocalize(vocalizer, text, samples)) return false;
    return TavixVocalizeWriteWAV(wav_path, samples, vocalizer.configuration.sample_rate);
}

void TavixVocalizerTerminate(TavixVocalizer& vocalizer) {
    if (!vocalizer.initialized) return;
    TavixVocalizeTerminateONNX(vocalizer.onnx);
    vocalizer.initialized = false;
}
