#include "tests/support/test_watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Just inside ctest's own timeout (120 s), so a test that never ends says which one it was
// instead of being killed without a word. Not tighter: on a busy machine the tests that sync
// every store to disk take many times their usual few seconds.
constexpr unsigned kSeconds = 100;

// Written before each test starts, so the signal handler only has to write it out.
char message[512];
std::size_t messageLength = 0;

void onAlarm(int)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, messageLength);
    _exit(1);
}

class Watchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        const int n = std::snprintf(message, sizeof message,
                                    "\n%s.%s did not end within %u s: stopped (a loop that never ends?)\n",
                                    test.test_suite_name(), test.name(), kSeconds);
        messageLength = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof message - 1);
        alarm(kSeconds);
    }
    void OnTestEnd(const ::testing::TestInfo &) override { alarm(0); }
};

} // namespace

void installTestWatchdog()
{
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
}
