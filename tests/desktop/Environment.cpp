// What holds for the whole run of the controller's tests: trace lines carry no user text (every
// scene's texts hold the marker word, and no debug line may show it), and the engine's progress
// lines (one per word spoken) stay off the test output.
#include <iostream>

#include "ControllerSupport.h"

namespace {

class PrivacyCheck : public testing::Environment {
public:
    void SetUp() override { NarrixTest::WatchDebugOutputFor(ControllerTest::kMarker); }
    void TearDown() override {
        EXPECT_EQ(NarrixTest::DebugOutputSightings(), 0u)
            << "a debug line showed text of the user (the word " << ControllerTest::kMarker << ")";
        NarrixTest::WatchDebugOutputFor("");
    }
};

class QuietEngine : public testing::Environment {
public:
    void SetUp() override { saved_ = std::cout.rdbuf(nullptr); }
    void TearDown() override { std::cout.rdbuf(saved_); }

private:
    std::streambuf* saved_ = nullptr;
};

testing::Environment* const kPrivacyCheck = testing::AddGlobalTestEnvironment(new PrivacyCheck);
testing::Environment* const kQuietEngine = testing::AddGlobalTestEnvironment(new QuietEngine);

}  // namespace
