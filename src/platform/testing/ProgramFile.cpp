// The program file that GetModuleFileNameW reports, as a test sets it.
#include <mutex>

#include "TestSide.h"

namespace {

std::mutex ProgramFileLock;
std::string ProgramFileOverride;  // empty: the real program file

}  // namespace

namespace NarrixTestSide {

bool ProgramFile(std::string& path) {
    std::lock_guard<std::mutex> lock(ProgramFileLock);
    if (ProgramFileOverride.empty()) return false;
    path = ProgramFileOverride;
    return true;
}

}  // namespace NarrixTestSide

namespace NarrixTest {

void SetModuleFileName(const std::string& path) {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(ProgramFileLock);
    ProgramFileOverride = path;
}

}  // namespace NarrixTest
