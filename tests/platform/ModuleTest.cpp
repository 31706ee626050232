#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestHooks.h"
#include "win32.h"

namespace {

std::u16string ModuleFileName(DWORD size, DWORD& result) {
    std::u16string buffer(size, u'#');
    result = GetModuleFileNameW(nullptr, buffer.data(), size);
    return buffer;
}

TEST(GetModuleFileNameW, GivesTheProgramFileInUTF16) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    DWORD length = 0;
    const std::u16string name = ModuleFileName(32768, length);
    ASSERT_EQ(length, program.size());
    EXPECT_EQ(name.substr(0, length), std::u16string(program.begin(), program.end()));
    EXPECT_EQ(name[length], u'\0');
}

TEST(GetModuleFileNameW, TruncatesToTheBufferAndSaysSo) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    DWORD length = 0;
    const std::u16string name = ModuleFileName(5, length);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(name.substr(0, 5), std::u16string(program.begin(), program.begin() + 4) + u'\0');
}

TEST(GetModuleFileNameW, ReportsTheFileATestChoseDecodedFromUTF8) {
    NarrixTest::SetModuleFileName(
        "/tmp/\xc3\x9c"
        "ber/narrix");
    DWORD length = 0;
    const std::u16string name = ModuleFileName(MAX_PATH, length);
    NarrixTest::SetModuleFileName("");
    EXPECT_EQ(name.substr(0, length + 1), std::u16string(u"/tmp/\u00dcber/narrix\0", 17));
    NarrixTest::SetModuleFileName("/tmp/\xff/narrix");  // not UTF-8: no wide name
    EXPECT_EQ(GetModuleFileNameW(nullptr, std::u16string(MAX_PATH, u' ').data(), MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    NarrixTest::SetModuleFileName("");
}

}  // namespace
