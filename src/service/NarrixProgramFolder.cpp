#include "NarrixProgramFolder.h"

#include <vector>

namespace {

constexpr DWORD kProgramPathLimit = 32768;

}  // namespace

std::string ConvertToUTF8(const WCHAR* text) {
    if (text == nullptr || *text == 0) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), size, nullptr,
                            nullptr) == 0) {
        return {};
    }
    utf8.pop_back();  // the terminating zero
    return utf8;
}

std::string ProgramDirectory() {
    std::vector<WCHAR> path(kProgramPathLimit);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), kProgramPathLimit);
    if (length == 0 || length >= kProgramPathLimit) return {};
    std::size_t separator = length;
    for (std::size_t i = 0; i < length; ++i) {
        if (path[i] == TEXT('\\') || path[i] == TEXT('/')) separator = i;
    }
    if (separator == length) return {};
    path[separator + 1] = 0;
    return ConvertToUTF8(path.data());
}

NarrixDataFiles NarrixDataFilesIn(const std::string& directory) {
    return {directory + "cmudict.dict", directory + "TavixPronunciations.dict",
            directory + "models/en_US-hfc_male-medium.onnx.json",
            directory + "models/en_US-hfc_male-medium.onnx"};
}
