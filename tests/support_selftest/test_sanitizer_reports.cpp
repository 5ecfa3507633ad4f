// The sanitizers a build claims catch what they exist for, in the library's
// own code: an address fault, undefined behaviour (which ends the program:
// no finding may be recovered from and passed over) and a data race, each
// planted in code compiled as the library's objects are
// (sanitizer_faults.cpp) and run in a child that must die with the
// sanitizer's report. The race is one on a Qt buffer's free, which the
// suppressions built into every labelled test (tests/link/
// tsan_suppressions.cpp) must not hide: they hide only what is ordered
// inside Qt.
//
// A sanitizer is claimed by the build (OVK_SANITIZE: address and undefined;
// OVK_TSAN: thread) and by the pass of scripts/test.sh that runs the tests
// (OVK_EXPECT_SANITIZERS, the sanitizers the pass is named for). A claimed
// one that lets its fault through fails its case, however the programs were
// built; a case whose sanitizer nobody claims is skipped.
#include "sanitizer_faults.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

bool claimed(const std::string& sanitizer)
{
    std::string claims = OVK_SANITIZERS_BUILT;
    if (const char* pass = std::getenv("OVK_EXPECT_SANITIZERS"))
        claims += std::string(" ") + pass;
    std::istringstream words(claims);
    for (std::string word; words >> word;)
        if (word == sanitizer)
            return true;
    return false;
}

} // namespace

TEST(SanitizerReports, AnAddressFaultEndsTheProgramWithItsReport)
{
    if (!claimed("address"))
        GTEST_SKIP() << "AddressSanitizer is not claimed here";
    EXPECT_DEATH(ovk_canary::readPastTheEnd(8), "AddressSanitizer: heap-buffer-overflow");
}

TEST(SanitizerReports, UndefinedBehaviourEndsTheProgramWithItsReport)
{
    if (!claimed("undefined"))
        GTEST_SKIP() << "UndefinedBehaviorSanitizer is not claimed here";
    // Reported and recovered from, the overflow would let the child return.
    EXPECT_DEATH(ovk_canary::addOne(INT_MAX), "runtime error: signed integer overflow");
}

TEST(SanitizerReports, ARaceOnTheFreeOfASharedQtBufferIsReported)
{
    if (!claimed("thread"))
        GTEST_SKIP() << "ThreadSanitizer is not claimed here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ovk_canary::readWhileTheOwnerDropsTheBuffer(), ::testing::ExitedWithCode(66), "data race");
}
