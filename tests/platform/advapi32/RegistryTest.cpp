#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

using NarrixTest::RegistryData;

const std::u16string kNarrix = u"Software\\Narrix";

class Registry : public testing::Test {
protected:
    void SetUp() override {
        path_ = folder_.file("registry");
        NarrixTest::UseEmptyRegistry(path_);
        NarrixTest::ClearFailures();
    }

    HKEY Create(const char16_t* path, REGSAM access, DWORD* disposition = nullptr,
                DWORD options = REG_OPTION_NON_VOLATILE) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, options, access, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }

    // The registry as the next program start finds it: loaded again from the file.
    void Restart() { NarrixTest::UseRegistryFile(path_); }

    TempDir folder_;
    std::string path_;
};

// ASCII names for the traces.
std::string Narrow(std::u16string_view name) { return std::string(name.begin(), name.end()); }

LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Registry, CreatesIntermediateKeysOpensExistingOnesAndIgnoresCase) {
    DWORD disposition = 0;
    HKEY created = Create(kNarrix.c_str(), KEY_SET_VALUE, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetDword(created, u"VisualTip", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);

    HKEY again = Create(u"SOFTWARE\\narrix\\", KEY_QUERY_VALUE, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD value = 0, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueExW(again, u"visualtip", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(again);

    HKEY software = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &software), ERROR_SUCCESS);
    HKEY narrix = nullptr;
    EXPECT_EQ(RegOpenKeyExW(software, u"Narrix", 0, KEY_READ, &narrix), ERROR_SUCCESS);
    HKEY itself = nullptr;
    EXPECT_EQ(RegOpenKeyExW(narrix, nullptr, 0, KEY_READ, &itself), ERROR_SUCCESS);
    EXPECT_NE(itself, narrix);
    for (HKEY key : {software, narrix, itself}) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, QueryReportsTypeAndSizeAndAsksForRoomItNeeds) {
    NarrixTest::SetRegistryValue(kNarrix, u"VoiceTip", NarrixTest::DwordData(7));
    NarrixTest::SetRegistryValue(kNarrix, u"Long", {REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}});
    NarrixTest::SetRegistryValue(kNarrix, u"Text", NarrixTest::TextData(u"on"));
    NarrixTest::SetRegistryValue(kNarrix, u"", {REG_BINARY, {9}});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kNarrix.c_str(), 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);

    struct Case {
        const char16_t* name;
        bool with_buffer;
        DWORD room;
        LSTATUS result;
        DWORD type, size;
    };
    const Case cases[] = {
        {u"VoiceTip", true, 4, ERROR_SUCCESS, REG_DWORD, 4},
        {u"VoiceTip", false, 0, ERROR_SUCCESS, REG_DWORD, 4},
        {u"Long", true, 4, ERROR_MORE_DATA, REG_DWORD, 8},
        {u"Text", true, 4, ERROR_MORE_DATA, REG_SZ, 6},
        {u"Text", true, 6, ERROR_SUCCESS, REG_SZ, 6},
        {nullptr, true, 4, ERROR_SUCCESS, REG_BINARY, 1},
        {u"Missing", true, 4, ERROR_FILE_NOT_FOUND, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? Narrow(c.name) : "(default)");
        BYTE buffer[8] = {};
        DWORD type = 0, size = c.room;
        EXPECT_EQ(
            RegQueryValueExW(key, c.name, nullptr, &type, c.with_buffer ? buffer : nullptr, &size),
            c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
    }
    DWORD value = 0, size = 4;
    ASSERT_EQ(RegQueryValueExW(key, u"VoiceTip", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(RegQueryValueExW(key, u"VoiceTip", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                               nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, EachHandleCarriesOnlyTheRightsItWasOpenedWith) {
    Create(kNarrix.c_str(), KEY_ALL_ACCESS);
    struct Case {
        REGSAM access;
        bool may_query, may_set;
    };
    const Case cases[] = {
        {KEY_QUERY_VALUE, true, false},
        {KEY_SET_VALUE, false, true},
        {KEY_READ, true, false},
        {KEY_WRITE, false, true},
        {KEY_ALL_ACCESS, true, true},
        {GENERIC_READ, true, false},
        {0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kNarrix.c_str(), 0, c.access, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(SetDword(key, u"Flag", 1), c.may_set ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        DWORD size = 4;
        BYTE data[4];
        const LSTATUS query = RegQueryValueExW(key, u"Flag", nullptr, nullptr, data, &size);
        if (c.may_query) {
            EXPECT_NE(query, ERROR_ACCESS_DENIED);
        } else {
            EXPECT_EQ(query, ERROR_ACCESS_DENIED);
        }
        RegCloseKey(key);
    }
}

TEST_F(Registry, BadPathsAndHandlesAreRefused) {
    Create(kNarrix.c_str(), KEY_READ);
    struct Case {
        const char16_t* path;
        LSTATUS result;
    };
    const Case cases[] = {
        {u"\\Software", ERROR_BAD_PATHNAME},
        {u"Software\\\\Narrix", ERROR_BAD_PATHNAME},
        {u"Software\\Missing", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HKEY key = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &key), c.result);
        EXPECT_EQ(key, nullptr);
    }
    HKEY key = nullptr;
    const std::u16string too_long(256, u'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, too_long.c_str(), 0, nullptr, 0, KEY_READ, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, nullptr, 0, KEY_READ, nullptr,
                              &key, nullptr),
              ERROR_BAD_PATHNAME);
    const HKEY local_machine = reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002u))));
    EXPECT_EQ(RegOpenKeyExW(local_machine, u"Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kNarrix.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(key, u"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(Registry, EveryTypeSizeAndNameSurvivesARestart) {
    std::vector<uint8_t> big(70000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    const std::u16string odd_key = u"Odd \"]\\[\u00e9\U0001F600 \xD800";  // ends unpaired
    struct Value {
        std::u16string key, name;
        RegistryData data;
    };
    const std::vector<Value> values = {
        {kNarrix, u"VisualTip", NarrixTest::DwordData(1)},
        {u"Software\\Other", u"visualtip", NarrixTest::DwordData(2)},  // another key's
        {kNarrix, u"Eight", {REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {kNarrix, u"Quad", {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0x88}}},
        {kNarrix, u"Text", NarrixTest::TextData(u"line\r\nnext \"q\" \\ \t\u00fc\U0001F600")},
        {kNarrix, u"Unterminated", {REG_SZ, {'a', 0, 'b', 0}}},
        {kNarrix, u"OddSize", {REG_SZ, {'a', 0, 0}}},
        {kNarrix, u"Multi", {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
        {kNarrix, u"Lone \xDC00 surrogate", NarrixTest::TextData(u"\xD83D")},
        {kNarrix, u"Empty", {REG_BINARY, {}}},
        {kNarrix, u"", {REG_EXPAND_SZ, NarrixTest::TextData(u"%HOME%").data}},
        {kNarrix, u"Big", {REG_BINARY, big}},
        {kNarrix, u"Type 4000000000", {4000000000u, {0xFF}}},
        {u"", u"At the root", NarrixTest::DwordData(0xFFFFFFFFu)},
        {u"Software\\" + odd_key, u"=\"\n", {REG_NONE, {0}}},
    };
    for (const Value& value : values) {
        ASSERT_TRUE(NarrixTest::SetRegistryValue(value.key, value.name, value.data));
    }
    Create(u"Software\\Empty\\Key", KEY_READ);

    Restart();
    for (const Value& value : values) {
        SCOPED_TRACE(Narrow(value.name));
        EXPECT_EQ(NarrixTest::GetRegistryValue(value.key, value.name), value.data);
    }
    EXPECT_TRUE(NarrixTest::RegistryKeyExists(u"Software\\Empty\\Key"));
    // The names are found without regard to case after the restart too.
    EXPECT_TRUE(NarrixTest::RegistryKeyExists(u"SOFTWARE\\ODD \"]\\[\u00c9\U0001F600 \xD800"));

    const std::string text = ReadFileBytes(path_);
    EXPECT_NE(text.find("[\"Software\\\\Narrix\"]\n\"VisualTip\" = REG_DWORD 0x00000001\n"),
              std::string::npos)
        << text.substr(0, 600);
    EXPECT_NE(text.find("\"Quad\" = REG_QWORD 0x8807060504030201\n"), std::string::npos);
    EXPECT_NE(text.find("\"Eight\" = REG_DWORD hex:0102030405060708\n"), std::string::npos);
}

TEST_F(Registry, VolatileKeysAreNeverSavedAndHoldOnlyVolatileKeys) {
    RegCloseKey(Create(u"Software", KEY_READ));
    HKEY key = Create(u"Software\\Session", KEY_ALL_ACCESS, nullptr, REG_OPTION_VOLATILE);
    EXPECT_EQ(SetDword(key, u"Seen", 1), ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key, u"Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                              nullptr, &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_FALSE(NarrixTest::RegistryKeyExists(u"Software\\Session\\Lasting"));
    RegCloseKey(key);
    Restart();
    EXPECT_TRUE(NarrixTest::RegistryKeyExists(u"Software"));
    EXPECT_FALSE(NarrixTest::RegistryKeyExists(u"Software\\Session"));
}

TEST_F(Registry, AChangeThatCannotBeSavedFailsAndIsUndone) {
    const std::string conf = folder_.file("conf");
    NarrixTest::UseEmptyRegistry(conf + "/registry");
    ASSERT_TRUE(NarrixTest::SetRegistryValue(kNarrix, u"VisualTip", NarrixTest::DwordData(1)));
    HKEY key = Create(kNarrix.c_str(), KEY_ALL_ACCESS);
    // The folder goes and a plain file takes its place: nothing can be saved there any more.
    std::filesystem::rename(conf, folder_.file("moved"));
    folder_.write("conf", "not a folder");

    testing::internal::CaptureStderr();
    EXPECT_EQ(SetDword(key, u"VisualTip", 0), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(SetDword(key, u"VoiceTip", 1), ERROR_REGISTRY_IO_FAILED);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New\\Key", 0, nullptr, 0, KEY_READ,
                              nullptr, &created, nullptr),
              ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(created, nullptr);
    HKEY session = Create(u"Session", KEY_SET_VALUE, nullptr, REG_OPTION_VOLATILE);
    EXPECT_EQ(SetDword(session, u"Seen", 1), ERROR_SUCCESS);  // volatile: nothing to save
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VisualTip"), NarrixTest::DwordData(1));
    EXPECT_FALSE(NarrixTest::GetRegistryValue(kNarrix, u"VoiceTip"));
    EXPECT_FALSE(NarrixTest::RegistryKeyExists(u"Software\\New"));
    EXPECT_EQ(errors.rfind("narrix layer: cannot save the registry: ", 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "reported once: " << errors;
    // The file saved before is whole where it went.
    NarrixTest::UseRegistryFile(folder_.file("moved") + "/registry");
    EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VisualTip"), NarrixTest::DwordData(1));
    RegCloseKey(key);
    RegCloseKey(session);
}

TEST_F(Registry, ADamagedFileIsKeptAsideReportedOnceAndTheRegistryStartsEmpty) {
    struct Case {
        const char* what;
        std::string text;
        std::string report;  // the reason reported
    };
    const std::string head = "narrix-registry 1\n";
    const std::vector<Case> cases = {
        {"no first line", "[\"Software\"]\n", "line 1: the first line is not"},
        {"another version", "narrix-registry 2\n", "line 1: "},
        {"value outside a key", head + "\"a\" = REG_DWORD 0x00000001\n", "line 2: a value comes"},
        {"unknown type", head + "[\"K\"]\n\"a\" = REG_WORD 0x00000001\n", "line 3: unknown value"},
        {"odd hex", head + "[\"K\"]\n\"a\" = REG_BINARY hex:abc\n", "line 3: hex:"},
        {"short number", head + "[\"K\"]\n\"a\" = REG_DWORD 0x001\n", "line 3: 0x needs"},
        {"bad escape", head + "[\"K\\q\"]\n", "line 2: unknown escape"},
        {"open quote", head + "[\"K]\n", "line 2: a quoted text is not closed"},
        {"not UTF-8", head + "[\"K\xff\"]\n", "line 2: a quoted text is not UTF-8"},
        {"empty key name", head + "[\"K\\\\\\\\L\"]\n", "line 2: a key name is empty"},
        {"twice", head + "[\"K\"]\n\"a\" = 3 hex:\n\"A\" = 3 hex:\n", "line 4: a value is given"},
        {"twice, the key given again",
         head + "[\"K\"]\n\"a\" = 3 hex:\n[\"L\"]\n[\"k\"]\n\"A\" = 3 hex:\n",
         "line 6: a value is given"},
        {"trailing text", head + "[\"K\"]\n\"a\" = 3 hex: x\n", "line 3: unexpected text"},
        {"stray line", head + "Software\n", "line 2: a line must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string path = folder.write("registry", c.text);
        folder.write("registry.damaged", "an earlier damaged file");
        NarrixTest::UseRegistryFile(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NarrixTest::RegistryKeyExists(u"K"));
        EXPECT_FALSE(NarrixTest::RegistryKeyExists(u"Software"));
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(
            errors.rfind("narrix layer: the registry file " + path + " is damaged (" + c.report, 0),
            0u)
            << errors;
        EXPECT_NE(errors.find("it was kept as " + path +
                              ".damaged.2 and the registry starts "
                              "empty\n"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(ReadFileBytes(path + ".damaged.2"), c.text);
        EXPECT_EQ(ReadFileBytes(path + ".damaged"), "an earlier damaged file");
        EXPECT_FALSE(std::filesystem::exists(path));
        // The fresh registry is saved in the file's place; the damaged one stays aside.
        ASSERT_TRUE(NarrixTest::SetRegistryValue(u"K", u"a", NarrixTest::DwordData(2)));
        NarrixTest::UseRegistryFile(path);
        EXPECT_EQ(NarrixTest::GetRegistryValue(u"K", u"a"), NarrixTest::DwordData(2));
        EXPECT_EQ(ReadFileBytes(path + ".damaged.2"), c.text);
    }
}

// A FIFO (or a device) in the file's place is never opened to wait on, and never replaced.
TEST_F(Registry, AFileThatIsNotARegularFileIsNeitherWaitedOnNorReplaced) {
    struct Case {
        const char* what;
        bool from_the_start;  // else it takes the file's place after the registry was loaded
        std::string report;
    };
    const std::string fifo = folder_.file("fifo");
    const Case cases[] = {
        {"there from the start", true,
         "narrix layer: cannot read the registry file " + fifo +
             ": it is not a regular file; registry changes will not be saved\n"},
        {"made after the start", false,
         "narrix layer: cannot save the registry: " + fifo + " is not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(fifo);
        if (c.from_the_start) {
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        }
        NarrixTest::UseRegistryFile(fifo);
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        auto created = std::async(std::launch::async, [&] {
            return RegCreateKeyExW(HKEY_CURRENT_USER, u"Session", 0, nullptr, REG_OPTION_VOLATILE,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
        });
        if (created.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the registry waits on the FIFO";
            close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // a writer lets the reader go
        }
        ASSERT_EQ(created.get(), ERROR_SUCCESS);  // volatile: nothing to save
        RegCloseKey(key);
        if (!c.from_the_start) {
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        }
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kNarrix.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"VisualTip", 1), ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
        struct stat status {};
        ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        EXPECT_FALSE(NarrixTest::RegistryKeyExists(kNarrix));
    }
}

// A symbolic link stands for the file it leads to, which is replaced while the link stays; a
// read-only file is not replaced: the change fails and is undone.
TEST_F(Registry, ALinkIsFollowedAndAReadOnlyFileIsLeftAsItIs) {
    struct Case {
        const char* what;
        bool link;
        bool file_exists;
        bool read_only;
        LSTATUS result;
    };
    const Case cases[] = {
        {"a link to the file", true, true, false, ERROR_SUCCESS},
        {"a link to a file not made yet", true, false, false, ERROR_SUCCESS},
        {"a read-only file", false, true, true, ERROR_ACCESS_DENIED},
        {"a link to a read-only file", true, true, true, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        std::filesystem::create_directory(folder.file("real"));
        const std::string file = folder.file("real/registry");
        const std::string path = c.link ? folder.file("registry") : file;
        if (c.file_exists) {
            NarrixTest::UseEmptyRegistry(file);
            ASSERT_TRUE(
                NarrixTest::SetRegistryValue(kNarrix, u"VisualTip", NarrixTest::DwordData(1)));
            if (c.read_only) {
                ASSERT_EQ(chmod(file.c_str(), 0444), 0);
            }
        }
        if (c.link) std::filesystem::create_symlink("real/registry", path);
        const std::string before = ReadFileBytes(file);

        NarrixTest::UseRegistryFile(path);
        testing::internal::CaptureStderr();
        HKEY key = Create(kNarrix.c_str(), KEY_SET_VALUE);
        EXPECT_EQ(SetDword(key, u"VisualTip", 2), c.result);
        RegCloseKey(key);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_EQ(errors,
                      "narrix layer: cannot save the registry: " + file + " is read-only\n");
            EXPECT_EQ(ReadFileBytes(file), before);
            EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VisualTip"),
                      NarrixTest::DwordData(1));
        }
        if (c.link) {
            EXPECT_TRUE(std::filesystem::is_symlink(path));
            EXPECT_EQ(std::filesystem::read_symlink(path), "real/registry");
        }
        NarrixTest::UseRegistryFile(file);
        EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VisualTip"),
                  NarrixTest::DwordData(c.result == ERROR_SUCCESS ? 2 : 1));
        EXPECT_EQ(FilesIn(folder.file("real")), std::vector<std::string>{"registry"});
    }
}

// A save cut short leaves its new file beside the old one; the next start removes it, but not
// the file of a save still under way in a process that runs.
TEST_F(Registry, WhatASaveCutShortLeftBehindGoesAtTheNextStart) {
    ASSERT_TRUE(NarrixTest::SetRegistryValue(kNarrix, u"VisualTip", NarrixTest::DwordData(1)));
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string stale = "registry.new." + std::to_string(gone);
    const std::string running = "registry.new." + std::to_string(getppid());
    folder_.write(stale, "narrix-registry 1\n[\"Soft");
    folder_.write(running, "a save under way");
    Restart();
    EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VisualTip"), NarrixTest::DwordData(1));
    EXPECT_EQ(FilesIn(folder_.path()), (std::vector<std::string>{"registry", running}));
}

TEST_F(Registry, AnEmptyOrCommentedFileIsAnEmptyRegistry) {
    for (const std::string text : {"", "narrix-registry 1\r\n# nothing\r\n\r\n   \n"}) {
        TempDir folder;
        const std::string path = folder.write("registry", text);
        NarrixTest::UseRegistryFile(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NarrixTest::RegistryKeyExists(u"Software"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(Registry, TheFileIsFoundFromTheEnvironment) {
    struct Case {
        const char* registry;
        const char* config;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/r/file", "/c", "/h", "/r/file"},
        {nullptr, "/c", "/h", "/c/narrix/registry"},
        {"", "relative", "/h", "/h/.config/narrix/registry"},
        {nullptr, nullptr, "/h", "/h/.config/narrix/registry"},
    };
    auto set = [](const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"NARRIX_REGISTRY", "XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    for (const Case& c : cases) {
        set("NARRIX_REGISTRY", c.registry);
        set("XDG_CONFIG_HOME", c.config);
        set("HOME", c.home);
        NarrixTest::UseRegistryFile("");
        testing::internal::CaptureStderr();  // the files do not exist: nothing is reported
        EXPECT_EQ(NarrixTest::RegistryFile(), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    for (const Saved& s : saved) set(s.name, s.value ? s.value->c_str() : nullptr);
}

TEST_F(Registry, CallsFailOnDemand) {
    NarrixTest::FailCall("RegOpenKeyExW", ERROR_ACCESS_DENIED);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    NarrixTest::ClearFailures();
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &key), ERROR_SUCCESS);
    NarrixTest::FailCall("RegSetValueExW", ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"a", 1), ERROR_REGISTRY_IO_FAILED);
    EXPECT_FALSE(NarrixTest::GetRegistryValue(u"", u"a"));
    RegCloseKey(key);
}

// A program killed while it saves leaves either the old file or the new one, never a damaged
// or missing one.
TEST_F(Registry, AProgramKilledWhileSavingLosesNothingSavedBefore) {
    for (int round = 0; round < 3; ++round) {
        NarrixTest::UseEmptyRegistry(path_);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, kNarrix.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr);
            const std::vector<BYTE> padding(4096, 0x5A);  // makes each save take a while
            RegSetValueExW(key, u"Padding", 0, REG_BINARY, padding.data(), 4096);
            for (DWORD count = 1;; ++count) SetDword(key, u"Count", count);
        }
        // Wait until the child has saved a few counts, then kill it in the middle of its work.
        DWORD seen = 0;
        for (int poll = 0; poll < 100000 && seen < 20u * (round + 1); ++poll) {
            NarrixTest::UseRegistryFile(path_);
            testing::internal::CaptureStderr();
            const auto count = NarrixTest::GetRegistryValue(kNarrix, u"Count");
            testing::internal::GetCapturedStderr();
            if (count) seen = count->data[0] | (count->data[1] << 8);
            std::this_thread::yield();
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_GE(seen, 20u * (round + 1));
        NarrixTest::UseRegistryFile(path_);
        testing::internal::CaptureStderr();
        const auto count = NarrixTest::GetRegistryValue(kNarrix, u"Count");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(count);
        EXPECT_GE(static_cast<DWORD>(count->data[0] | (count->data[1] << 8)), seen);
        EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"Padding")->data.size(), 4096u);
        EXPECT_EQ(FilesIn(folder_.path()), std::vector<std::string>{"registry"});
    }
}

// Programs that save the one file at the same time lose none of each other's values: every
// value each was told is saved is in the file afterwards.
TEST_F(Registry, ProgramsSavingTheFileAtOnceKeepEveryValueEachWasToldIsSaved) {
    constexpr DWORD kValues = 60;
    const std::vector<std::u16string> programs = {u"A", u"B", u"C"};
    const auto name = [](const std::u16string& program, DWORD k) {
        const std::string number = std::to_string(k);
        return program + std::u16string(number.begin(), number.end());
    };
    // The programs start their saves together, once all of them have loaded the file.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const std::u16string& program : programs) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            NarrixTest::UseRegistryFile(path_);
            HKEY key = Create(kNarrix.c_str(), KEY_SET_VALUE);
            char start = 0;
            if (read(go[0], &start, 1) != 1) _exit(3);
            for (DWORD k = 0; k < kValues; ++k) {
                if (SetDword(key, name(program, k).c_str(), k) != ERROR_SUCCESS) _exit(1);
            }
            for (DWORD k = 0; k < kValues; ++k) {
                if (NarrixTest::GetRegistryValue(kNarrix, name(program, k)) !=
                    NarrixTest::DwordData(k)) {
                    _exit(2);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "xxx", programs.size()), static_cast<ssize_t>(programs.size()));
    close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    Restart();
    for (const std::u16string& program : programs) {
        for (DWORD k = 0; k < kValues; ++k) {
            EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, name(program, k)),
                      NarrixTest::DwordData(k))
                << Narrow(name(program, k));
        }
    }
    EXPECT_EQ(FilesIn(folder_.path()), std::vector<std::string>{"registry"});
}

// A save merges what another program saved since: its values stay, values of the same name take
// this program's, and a value this program only read is the other's newer one.
TEST_F(Registry, ASaveKeepsWhatAnotherProgramSavedSince) {
    ASSERT_TRUE(NarrixTest::SetRegistryValue(kNarrix, u"VisualTip", NarrixTest::DwordData(1)));
    ASSERT_TRUE(NarrixTest::SetRegistryValue(kNarrix, u"VoiceTip", NarrixTest::DwordData(0)));
    HKEY key = Create(kNarrix.c_str(), KEY_ALL_ACCESS);
    // Another program, started from the same file, changes one value and adds a key.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        NarrixTest::UseRegistryFile(path_);
        const bool saved =
            NarrixTest::SetRegistryValue(kNarrix, u"VoiceTip", NarrixTest::DwordData(1)) &&
            NarrixTest::SetRegistryValue(u"Software\\Other", u"Seen", NarrixTest::DwordData(7));
        _exit(saved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(SetDword(key, u"VisualTip", 0), ERROR_SUCCESS);
    // This program now holds the other's changes too.
    EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VoiceTip"), NarrixTest::DwordData(1));
    EXPECT_EQ(NarrixTest::GetRegistryValue(u"Software\\Other", u"Seen"), NarrixTest::DwordData(7));
    RegCloseKey(key);
    Restart();
    EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VisualTip"), NarrixTest::DwordData(0));
    EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VoiceTip"), NarrixTest::DwordData(1));
    EXPECT_EQ(NarrixTest::GetRegistryValue(u"Software\\Other", u"Seen"), NarrixTest::DwordData(7));
}

// A file damaged after the start is set aside when a save finds it, as at a start, and the
// save goes on with what this program holds.
TEST_F(Registry, AFileDamagedMeanwhileIsKeptAsideByTheNextSave) {
    ASSERT_TRUE(NarrixTest::SetRegistryValue(kNarrix, u"VisualTip", NarrixTest::DwordData(1)));
    folder_.write("registry", "not a registry\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"Top", 5), ERROR_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "narrix layer: the registry file " + path_ +
                  " is damaged (line 1: the first line is not \"narrix-registry 1\"); it was "
                  "kept as " +
                  path_ + ".damaged\n");
    EXPECT_EQ(ReadFileBytes(path_ + ".damaged"), "not a registry\n");
    Restart();
    EXPECT_EQ(NarrixTest::GetRegistryValue(kNarrix, u"VisualTip"), NarrixTest::DwordData(1));
    EXPECT_EQ(NarrixTest::GetRegistryValue(u"", u"Top"), NarrixTest::DwordData(5));
}

}  // namespace

namespace {

// Without a file of its own the test side keeps the registry away from the user's. The check
// runs in a fresh process (this program again, on the hidden test below), where the test side's
// first call is still to come.
TEST(RegistryOfTheTestSide, IsKeptInAFileOfTheProcessRemovedAtExit) {
    const ProgramResult run =
        RunProgram("/proc/self/exe", {"--gtest_also_run_disabled_tests",
                                      "--gtest_filter=RegistryOfTheTestSide.DISABLED_FirstUse"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::size_t start = run.out.find("file: ");
    ASSERT_NE(start, std::string::npos) << run.out;
    const std::string file = run.out.substr(start + 6, run.out.find('\n', start) - start - 6);
    EXPECT_NE(file.find("/narrix-test-registry-"), std::string::npos) << file;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(RegistryOfTheTestSide, DISABLED_FirstUse) {
    NarrixTest::ClearLayerFaults();  // the first call of the test side
    const std::string file = NarrixTest::RegistryFile();
    std::printf("file: %s\n", file.c_str());
    EXPECT_NE(file.find("/narrix-test-registry-" + std::to_string(getpid())), std::string::npos);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(NarrixTest::SetRegistryValue(u"Software", u"a", NarrixTest::DwordData(1)));
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
