// narrix-say: the speech engine from the command line.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Narrix_VOCALIZE.h"
#include "TavixVocalize.h"
#include "win32.h"

namespace {

constexpr std::string_view kUsage =
    "usage: narrix-say (--normalize | --phonemes | --ids | -o FILE.wav) [--no-normalize]\n"
    "                  [--data DIR] [--verbose] [--] [TEXT...]\n"
    "       narrix-say --play [--] [TEXT...]\n"
    "       narrix-say --test-tone FILE.wav [--rate N]\n"
    "\n"
    "Shows what the speech engine makes of a text, or speaks it into a WAV file. The text is\n"
    "the arguments joined by spaces or, without any, standard input (UTF-8; one line end at its\n"
    "end is dropped). Use -- before a text that begins with \"-\".\n"
    "\n"
    "  --normalize           print the text with numbers, money and percentages as words\n"
    "  --phonemes            print the phoneme string of the normalized text\n"
    "  --ids                 print the voice's phoneme IDs for it, separated by spaces\n"
    "  -o FILE.wav           speak the text into FILE.wav (16-bit mono PCM)\n"
    "  --play                speak the text on the audio device through the speech service,\n"
    "                        with the data files beside the program\n"
    "  --no-normalize        with --phonemes or --ids: convert the text as it stands\n"
    "  --data DIR            find the data files in DIR instead of beside the program\n"
    "  --verbose             show the engine's progress lines (dictionaries loaded, one line\n"
    "                        per word, samples made) on standard output\n"
    "  --test-tone FILE.wav  write one second of a 440 Hz test tone (16-bit mono PCM)\n"
    "  --rate N              its sample rate in samples per second (default 22050)\n"
    "  --help                show this text\n"
    "\n"
    "Data files, beside the program or in DIR: cmudict.dict and TavixPronunciations.dict\n"
    "(--phonemes, --ids, -o, --play), models/en_US-hfc_male-medium.onnx.json (--ids, -o,\n"
    "--play) and models/en_US-hfc_male-medium.onnx (-o, --play). --normalize needs none.\n"
    "\n"
    "The engine's failure lines always go to standard error.\n"
    "Exit status: 0 on success, 1 when the engine failed, 2 for a usage error.\n";

constexpr int kEngineFailed = 1;

int UsageError(std::string_view problem) {
    std::cerr << "narrix-say: " << problem << "\n\n" << kUsage;
    return 2;
}

enum class Mode { None, Normalize, Phonemes, Ids, Wav, Play, TestTone };

struct Options {
    Mode mode = Mode::None;
    std::string output;  // -o or --test-tone
    std::string data;
    bool rate_given = false;
    long rate = 22050;
    bool verbose = false;
    bool normalize = true;
    bool text_given = false;
    std::string text;
};

// UTF-16 to UTF-8; empty when the text is not valid UTF-16.
std::string ToUTF8(const WCHAR* text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), size, nullptr,
                        nullptr);
    utf8.pop_back();
    return utf8;
}

// The folder of the running program, where its data files lie.
std::filesystem::path ProgramDirectory() {
    std::vector<WCHAR> name(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()))) >=
           name.size()) {
        name.resize(name.size() * 2);
    }
    name.resize(length + 1);
    const std::string utf8 = ToUTF8(name.data());
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).parent_path();
}

// A path as the engine takes it: UTF-8 bytes.
std::string EnginePath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string ReadStandardInput() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return text;
}

// Parses the arguments; returns 0 when they are usable, else the usage error's exit status.
int ParseArguments(const std::vector<std::string>& argv, Options& options) {
    const int argc = static_cast<int>(argv.size());
    bool texts_only = false;
    const auto set_mode = [&](Mode mode) {
        if (options.mode != Mode::None) return false;
        options.mode = mode;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool is_option = !texts_only && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            if (options.text_given) options.text += ' ';
            options.text += argument;
            options.text_given = true;
            continue;
        }
        if (argument == "--") {
            texts_only = true;
            continue;
        }
        const bool takes_value = argument == "-o" || argument == "--data" ||
                                 argument == "--test-tone" || argument == "--rate";
        if (takes_value && i + 1 >= argc) {
            return UsageError(std::string(argument) + " needs a value");
        }
        bool one_mode = true;
        if (argument == "--normalize") {
            one_mode = set_mode(Mode::Normalize);
        } else if (argument == "--phonemes") {
            one_mode = set_mode(Mode::Phonemes);
        } else if (argument == "--ids") {
            one_mode = set_mode(Mode::Ids);
        } else if (argument == "--play") {
            one_mode = set_mode(Mode::Play);
        } else if (argument == "-o") {
            one_mode = set_mode(Mode::Wav);
            options.output = argv[++i];
        } else if (argument == "--test-tone") {
            one_mode = set_mode(Mode::TestTone);
            options.output = argv[++i];
        } else if (argument == "--data") {
            options.data = argv[++i];
        } else if (argument == "--no-normalize") {
            options.normalize = false;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--rate") {
            char* end = nullptr;
            options.rate = std::strtol(argv[++i].c_str(), &end, 10);
            if (argv[i].empty() || *end != '\0' || options.rate < INT32_MIN ||
                options.rate > INT32_MAX) {
                return UsageError("--rate needs a whole number");
            }
            options.rate_given = true;
        } else {
            return UsageError("unknown argument " + std::string(argument));
        }
        if (!one_mode)
            return UsageError(
                "choose one of --normalize, --phonemes, --ids, -o, --play and --test-tone");
    }
    if (options.mode == Mode::None) return UsageError("nothing to do");
    if (options.mode == Mode::TestTone) {
        if (options.text_given) return UsageError("--test-tone takes no text");
        if (!options.data.empty()) return UsageError("--test-tone takes no --data");
    } else if (options.rate_given) {
        return UsageError("--rate goes only with --test-tone");
    }
    if (options.mode == Mode::Play && !options.data.empty()) {
        return UsageError("--play takes the data files beside the program, not --data");
    }
    if (!options.normalize && options.mode != Mode::Phonemes && options.mode != Mode::Ids) {
        return UsageError("--no-normalize goes only with --phonemes or --ids");
    }
    if ((options.mode == Mode::Wav || options.mode == Mode::TestTone) && options.output.empty()) {
        return UsageError("the WAV file needs a name");
    }
    return 0;
}

// Where the data files are, as the engine takes their paths.
struct DataFiles {
    std::string general, tavix, model, configuration;
};

DataFiles FindDataFiles(const std::string& data) {
    const std::filesystem::path folder =
        data.empty() ? ProgramDirectory()
                     : std::filesystem::path(std::u8string(data.begin(), data.end()));
    const std::filesystem::path models = folder / "models";
    return {EnginePath(folder / "cmudict.dict"), EnginePath(folder / "TavixPronunciations.dict"),
            EnginePath(models / "en_US-hfc_male-medium.onnx"),
            EnginePath(models / "en_US-hfc_male-medium.onnx.json")};
}

// Runs the mode on the text; the result goes to `result`, progress lines to std::cout.
int Run(const Options& options, const std::string& text, std::ostream& result) {
    const DataFiles files = FindDataFiles(options.data);
    if (options.mode == Mode::Wav) {
        TavixVocalizer vocalizer;
        if (!TavixVocalizerInitialize(vocalizer, files.model, files.configuration, files.tavix,
                                      files.general)) {
            return kEngineFailed;
        }
        const bool written = TavixVocalizeToWAV(vocalizer, text, options.output);
        TavixVocalizerTerminate(vocalizer);
        if (!written) return kEngineFailed;
        result << "narrix-say: wrote " << options.output << '\n';
        return 0;
    }
    std::string normalized = text;
    if (options.normalize) TavixVocalizePreprocess(text, normalized);
    if (options.mode == Mode::Normalize) {
        result << normalized << '\n';
        return 0;
    }
    TavixVocalizeVoiceConfiguration configuration;
    if (options.mode == Mode::Ids && !TavixVocalizeLoadJSON(files.configuration, configuration)) {
        return kEngineFailed;
    }
    TavixPronunciationSystem pronunciations;
    if (!TavixVocalizeLoadPronunciationSystem(files.tavix, files.general, pronunciations)) {
        return kEngineFailed;
    }
    std::string phonemes;
    if (!TavixVocalizeTextToPhonemes(pronunciations, normalized, phonemes)) return kEngineFailed;
    if (options.mode == Mode::Phonemes) {
        result << phonemes << '\n';
        return 0;
    }
    std::vector<int64_t> ids;
    if (!TavixVocalizePhonemesToIDs(configuration, phonemes, ids)) return kEngineFailed;
    for (std::size_t k = 0; k < ids.size(); ++k) result << (k > 0 ? " " : "") << ids[k];
    result << '\n';
    return 0;
}

// Passes the error stream on and notes an engine failure line: the engine reports every
// failure there, so a text that will not be heard is known without waiting for it.
class EngineFailureWatch : public std::streambuf {
public:
    explicit EngineFailureWatch(std::ostream& stream)
        : stream_(stream), target_(stream.rdbuf(this)) {}
    ~EngineFailureWatch() override { stream_.rdbuf(target_); }
    bool failed() const { return failed_.load(); }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        line_.push_back(static_cast<char>(c));
        if (c == '\n') {
            if (line_.rfind("TavixVocalizer", 0) == 0) failed_.store(true);
            line_.clear();
        }
        return target_->sputc(static_cast<char>(c));
    }
    int sync() override { return target_->pubsync(); }

private:
    std::ostream& stream_;
    std::streambuf* target_;
    std::string line_;
    std::atomic<bool> failed_{false};
};

// Start, queue, wait until the service has spoken the text and is idle again, terminate.
int PlayThroughService(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 1) return UsageError("--play needs a text in UTF-8");
    std::basic_string<WCHAR> wide(static_cast<std::size_t>(length), 0);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(), length);
    EngineFailureWatch watch(std::cerr);
    if (!NarrixVocalizeInitialize()) {
        std::cerr << "narrix-say: the speech service did not start" << std::endl;
        return kEngineFailed;
    }
    NarrixVocalizeText(wide.c_str());
    // Busy from the moment the worker takes the text until it has played it.
    bool taken = false;
    while (!watch.failed()) {
        const bool busy = NarrixVocalizeIsBusy() != FALSE;
        if (taken && !busy) break;
        taken = taken || busy;
        Sleep(1);
    }
    NarrixVocalizeTerminate();
    return watch.failed() ? kEngineFailed : 0;
}

// The arguments in UTF-8: on Windows from the wide command line, since the narrow one is in the
// system's code page.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        arguments.push_back(ToUTF8(reinterpret_cast<const WCHAR*>(wide[i])));
    }
    if (wide != nullptr) LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

// Sends std::cout to nothing for the life of the object.
class QuietOutput {
public:
    QuietOutput() : old_(std::cout.rdbuf(nullptr)) {}
    ~QuietOutput() { std::cout.rdbuf(old_); }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    std::streambuf* old_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = Arguments(argc, argv);
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "--help") {
            std::cout << kUsage;
            return 0;
        }
    }
    Options options;
    if (const int status = ParseArguments(arguments, options); status != 0) return status;

    if (options.mode == Mode::TestTone) {
        if (!TavixVocalizeWriteRegressionWAV(options.output, static_cast<int32_t>(options.rate))) {
            return kEngineFailed;
        }
        std::cout << "narrix-say: wrote " << options.output << std::endl;
        return 0;
    }
    const std::string text = options.text_given ? options.text : ReadStandardInput();
    if (options.mode == Mode::Play) {
        if (options.verbose) return PlayThroughService(text);
        QuietOutput quiet;
        return PlayThroughService(text);
    }

    // Results go to standard output through their own stream, so that hiding the engine's
    // progress lines (written to std::cout) leaves them in place.
    std::ostream result(std::cout.rdbuf());
    int status = 0;
    if (options.verbose) {
        status = Run(options, text, result);
    } else {
        QuietOutput quiet;
        status = Run(options, text, result);
    }
    result.flush();
    if (!result) {
        std::cerr << "narrix-say: cannot write to standard output" << std::endl;
        return kEngineFailed;
    }
    return status;
}
