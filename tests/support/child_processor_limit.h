// A processor time limit, like the test watchdog's (tests/support/test_watchdog.h), for a
// program a test starts: a child that loops forever is ended by the system after that much
// processor time, instead of keeping its test waiting until a timeout.
#pragma once

#include <QProcess>

#include <sys/resource.h>

// In the child, before it runs the program: SIGXCPU at the soft limit, SIGKILL a second later
// should the child catch that.
inline void limitThisProcessorTime(rlim_t seconds)
{
    const rlimit limit{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &limit);
}

inline void limitProcessorTime(QProcess &child, rlim_t seconds)
{
    child.setChildProcessModifier([seconds] { limitThisProcessorTime(seconds); });
}
