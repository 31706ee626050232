// narrix-say: the speech engine from the command line.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#endif

#include "ErrorStream.h"
#include "NarrixProgramFolder.h"
#include "Narrix_VOCALIZE.h"
#include "QuietOutput.h"
#include "TavixVocalize.h"
#include "TextPieces.h"
#include "win32.h"

namespace {

constexpr std::string_view kUsage =
    "usage: narrix-say (--normalize | --phonemes | --ids | -o FILE.wav) [--no-normalize]\n"
    "                  [--one-utterance] [--speed PERCENT] [--data DIR] [--verbose] [--]\n"
    "                  [TEXT...]\n"
    "       narrix-say --play [--one-utterance] [--speed PERCENT] [--verbose] [--] [TEXT...]\n"
    "       narrix-say --test-tone FILE.wav [--rate N]\n"
    "       narrix-say --prepare-voice MODEL.onnx\n"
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
    "  --one-utterance       with -o or --play: speak the whole text as one utterance, as the\n"
    "                        desktop program speaks a copy (its memory grows with the text)\n"
    "  --speed PERCENT       with -o or --play: speak at PERCENT of the voice's own rate, 50 to\n"
    "                        250 (default 100), as the desktop program's speech rate does\n"
    "  --data DIR            find the data files in DIR instead of beside the program\n"
    "  --verbose             show the engine's progress lines (dictionaries loaded, one line\n"
    "                        per word, samples made) on standard output\n"
    "  --test-tone FILE.wav  write one second of a 440 Hz test tone (16-bit mono PCM)\n"
    "  --rate N              its sample rate, 1 to 768000 samples per second (default 22050)\n"
    "  --prepare-voice MODEL.onnx\n"
    "                        rewrite a voice model in the form ONNX Runtime's basic graph\n"
    "                        optimisations leave it, so that it loads faster; it speaks the\n"
    "                        same samples, and the weights file it names stays as it is\n"
    "  --help                show this text\n"
    "\n"
    "Data files, beside the program or in DIR: cmudict.dict and TavixPronunciations.dict\n"
    "(--phonemes, --ids, -o, --play), models/en_US-hfc_male-medium.onnx.json (--ids, -o,\n"
    "--play) and models/en_US-hfc_male-medium.onnx (-o, --play). --normalize needs none.\n"
    "\n"
    "-o and --play speak a text of any length as it is read, sentence by sentence: each sentence\n"
    "and paragraph is an utterance of its own (a sentence of over 500 UTF-16 units is cut at\n"
    "word ends), made while the one before it is written (-o) or handed to the speech service\n"
    "while the one before it plays (--play), so the first sound comes once the first sentence is\n"
    "made and memory does not grow with the text. A text of one sentence is one utterance, as the\n"
    "desktop program speaks it. Progress shows on standard error when that is a terminal.\n"
    "\n"
    "-o writes a new or regular FILE under a temporary name beside it and puts it in place when "
    "it\n"
    "is whole. Anything else (a pipe, a terminal, /dev/stdout) is written as the speech is made.\n"
    "There a text of one sentence gets the canonical header with its length; a longer one, whose\n"
    "length is not known when the header is written, the streamed header: RIFF and data sizes of\n"
    "0xFFFFFFFF, which readers of WAV streams take as \"to the end of the stream\". A file that\n"
    "can seek back gets its true sizes at the end and holds at most 4 GB. When the WAV goes to\n"
    "standard output, narrix-say writes nothing else there (--verbose lines go to standard\n"
    "error). The output is opened before anything is spoken, so a FILE that cannot be written is\n"
    "refused first.\n"
    "\n"
    "The engine's failure lines always go to standard error.\n"
    "Exit status: 0 on success, 1 when the engine failed, 2 for a usage error.\n";

constexpr int kEngineFailed = 1;

// The longest piece, in UTF-16 units: a sentence longer than this (a list without stops) is cut
// at a word end, so that making a piece, and holding the next while the last is written, needs
// little memory whatever the text (a piece is about half a minute of speech at most).
constexpr std::size_t kPieceUnits = 500;

// The sample rates the sound devices take.
constexpr long kHighestRate = 768000;

int UsageError(std::string_view problem) {
    std::cerr << "narrix-say: " << problem << "\n\n" << kUsage;
    return 2;
}

// The tool's own failure line, for what the engine does not report.
int Failure(std::string_view problem) {
    std::cerr << "narrix-say: " << problem << std::endl;
    return kEngineFailed;
}

enum class Mode { None, Normalize, Phonemes, Ids, Wav, Play, TestTone, PrepareVoice };

struct Options {
    Mode mode = Mode::None;
    std::string output;  // -o, --test-tone or --prepare-voice
    std::string data;
    bool rate_given = false;
    long rate = 22050;
    bool speed_given = false;
    long speed = kTavixNormalRate;
    bool verbose = false;
    bool normalize = true;
    bool one_utterance = false;
    bool text_given = false;
    std::string text;
};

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
                                 argument == "--test-tone" || argument == "--rate" ||
                                 argument == "--speed" || argument == "--prepare-voice";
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
        } else if (argument == "--prepare-voice") {
            one_mode = set_mode(Mode::PrepareVoice);
            options.output = argv[++i];
        } else if (argument == "--data") {
            options.data = argv[++i];
        } else if (argument == "--one-utterance") {
            options.one_utterance = true;
        } else if (argument == "--no-normalize") {
            options.normalize = false;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--rate") {
            // A rate must make a file that can be played: at least one sample per second, and
            // no more than a sound device takes (one second of the tone is that many samples).
            char* end = nullptr;
            errno = 0;
            options.rate = std::strtol(argv[++i].c_str(), &end, 10);
            if (argv[i].empty() || *end != '\0' || errno != 0 || options.rate < 1 ||
                options.rate > kHighestRate) {
                return UsageError("--rate needs a whole number from 1 to 768000");
            }
            options.rate_given = true;
        } else if (argument == "--speed") {
            char* end = nullptr;
            errno = 0;
            options.speed = std::strtol(argv[++i].c_str(), &end, 10);
            if (argv[i].empty() || *end != '\0' || errno != 0 || options.speed < kTavixSlowestRate ||
                options.speed > kTavixFastestRate) {
                return UsageError("--speed needs a whole number from 50 to 250");
            }
            options.speed_given = true;
        } else {
            return UsageError("unknown argument " + std::string(argument));
        }
        if (!one_mode)
            return UsageError(
                "choose one of --normalize, --phonemes, --ids, -o, --play, --test-tone and "
                "--prepare-voice");
    }
    if (options.mode == Mode::None) return UsageError("nothing to do");
    if (options.mode == Mode::TestTone || options.mode == Mode::PrepareVoice) {
        const std::string mode = options.mode == Mode::TestTone ? "--test-tone" : "--prepare-voice";
        if (options.text_given) return UsageError(mode + " takes no text");
        if (!options.data.empty()) return UsageError(mode + " takes no --data");
    }
    if (options.rate_given && options.mode != Mode::TestTone) {
        return UsageError("--rate goes only with --test-tone");
    }
    if (options.mode == Mode::PrepareVoice && options.output.empty()) {
        return UsageError("--prepare-voice needs a model file");
    }
    if (options.mode == Mode::Play && !options.data.empty()) {
        return UsageError("--play takes the data files beside the program, not --data");
    }
    if (!options.normalize && options.mode != Mode::Phonemes && options.mode != Mode::Ids) {
        return UsageError("--no-normalize goes only with --phonemes or --ids");
    }
    if (options.one_utterance && options.mode != Mode::Wav && options.mode != Mode::Play) {
        return UsageError("--one-utterance goes only with -o or --play");
    }
    if (options.speed_given && options.mode != Mode::Wav && options.mode != Mode::Play) {
        return UsageError("--speed goes only with -o or --play");
    }
    if ((options.mode == Mode::Wav || options.mode == Mode::TestTone) && options.output.empty()) {
        return UsageError("the WAV file needs a name");
    }
    return 0;
}

// Where the data files are: in --data DIR, else beside the program. Nothing when the program's
// folder cannot be named.
std::optional<NarrixDataFiles> FindDataFiles(const std::string& data) {
    if (data.empty()) {
        const std::string folder = ProgramDirectory();
        if (folder.empty()) return std::nullopt;
        return NarrixDataFilesIn(folder);
    }
    const char last = data.back();
    return NarrixDataFilesIn(last == '/' || last == '\\' ? data : data + '/');
}

constexpr std::string_view kNoProgramFolder =
    "cannot find the program's folder, where the data files lie (its name is not valid "
    "Unicode)";

// The running tool's error stream; set by main for the whole run.
ErrorStream* Errors = nullptr;

// An engine step: when it fails without a line of the engine's own, the tool writes one, so
// that no failure goes unexplained.
template <typename Step>
bool EngineStep(std::string_view problem, Step step) {
    const std::size_t before = Errors->engine_lines();
    if (step()) return true;
    if (Errors->engine_lines() == before) Failure(problem);
    return false;
}

// Whether a piece holds a word the conversion can say. A long text's pieces that hold none (a
// line of dashes between paragraphs) are passed over, as words elsewhere in one utterance
// would carry them; the conversion's words are runs of ASCII letters, digits and apostrophes.
bool HoldsAWord(std::string_view piece) {
    for (const char c : piece) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '\'') {
            return true;
        }
    }
    return false;
}

// The text to speak, from the arguments or from standard input, as it is read.
class TextSource {
public:
    // The text of the arguments when given, else standard input.
    explicit TextSource(const Options& options)
        : text_(options.text_given ? &options.text : nullptr), size_(KnownSize()) {}

    // Appends up to `size` further bytes; 0 at the end. Standard input is read as its bytes come,
    // so that a text written into a pipe a line at a time is spoken as it comes.
    std::size_t Read(std::string& into, std::size_t size) {
        if (text_ != nullptr) {
            const std::size_t count = std::min(size, text_->size() - read_);
            into.append(*text_, read_, count);
            read_ += count;
            return count;
        }
        const std::size_t had = into.size();
        into.resize(had + size);
        for (;;) {
#ifdef _WIN32
            const int got = _read(0, into.data() + had, static_cast<unsigned>(size));
#else
            const ssize_t got = read(STDIN_FILENO, into.data() + had, size);
            if (got < 0 && errno == EINTR) continue;
#endif
            into.resize(had + static_cast<std::size_t>(std::max<decltype(got)>(got, 0)));
            return into.size() - had;
        }
    }
    bool from_standard_input() const { return text_ == nullptr; }
    // The text's length in bytes when it is known beforehand (arguments, a file as standard
    // input), else 0.
    std::size_t size() const { return size_; }

private:
    std::size_t KnownSize() const {
        if (text_ != nullptr) return text_->size();
#ifdef _WIN32
        struct _stat64 input {};
        return _fstat64(0, &input) == 0 && (input.st_mode & _S_IFREG) ? input.st_size : 0;
#else
        struct stat input {};
        return fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode)
                   ? static_cast<std::size_t>(input.st_size)
                   : 0;
#endif
    }

    const std::string* text_;
    std::size_t read_ = 0;
    const std::size_t size_;
};

// The pieces to speak, as they are read: each sentence of the text, and each paragraph (a text
// of one sentence is one piece, as it stands), less those that hold no word; when none holds a
// word, the first, whose failure then says why nothing can be spoken.
class PiecesToSpeak {
public:
    // With `one_utterance`, the whole text is the one piece, as it stands.
    PiecesToSpeak(TextSource& source, bool one_utterance)
        : source_(source),
          reader_([&](std::string& into, std::size_t size) { return source.Read(into, size); },
                  one_utterance ? std::numeric_limits<std::size_t>::max() : kPieceUnits,
                  source.from_standard_input()),
          one_utterance_(one_utterance) {}

    std::optional<std::string> Next() {
        if (one_utterance_) return WholeText();
        while (std::optional<std::string> piece = reader_.Next()) {
            if (!first_) first_ = *piece;
            if (HoldsAWord(*piece)) {
                spoken_ = true;
                ++count_;
                offset_ = reader_.offset();
                return piece;
            }
        }
        if (spoken_ || !first_) return std::nullopt;
        spoken_ = true;
        ++count_;
        return std::move(first_);
    }

    // Whether the text goes on (perhaps with pieces that hold no word).
    bool HasMore() { return !one_utterance_ && reader_.HasMore(); }

    // Shows which piece is spoken: its number, and how far into the text it is when the text's
    // length is known.
    void ShowProgress() const {
        if (count_ < 2) return;
        std::string status = "narrix-say: speaking piece " + std::to_string(count_);
        if (source_.size() > 0) {
            status += " (" + std::to_string(100 * offset_ / source_.size()) + "%)";
        }
        Errors->ShowStatus(status);
    }

private:
    // The whole text, once; as standard input, without one line end at its very end.
    std::optional<std::string> WholeText() {
        if (spoken_) return std::nullopt;
        spoken_ = true;
        count_ = 1;
        std::string text;
        while (source_.Read(text, std::size_t{1} << 16) > 0) {
        }
        if (source_.from_standard_input() && !text.empty() && text.back() == '\n') {
            text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
        return text;
    }

    TextSource& source_;
    SentenceReader reader_;
    const bool one_utterance_;
    std::optional<std::string> first_;
    bool spoken_ = false;
    std::size_t count_ = 0;   // pieces returned
    std::size_t offset_ = 0;  // where the last returned begins
};

// While it lives, and `active`, the engine's progress lines (std::cout) go to standard error,
// unless they are hidden.
class RedirectedOutput {
public:
    explicit RedirectedOutput(bool active)
        : active_(active && std::cout.rdbuf() != nullptr),
          old_(active_ ? std::cout.rdbuf(std::cerr.rdbuf()) : nullptr) {}
    ~RedirectedOutput() {
        if (active_) std::cout.rdbuf(old_);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

private:
    const bool active_;
    std::streambuf* const old_;
};

// Whether the file at the path is the one standard output writes to (-o /dev/stdout).
bool IsStandardOutput(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    struct stat named {
    }, output{};
    return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino;
#endif
}

// The pieces' samples passed from the thread that makes them to the one that writes them: one
// piece is made while the one before it waits and the one before that is written, so a writer
// that waits on its reader (a pipe to a player) costs no speed, and memory holds three pieces
// at most, however long the text.
class PieceHandover {
public:
    // The maker's: waits until the last piece has been taken (or the writer has given up, when
    // it returns false), then hands over the next.
    // `only`: the text has no other piece.
    bool Put(std::vector<float>&& samples, bool only) {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return !full_ || given_up_; });
        if (given_up_) return false;
        samples_ = std::move(samples);
        only_ = only;
        full_ = true;
        changed_.notify_all();
        return true;
    }
    // The maker's: no more pieces come (all made, or one failed).
    void End() {
        std::lock_guard<std::mutex> lock(lock_);
        ended_ = true;
        changed_.notify_all();
    }
    // The writer's: the next piece, or false once the maker has ended without one.
    bool Take(std::vector<float>& samples, bool& only) {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return full_ || ended_; });
        if (!full_) return false;
        only = only_;
        samples = std::move(samples_);
        samples_ = {};
        full_ = false;
        changed_.notify_all();
        return true;
    }
    // The writer's: it takes no more.
    void GiveUp() {
        std::lock_guard<std::mutex> lock(lock_);
        given_up_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<float> samples_;
    bool full_ = false, only_ = false, ended_ = false, given_up_ = false;
};

// Speaks the text into the WAV file as it is read and made, sentence by sentence: a thread makes
// each piece while the one before it is written, so the first sound is out once the first
// sentence is made and memory does not grow with the text. The file is opened before anything is
// made. A text of one piece gets a header with its length; a longer one a header whose sizes are
// filled in at the end where the file can seek back, else the streamed sizes. A file takes the
// path's place only when all of it is written.
int SpeakIntoWav(const NarrixDataFiles& files, TextSource& source, bool one_utterance,
                 long speed, const std::string& path, std::ostream& result) {
    // The engine lives as long as the process, whose end releases what it holds.
    static TavixVocalizer vocalizer;
    TavixVocalizeWAVStream wav;
    // However this ends, what was written under a temporary name goes (a finished file has
    // none).
    struct Abandon {
        TavixVocalizeWAVStream& wav;
        ~Abandon() { TavixVocalizeAbandonWAV(wav); }
    } abandon{wav};
    if (!EngineStep("cannot create " + path, [&] { return TavixVocalizeOpenWAV(wav, path); })) {
        return kEngineFailed;
    }
    // The sound itself goes to standard output: nothing else may.
    const bool on_standard_output = IsStandardOutput(path);
    const RedirectedOutput progress_aside(on_standard_output);
    if (!EngineStep("cannot start the speech engine", [&] {
            return TavixVocalizerInitializeConcurrently(vocalizer, files.model, files.configuration,
                                                        files.tavix, files.general);
        })) {
        return kEngineFailed;
    }
    vocalizer.configuration.length_scale = TavixVocalizeLengthScaleForRate(
        vocalizer.configuration.length_scale, static_cast<int>(speed));
    const int32_t rate = vocalizer.configuration.sample_rate;
    PiecesToSpeak pieces(source, one_utterance);

    PieceHandover handover;
    bool made = true;  // the maker's, read once it has been joined
    const auto make = [&] {
        try {
            std::optional<std::string> piece = pieces.Next();
            for (bool first = true; piece && made; first = false) {
                pieces.ShowProgress();
                std::vector<float> samples;
                made = EngineStep("cannot speak the text",
                                  [&] { return TavixVocalize(vocalizer, *piece, samples); });
                if (made && !handover.Put(std::move(samples), first && !pieces.HasMore())) break;
                piece = pieces.Next();
            }
        } catch (const std::bad_alloc&) {
            Failure("not enough memory");
            made = false;
        }
        handover.End();
    };
    std::thread maker;
    try {
        maker = std::thread(make);
    } catch (const std::system_error&) {
        return Failure("not enough memory to start a thread");
    }
    bool written = true;
    std::vector<float> samples;
    for (bool first = true, only = false; written && handover.Take(samples, only); first = false) {
        if (first) {
            // A text of one piece is written as it always was, its length in the header.
            const std::optional<std::size_t> length =
                only ? std::optional(samples.size()) : std::nullopt;
            written = EngineStep("cannot write " + path,
                                 [&] { return TavixVocalizeWriteWAVHeader(wav, rate, length); });
        }
        written = written && EngineStep("cannot write " + path,
                                        [&] { return TavixVocalizeAppendWAV(wav, samples); });
        std::vector<float>().swap(samples);  // not held while the next piece is taken
    }
    handover.GiveUp();
    maker.join();
    Errors->ClearStatus();
    if (!made || !written ||
        !EngineStep("cannot write " + path, [&] { return TavixVocalizeFinishWAV(wav); })) {
        return kEngineFailed;
    }
    if (!on_standard_output) result << "narrix-say: wrote " << path << '\n';
    return 0;
}

// Runs a mode other than -o on the whole text; the result goes to `result`, progress lines to
// std::cout.
int ShowConversion(const Options& options, const NarrixDataFiles* files, const std::string& text,
                   std::ostream& result) {
    std::string normalized = text;
    if (options.normalize) TavixVocalizePreprocess(text, normalized);
    if (options.mode == Mode::Normalize) {
        result << normalized << '\n';
        return 0;
    }
    TavixVocalizeVoiceConfiguration configuration;
    if (options.mode == Mode::Ids &&
        !EngineStep("cannot read the voice configuration " + files->configuration,
                    [&] { return TavixVocalizeLoadJSON(files->configuration, configuration); })) {
        return kEngineFailed;
    }
    TavixPronunciationSystem pronunciations;
    if (!EngineStep("cannot load the pronunciation dictionaries", [&] {
            return TavixVocalizeLoadPronunciationSystem(files->tavix, files->general,
                                                        pronunciations);
        })) {
        return kEngineFailed;
    }
    std::string phonemes;
    if (!EngineStep("cannot convert the text to phonemes", [&] {
            return TavixVocalizeTextToPhonemes(pronunciations, normalized, phonemes);
        })) {
        return kEngineFailed;
    }
    if (options.mode == Mode::Phonemes) {
        result << phonemes << '\n';
        return 0;
    }
    std::vector<int64_t> ids;
    if (!EngineStep("cannot encode the phonemes with the voice's IDs",
                    [&] { return TavixVocalizePhonemesToIDs(configuration, phonemes, ids); })) {
        return kEngineFailed;
    }
    for (std::size_t k = 0; k < ids.size(); ++k) result << (k > 0 ? " " : "") << ids[k];
    result << '\n';
    return 0;
}

std::basic_string<WCHAR> ToUTF16(std::string_view text) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::basic_string<WCHAR> wide(static_cast<std::size_t>(length), 0);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

// Time a piece may take to be made and heard: far more than any text of its length needs (a
// second per byte; a spelled letter takes a third of one), so that only a service that has
// stopped working runs out of it.
std::chrono::seconds PieceTimeLimit(std::size_t bytes) { return std::chrono::seconds(60 + bytes); }

// Speaks the text through the speech service as it is read: starts it, queues the pieces one
// ahead of the worker, and waits until every piece has been spoken, the service has stopped
// taking texts (its engine did not start), the engine has reported a failure, a piece is not
// UTF-8, or a piece has run out of time.
int PlayThroughService(TextSource& source, bool one_utterance, long speed) {
    constexpr std::string_view kNotUTF8 = "--play needs a text in UTF-8";
    PiecesToSpeak pieces(source, one_utterance);
    std::optional<std::string> next = pieces.Next();
    std::basic_string<WCHAR> wide = next ? ToUTF16(*next) : std::basic_string<WCHAR>();
    if (wide.empty()) return UsageError(kNotUTF8);
    if (ProgramDirectory().empty()) return Failure(kNoProgramFolder);
    const std::size_t engine_lines = Errors->engine_lines();
    if (!NarrixVocalizeInitialize()) return Failure("the speech service did not start");
    NarrixVocalizeSetRate(static_cast<UINT>(speed));

    using Clock = std::chrono::steady_clock;
    bool queued_any = false;
    std::size_t last_queued = 0;  // the size of the piece queued last
    // By when the pieces in hand must be spoken: the engine's start and the first piece, then
    // the piece being spoken and the one queued behind it.
    Clock::time_point deadline = Clock::now() + PieceTimeLimit(next->size());
    int status = 0;
    for (;;) {
        if (Errors->engine_lines() != engine_lines) {
            NarrixVocalizeStop();  // what remains would not be the text asked for
            status = kEngineFailed;
            break;
        }
        if (!NarrixVocalizeAcceptsText()) {
            if (Errors->engine_lines() == engine_lines) {
                Failure("the speech service could not start the speech engine");
            }
            status = kEngineFailed;
            break;
        }
        // Read in this order: a text the worker takes leaves the queue and makes the service
        // busy in one step.
        const UINT waiting = NarrixVocalizeQueuedTexts();
        const bool busy = NarrixVocalizeIsBusy() != FALSE;
        if (waiting == 0 && next) {
            if (wide.empty()) {
                NarrixVocalizeStop();
                status = UsageError(kNotUTF8);
                break;
            }
            if (queued_any) {
                deadline =
                    Clock::now() + PieceTimeLimit(last_queued) + PieceTimeLimit(next->size());
            }
            pieces.ShowProgress();
            NarrixVocalizeText(wide.c_str());
            queued_any = true;
            last_queued = next->size();
            next = pieces.Next();
            wide = next ? ToUTF16(*next) : std::basic_string<WCHAR>();
            continue;
        }
        if (waiting == 0 && !busy) break;  // all spoken
        if (Clock::now() > deadline) {
            NarrixVocalizeStop();
            Failure("the speech service did not finish speaking in time");
            status = kEngineFailed;
            break;
        }
        Sleep(10);
    }
    Errors->ClearStatus();
    NarrixVocalizeTerminate();
    return status;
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
        arguments.push_back(ConvertToUTF8(reinterpret_cast<const WCHAR*>(wide[i])));
    }
    if (wide != nullptr) LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

int Run(const Options& options, std::ostream& result) {
    if (options.mode == Mode::PrepareVoice) {
        if (!EngineStep("cannot prepare " + options.output,
                        [&] { return TavixVocalizePrepareModelONNX(options.output); })) {
            return kEngineFailed;
        }
        result << "narrix-say: prepared " << options.output << '\n';
        return 0;
    }
    if (options.mode == Mode::TestTone) {
        if (!EngineStep("cannot write " + options.output, [&] {
                return TavixVocalizeWriteRegressionWAV(options.output,
                                                       static_cast<int32_t>(options.rate));
            })) {
            return kEngineFailed;
        }
        result << "narrix-say: wrote " << options.output << '\n';
        return 0;
    }
    // Speech takes the text as it is read; the conversions show the whole text's.
    TextSource source(options);
    if (options.mode == Mode::Play) {
        return PlayThroughService(source, options.one_utterance, options.speed);
    }
    std::optional<NarrixDataFiles> files;
    if (options.mode != Mode::Normalize) {
        files = FindDataFiles(options.data);
        if (!files) return Failure(std::string(kNoProgramFolder) + "; name them with --data DIR");
    }
    if (options.mode == Mode::Wav) {
        return SpeakIntoWav(*files, source, options.one_utterance, options.speed, options.output,
                            result);
    }
    const std::string text = options.text_given ? options.text : ReadStandardInput();
    return ShowConversion(options, files ? &*files : nullptr, text, result);
}

int Main(int argc, char** argv) {
    const std::vector<std::string> arguments = Arguments(argc, argv);
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "--help") {
            std::cout << kUsage;
            return 0;
        }
    }
    Options options;
    if (const int status = ParseArguments(arguments, options); status != 0) return status;
    // Progress shows on a terminal, unless the engine's own progress lines go there.
    ErrorStream errors(StandardErrorIsTerminal() && !options.verbose);
    Errors = &errors;

    // Results go to standard output through their own stream, so that hiding the engine's
    // progress lines (written to std::cout) leaves them in place.
    std::ostream result(std::cout.rdbuf());
    int status = 0;
    try {
        if (options.verbose) {
            status = Run(options, result);
        } else {
            QuietOutput quiet;
            status = Run(options, result);
        }
    } catch (const std::bad_alloc&) {
        return Failure("not enough memory");  // the engine's own steps report theirs
    }
    result.flush();
    if (!result) return Failure("cannot write to standard output");
    return status;
}

}  // namespace

// The runtime's start (its operator schemas, its kernel registry, the voice's session) fills
// some tens of MiB of the heap in small blocks, and each fresh 4 KiB page of it costs a fault:
// a quarter of the start. The heap is grown at once by one block that the system may back with
// 2 MiB pages, a fault each, and kept: the C library's thresholds are set where its own
// adjustment takes them at most (blocks from 32 MiB on mapped apart, the heap's top given back
// from 64 MiB on), so that the freed block stays the heap's and is what the start allocates in.
// Where the system gives no large pages, the block's pages fault as they would have.
void GrowHeapForTheStart() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kMappedApart = std::size_t{32} << 20;
    constexpr std::size_t kStartBlock = std::size_t{30} << 20;
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedApart)) == 0 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMappedApart)) == 0) {
        return;
    }
    void* block = std::malloc(kStartBlock);
    if (block == nullptr) return;
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(block) + kLargePage - 1) / kLargePage * kLargePage;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + kStartBlock) /
                               kLargePage * kLargePage;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(block);
#endif
}

// The process ends as soon as its work is done and its output is out: what it still holds (the
// runtime's tables, the dictionaries) goes with it, rather than being taken apart piece by
// piece first, which would take longer than the work on a short text.
int main(int argc, char** argv) {
    GrowHeapForTheStart();
    const int status = Main(argc, argv);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
