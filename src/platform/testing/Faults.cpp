// The record of the program's faults that the layer caught.
#include <mutex>

#include "TestSide.h"

namespace {

std::mutex FaultLock;
std::vector<std::string> Faults;

}  // namespace

namespace NarrixTestSide {

void RecordFault(const char* what) {
    std::lock_guard<std::mutex> lock(FaultLock);
    Faults.emplace_back(what);
}

}  // namespace NarrixTestSide

namespace NarrixTest {

std::vector<std::string> LayerFaults() {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(FaultLock);
    return Faults;
}

void ClearLayerFaults() {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(FaultLock);
    Faults.clear();
}

}  // namespace NarrixTest
