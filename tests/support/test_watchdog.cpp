#include "tests/support/test_watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/time.h>
#include <unistd.h>

namespace {

// Just inside ctest's own timeout (120 s), so a test that never ends says which one it was
// instead of being killed without a word. Not tighter: on a busy machine the tests that sync
// every store to disk take many times their usual few seconds.
constexpr unsigned kSeconds = 100;
// A loop that never ends keeps a processor busy, while a test that waits for the disk or for a
// busy machine uses little processor time: this limit stops the first in a few seconds without
// stopping the second. The busiest test takes about 3 s of processor time, 15 to 17 s under
// the sanitizers (the CSV reader's random inputs), more on a loaded machine.
#ifdef ADDRESSBOOK_SANITIZED_TESTS
constexpr unsigned kProcessorSeconds = 40;
#else
constexpr unsigned kProcessorSeconds = 5;
#endif

// Written before each test starts, so the signal handlers only have to write them out.
char wallMessage[512];
std::size_t wallMessageLength = 0;
char processorMessage[512];
std::size_t processorMessageLength = 0;

void onAlarm(int)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, wallMessage, wallMessageLength);
    _exit(1);
}

void onProcessorTime(int)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, processorMessage, processorMessageLength);
    _exit(1);
}

template <std::size_t N, typename... Args>
std::size_t format(char (&buffer)[N], const char *pattern, Args... args)
{
    const int n = std::snprintf(buffer, N, pattern, args...);
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), N - 1);
}

// The processor time limit from now on; 0 takes it away.
void limitProcessorTime(unsigned seconds)
{
    itimerval limit{};
    limit.it_value.tv_sec = seconds;
    setitimer(ITIMER_PROF, &limit, nullptr);
}

class Watchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        wallMessageLength = format(wallMessage, "\n%s.%s did not end within %u s: stopped (a loop that never ends?)\n",
                                   test.test_suite_name(), test.name(), kSeconds);
        processorMessageLength =
            format(processorMessage, "\n%s.%s used %u s of processor time: stopped (a loop that never ends?)\n",
                   test.test_suite_name(), test.name(), kProcessorSeconds);
        alarm(kSeconds);
        limitProcessorTime(kProcessorSeconds);
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        alarm(0);
        limitProcessorTime(0);
    }
};

} // namespace

void installTestWatchdog()
{
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = onProcessorTime;
    sigaction(SIGPROF, &action, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
}
