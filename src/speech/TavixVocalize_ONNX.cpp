// Neural synthesis through the ONNX Runtime function table.
#if defined(_WIN32) && defined(__GNUC__)
// The runtime's header spells its calling convention and one annotation the way only the
// Microsoft compiler knows them.
#define _stdcall __stdcall
#define _Return_type_success_(expression)
#endif
#include <onnxruntime_c_api.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <utility>

#include "TavixStoredSound.h"
#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

constexpr uint32_t kTavixOrtApiVersion = 30;

// The runtime reports its use over the network unless its environment switch says not to. On
// POSIX systems the reporting reads the process's command line through a recursive pattern
// match when the first environment is created, which overflows the stack once the command line
// holds some tens of kilobytes (a long text given as arguments). A voice that speaks on the
// device reports nothing, and any text must be speakable, so the switch is set for the whole
// process while it starts, before any thread can read the environment.
const bool TavixRuntimeReportingOff = [] {
    TavixSetEnvironmentVariable("ORT_DISABLE_TELEMETRY", "1");
    return true;
}();

bool TavixVocalizeCheckONNX(const TavixVocalizeONNX& onnx, OrtStatus* status, const char* step) {
    if (status == nullptr) return true;
    const char* message =
        onnx.api != nullptr ? onnx.api->GetErrorMessage(status) : "Unknown ONNX Runtime error";
    TavixReportFailureLine("TavixVocalizer ONNX error during ", step, ": ", message);
    if (onnx.api != nullptr) onnx.api->ReleaseStatus(status);
    return false;
}

// Samples copied from the runtime's output at a time (1 MB).
constexpr std::size_t kTavixCopySamples = std::size_t{1} << 18;
// From this many samples on (32 MB, nine minutes at 16 kHz), the output's pages are given back
// as they are copied. The C library maps a block that large afresh each time and unmaps it when
// freed, so the next utterance gets fresh pages whatever is done here. A shorter output is held
// twice for a moment instead: its memory is used again by the next utterance, and pages given
// back would come again as fresh pages to be cleared, which takes as long as making it.
constexpr std::size_t kTavixReleaseFromSamples = std::size_t{1} << 23;

// The whole pages within [data, data + size), as [begin, end); empty when there are none.
std::pair<std::uintptr_t, std::uintptr_t> TavixWholePages(const void* data, std::size_t size) {
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::uintptr_t page = system.dwPageSize;
#else
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
#endif
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    return {begin, std::max(begin, end)};
}

// Gives the whole pages within [data, data + size) back to the system; what they held is lost
// and they read as zeros (POSIX) or anything (Windows) if touched again. The memory stays
// allocated to its owner.
void TavixReleasePages(const void* data, std::size_t size) {
    const auto [begin, end] = TavixWholePages(data, size);
    if (end == begin) return;
    void* first = reinterpret_cast<void*>(begin);
#ifdef _WIN32
    // Not of interest any more, then out of the working set (unlocking pages that are not
    // locked removes them from it).
    VirtualAlloc(first, end - begin, MEM_RESET, PAGE_READWRITE);
    VirtualUnlock(first, end - begin);
#else
    madvise(first, end - begin, MADV_DONTNEED);
#endif
}

// Takes the whole pages within [data, data + size), which hold what a file holds, out of the
// process's memory; touched again, they come back with the same content.
void TavixReleaseFilePages(const void* data, std::size_t size) {
    const auto [begin, end] = TavixWholePages(data, size);
    if (end == begin) return;
#ifdef _WIN32
    VirtualUnlock(reinterpret_cast<void*>(begin), end - begin);
#else
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#endif
}

// The runtime's library keeps the pages its start-up went through resident after it: the code
// and tables that build its operator and kernel registries and run its graph passes, a large
// part of an idle process's memory, which no synthesis needs. Those of its pages that the
// process never writes (code and read-only data, as loaded from the file) are given back to the
// system, which keeps them in its file cache: what a run needs returns from there as it is used.
// `inside` is any address in the library.
void TavixReleaseRuntimeStartupPages(const void* inside) {
#ifdef _WIN32
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(inside), &module)) {
        return;
    }
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD k = 0; k < nt->FileHeader.NumberOfSections; ++k, ++section) {
        if ((section->Characteristics & IMAGE_SCN_MEM_WRITE) == 0) {
            TavixReleaseFilePages(base + section->VirtualAddress, section->Misc.VirtualSize);
        }
    }
#else
    struct Search {
        std::uintptr_t inside;
        bool found = false;
    } search{reinterpret_cast<std::uintptr_t>(inside)};
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
            Search& search = *static_cast<Search*>(data);
            bool holds = false, text_relocations = false;
            for (int k = 0; k < object->dlpi_phnum; ++k) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[k];
                const std::uintptr_t start = object->dlpi_addr + segment.p_vaddr;
                holds = holds || (segment.p_type == PT_LOAD && search.inside >= start &&
                                  search.inside < start + segment.p_memsz);
                if (segment.p_type != PT_DYNAMIC) continue;
                for (const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(start);
                     entry->d_tag != DT_NULL; ++entry) {
                    text_relocations =
                        text_relocations || entry->d_tag == DT_TEXTREL ||
                        (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL));
                }
            }
            if (!holds) return 0;
            search.found = true;
            // Loaded code the loader had to patch is no longer the file's: it stays.
            if (text_relocations) return 1;
            for (int k = 0; k < object->dlpi_phnum; ++k) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[k];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0) {
                    TavixReleaseFilePages(
                        reinterpret_cast<const void*>(object->dlpi_addr + segment.p_vaddr),
                        segment.p_memsz);
                }
            }
            return 1;
        },
        &search);
#endif
}

// Gives back the pages of the file at `path` that the process maps and has not changed (what it
// only reads of the voice's stored sound): they stay in the system's file cache and come back
// as they are read again. A mapping with pages of its own (written to) is left whole.
void TavixReleaseFileMappingPages(const std::string& path) {
#ifdef _WIN32
    (void)path;  // the runtime reads the voice's files into its own memory there
#else
    std::error_code error;
    const std::string file = std::filesystem::weakly_canonical(path, error).string();
    if (error || file.empty()) return;
    std::ifstream maps("/proc/self/smaps");
    std::uintptr_t begin = 0, end = 0;
    bool of_the_file = false;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        // A mapping's first line: "begin-end perms offset device inode path".
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            std::isxdigit(static_cast<unsigned char>(line[0]))) {
            begin = std::stoull(line.substr(0, dash), nullptr, 16);
            end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            const std::size_t name = line.find('/');
            of_the_file =
                name != std::string::npos && line.compare(name, std::string::npos, file) == 0;
        } else if (of_the_file && line.rfind("Anonymous:", 0) == 0) {
            if (std::stoull(line.substr(10)) == 0) {
                madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
            }
            of_the_file = false;
        }
    }
#endif
}

// Copies the output's samples into `samples` a piece at a time; from kTavixReleaseFromSamples
// on, each piece's memory is given back once it is copied, so that a long output and its copy
// are never held whole at once. The output's content is spent afterwards. False, with nothing
// copied, when there is no room for the copy.
bool TavixTakeSamples(float* output, std::size_t count, std::vector<float>& samples) {
    try {
        samples.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    for (std::size_t first = 0; first < count; first += kTavixCopySamples) {
        const std::size_t piece = std::min(kTavixCopySamples, count - first);
        samples.insert(samples.end(), output + first, output + first + piece);
        if (count >= kTavixReleaseFromSamples)
            TavixReleasePages(output + first, piece * sizeof(float));
    }
    return true;
}

// The objects of one inference, released in a fixed order however the call ends.
struct TavixInferenceObjects {
    const OrtApi* api;
    OrtMemoryInfo* memory_info = nullptr;
    OrtValue* input = nullptr;
    OrtValue* input_lengths = nullptr;
    OrtValue* scales = nullptr;
    OrtValue* output = nullptr;
    OrtTensorTypeAndShapeInfo* output_info = nullptr;

    explicit TavixInferenceObjects(const OrtApi* ort) : api(ort) {}
    TavixInferenceObjects(const TavixInferenceObjects&) = delete;
    TavixInferenceObjects& operator=(const TavixInferenceObjects&) = delete;
    ~TavixInferenceObjects() {
        ReleaseOutput();
        if (input != nullptr) api->ReleaseValue(input);
        if (input_lengths != nullptr) api->ReleaseValue(input_lengths);
        if (scales != nullptr) api->ReleaseValue(scales);
        if (memory_info != nullptr) api->ReleaseMemoryInfo(memory_info);
    }
    void ReleaseOutput() {
        if (output_info != nullptr) api->ReleaseTensorTypeAndShapeInfo(output_info);
        if (output != nullptr) api->ReleaseValue(output);
        output_info = nullptr;
        output = nullptr;
    }
};

// Guards the stored sound the session just created has mapped: the file mappings it added.
void TavixGuardStoredSound(TavixVocalizeONNX& onnx, const std::vector<TavixFileMapping>& before) {
    onnx.stored_sound.clear();
    onnx.stored_sound_size = 0;
    const std::vector<TavixFileMapping> added = TavixAddedDataMappings(before, TavixFileMappings());
    if (added.empty()) return;
    onnx.stored_sound_guard = TavixGuardMappings(added);
    // Named as beside the model when it is that file (the system names it with links followed).
    const std::string beside = onnx.model_path + ".data";
    std::error_code error;
    const bool is_beside = std::filesystem::equivalent(
        TavixPathFromUTF8(beside), TavixPathFromUTF8(added.front().path), error);
    onnx.stored_sound = is_beside && !error ? beside : added.front().path;
    onnx.stored_sound_size =
        std::filesystem::file_size(TavixPathFromUTF8(onnx.stored_sound), error);
    if (error) onnx.stored_sound_size = 0;
}

bool TavixStoredSoundCut(const TavixVocalizeONNX& onnx) {
    return TavixReportFailure("the voice's stored sound was cut short: ", onnx.stored_sound);
}

// Whether the stored sound of a damaged session is still shorter than it was. One that is gone
// or cannot be measured is left to the next load to report.
bool TavixStoredSoundStillCut(const TavixVocalizeONNX& onnx) {
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::file_size(TavixPathFromUTF8(onnx.stored_sound), error);
    return !error && size < onnx.stored_sound_size;
}

// Lets go of a session whose stored sound was cut short and loads the model again. Until a
// load succeeds, the record keeps naming the stored sound at fault.
bool TavixReloadModelONNX(TavixVocalizeONNX& onnx) {
    TavixEndGuard(onnx.stored_sound_guard);
    onnx.stored_sound_guard = 0;
    if (onnx.session != nullptr) {
        onnx.api->ReleaseSession(onnx.session);
        onnx.session = nullptr;
    }
    const std::string model_path = onnx.model_path;
    if (!TavixVocalizeLoadModelONNX(onnx, model_path)) return false;
    onnx.damaged = false;
    return true;
}

}  // namespace

bool TavixVocalizeInitializeONNX(TavixVocalizeONNX& onnx) {
    const OrtApiBase* base = OrtGetApiBase();
    onnx.api = base != nullptr ? base->GetApi(kTavixOrtApiVersion) : nullptr;
    if (onnx.api == nullptr) {
        return TavixReportFailure("unable to obtain ONNX Runtime API.");
    }
    const OrtApi& ort = *onnx.api;
    return TavixVocalizeCheckONNX(
               onnx, ort.CreateEnv(ORT_LOGGING_LEVEL_WARNING, "TavixVocalizer", &onnx.env),
               "CreateEnv") &&
           TavixVocalizeCheckONNX(onnx, ort.CreateSessionOptions(&onnx.session_options),
                                  "CreateSessionOptions") &&
           TavixVocalizeCheckONNX(onnx, ort.SetIntraOpNumThreads(onnx.session_options, 1),
                                  "SetIntraOpNumThreads") &&
           TavixVocalizeCheckONNX(
               onnx, ort.SetSessionGraphOptimizationLevel(onnx.session_options, ORT_ENABLE_BASIC),
               "SetSessionGraphOptimizationLevel") &&
           // The runtime's memory pool would keep the largest utterance's memory for the life
           // of the session and reserve up to twice what a long one needs; without it each run
           // takes what it uses and gives it back.
           TavixVocalizeCheckONNX(onnx, ort.DisableCpuMemArena(onnx.session_options),
                                  "DisableCpuMemArena") &&
           // Nor are the memory plans of past input lengths kept, one more for each length a
           // text has brought, which made memory grow with the number of utterances.
           TavixVocalizeCheckONNX(onnx, ort.DisableMemPattern(onnx.session_options),
                                  "DisableMemPattern");
}

bool TavixVocalizeLoadModelONNX(TavixVocalizeONNX& onnx, const std::string& model_path) {
    const auto path = TavixPathFromUTF8(model_path);
    if (onnx.api == nullptr || onnx.env == nullptr || onnx.session_options == nullptr) {
        return TavixReportFailure("ONNX has not been initialized.");
    }
    // The runtime would wait for ever on a FIFO in the model's place, or in its stored sound's.
    for (const std::string& file : {model_path, model_path + ".data"}) {
        if (TavixProbeFile(file) == TavixFileKind::Other) {
            return TavixReportFailureLine("TavixVocalizer ONNX error during CreateSession: ",
                                          "cannot read ", file, ": not a regular file");
        }
    }
    const OrtApi& ort = *onnx.api;
    onnx.model_path = model_path;
    const std::vector<TavixFileMapping> mapped_before = TavixFileMappings();
    const bool loaded =
        TavixVocalizeCheckONNX(
            onnx, ort.CreateSession(onnx.env, path.c_str(), onnx.session_options, &onnx.session),
            "CreateSession") &&
        TavixVocalizeCheckONNX(onnx, ort.SessionGetInputCount(onnx.session, &onnx.input_count),
                               "SessionGetInputCount") &&
        TavixVocalizeCheckONNX(onnx, ort.SessionGetOutputCount(onnx.session, &onnx.output_count),
                               "SessionGetOutputCount");
    if (onnx.session != nullptr) TavixGuardStoredSound(onnx, mapped_before);
    // The runtime's start-up is over once it holds a session.
    if (loaded) TavixReleaseRuntimeStartupPages(onnx.api);
    return loaded;
}

bool TavixVocalizePrepareModelONNX(const std::string& model_path) {
    // Beside the model, so that a weights file it names is found by the same relative name.
    const std::string prepared = model_path + ".prepared";
    TavixVocalizeONNX onnx;
    bool done =
        TavixVocalizeInitializeONNX(onnx) &&
        TavixVocalizeCheckONNX(onnx,
                               onnx.api->SetOptimizedModelFilePath(
                                   onnx.session_options, TavixPathFromUTF8(prepared).c_str()),
                               "SetOptimizedModelFilePath") &&
        TavixVocalizeLoadModelONNX(onnx, model_path);
    TavixVocalizeTerminateONNX(onnx);
    std::error_code error;
    if (done) {
        std::filesystem::rename(TavixPathFromUTF8(prepared), TavixPathFromUTF8(model_path), error);
        done = !error;
        if (!done) TavixReportFailure("cannot replace ", model_path, ": ", error.message());
    }
    if (!done) std::filesystem::remove(TavixPathFromUTF8(prepared), error);
    return done;
}

bool TavixVocalizeSynthesizeIdsONNX(TavixVocalizeONNX& onnx, const std::vector<int64_t>& ids,
                                    float noise_scale, float length_scale, float noise_w,
                                    std::vector<float>& samples) {
    samples.clear();
    if (onnx.damaged && TavixStoredSoundStillCut(onnx)) return TavixStoredSoundCut(onnx);
    if (onnx.damaged && !TavixReloadModelONNX(onnx)) return false;
    if (onnx.api == nullptr || onnx.session == nullptr) {
        return TavixReportFailure("ONNX model is not loaded.");
    }
    if (ids.empty()) {
        return TavixReportFailure("no phoneme IDs were supplied.");
    }
    const OrtApi& ort = *onnx.api;
    int64_t count = static_cast<int64_t>(ids.size());
    std::array<float, 3> scales = {noise_scale, length_scale, noise_w};
    const std::array<int64_t, 2> input_shape = {1, count};
    const std::array<int64_t, 1> lengths_shape = {1};
    const std::array<int64_t, 1> scales_shape = {3};
    const std::array<const char*, 3> input_names = {"input", "input_lengths", "scales"};
    const std::array<const char*, 1> output_names = {"output"};
    TavixInferenceObjects objects(onnx.api);

    if (!TavixVocalizeCheckONNX(
            onnx,
            ort.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &objects.memory_info),
            "CreateCpuMemoryInfo") ||
        !TavixVocalizeCheckONNX(
            onnx,
            ort.CreateTensorWithDataAsOrtValue(
                objects.memory_info, const_cast<int64_t*>(ids.data()), ids.size() * sizeof(int64_t),
                input_shape.data(), input_shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64,
                &objects.input),
            "Create input tensor") ||
        !TavixVocalizeCheckONNX(
            onnx,
            ort.CreateTensorWithDataAsOrtValue(
                objects.memory_info, &count, sizeof(count), lengths_shape.data(),
                lengths_shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &objects.input_lengths),
            "Create input_lengths tensor") ||
        !TavixVocalizeCheckONNX(
            onnx,
            ort.CreateTensorWithDataAsOrtValue(
                objects.memory_info, scales.data(), scales.size() * sizeof(float),
                scales_shape.data(), scales_shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                &objects.scales),
            "Create scales tensor")) {
        return false;
    }

    const std::array<const OrtValue*, 3> inputs = {objects.input, objects.input_lengths,
                                                   objects.scales};
    // Whether the stored sound was cut short under the run: what the run made is then not the
    // voice's, whatever it reports.
    const std::uint64_t faults = TavixGuardedFaults(onnx.stored_sound_guard);
    const auto cut_short = [&] {
        if (TavixGuardedFaults(onnx.stored_sound_guard) == faults) return false;
        onnx.damaged = true;
        return true;
    };
    const auto report_cut = [&] {
        samples.clear();
        return TavixStoredSoundCut(onnx);
    };
    OrtStatus* const run =
        ort.Run(onnx.session, nullptr, input_names.data(), inputs.data(), inputs.size(),
                output_names.data(), output_names.size(), &objects.output);
    if (cut_short()) {
        if (run != nullptr) ort.ReleaseStatus(run);
        return report_cut();
    }
    if (!TavixVocalizeCheckONNX(onnx, run, "Run")) return false;
    if (objects.output == nullptr) {
        return TavixReportFailure("ONNX returned no output tensor.");
    }
    if (!TavixVocalizeCheckONNX(onnx,
                                ort.GetTensorTypeAndShape(objects.output, &objects.output_info),
                                "GetTensorTypeAndShape")) {
        return false;
    }
    std::size_t element_count = 0;
    if (!TavixVocalizeCheckONNX(onnx,
                                ort.GetTensorShapeElementCount(objects.output_info, &element_count),
                                "GetTensorShapeElementCount")) {
        return false;
    }
    if (element_count == 0) {
        return TavixReportFailure("ONNX generated zero audio samples.");
    }
    void* data = nullptr;
    if (!TavixVocalizeCheckONNX(onnx, ort.GetTensorMutableData(objects.output, &data),
                                "GetTensorMutableData")) {
        return false;
    }
    if (data == nullptr) {
        return TavixReportFailure("ONNX output sample pointer is NULL.");
    }
    // The output is taken, and its value released, before the line: nothing of it is held
    // twice.
    const bool taken = TavixTakeSamples(static_cast<float*>(data), element_count, samples);
    objects.ReleaseOutput();
    if (cut_short()) return report_cut();
    if (!taken) {
        return TavixReportFailure("not enough memory for ", element_count, " audio samples.");
    }
    std::cout << "ONNX generated " << element_count << " audio samples." << std::endl;
    return true;
}

void TavixVocalizeReleaseIdlePagesONNX(const TavixVocalizeONNX& onnx,
                                       const std::string& model_path) {
    if (onnx.api == nullptr) return;
    TavixReleaseRuntimeStartupPages(onnx.api);
    TavixReleaseFileMappingPages(model_path);
    TavixReleaseFileMappingPages(model_path + ".data");
}

void TavixVocalizeDisplayModelONNX(const TavixVocalizeONNX& onnx) {
    std::cout << "ONNX Model Loaded" << std::endl;
    std::cout << "Inputs  : " << onnx.input_count << std::endl;
    std::cout << "Outputs : " << onnx.output_count << std::endl;
    if (onnx.api == nullptr || onnx.session == nullptr) return;
    const OrtApi& ort = *onnx.api;
    OrtAllocator* allocator = nullptr;
    if (!TavixVocalizeCheckONNX(onnx, ort.GetAllocatorWithDefaultOptions(&allocator),
                                "GetAllocatorWithDefaultOptions")) {
        return;
    }
    const auto show_names = [&](std::size_t count, auto get_name, const char* step,
                                const char* label) {
        for (std::size_t index = 0; index < count; ++index) {
            char* name = nullptr;
            if (!TavixVocalizeCheckONNX(
                    onnx, (ort.*get_name)(onnx.session, index, allocator, &name), step)) {
                continue;
            }
            std::cout << label << index << "] = " << (name != nullptr ? name : "(null)")
                      << std::endl;
            if (name != nullptr) allocator->Free(allocator, name);
        }
    };
    show_names(onnx.input_count, &OrtApi::SessionGetInputName, "SessionGetInputName", "Input[");
    show_names(onnx.output_count, &OrtApi::SessionGetOutputName, "SessionGetOutputName", "Output[");
}

void TavixVocalizeTerminateONNX(TavixVocalizeONNX& onnx) {
    if (onnx.api == nullptr) return;
    TavixEndGuard(onnx.stored_sound_guard);
    onnx.stored_sound_guard = 0;
    onnx.stored_sound.clear();
    onnx.stored_sound_size = 0;
    onnx.model_path.clear();
    onnx.damaged = false;
    if (onnx.session != nullptr) {
        onnx.api->ReleaseSession(onnx.session);
        onnx.session = nullptr;
    }
    if (onnx.session_options != nullptr) {
        onnx.api->ReleaseSessionOptions(onnx.session_options);
        onnx.session_options = nullptr;
    }
    if (onnx.env != nullptr) {
        onnx.api->ReleaseEnv(onnx.env);
        onnx.env = nullptr;
    }
    onnx.api = nullptr;
    onnx.input_count = 0;
    onnx.output_count = 0;
}
