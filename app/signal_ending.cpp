#include "app/signal_ending.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kEndingSignals = {SIGTERM, SIGHUP, SIGINT};

// The handler can reach nothing but a plain variable, so the pipe's write end lives here.
int gWriteEnd = -1;

extern "C" void writeSignalToPipe(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to end; one lost byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalEnding::SignalEnding(std::function<void()> end, QObject *parent)
    : QObject(parent)
    , end_(std::move(end))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default: they end the program at once.
        std::perror("addressbook: no pipe for ending signals");
        return;
    }
    readEnd_ = ends[0];
    gWriteEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalEnding::readSignals);

    struct sigaction action = {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        ::sigaction(kEndingSignals[i], &action, &previous_[i]);
    // A file grown past the size limit fails its write, as on a full disk, and the failure is
    // handled like any other, instead of the signal ending the program with the entry unkept.
    std::signal(SIGXFSZ, SIG_IGN);
}

SignalEnding::~SignalEnding()
{
    if (readEnd_ < 0)
        return;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    delete notifier_;
    ::close(gWriteEnd);
    gWriteEnd = -1;
    ::close(readEnd_);
}

void SignalEnding::readSignals()
{
    // Every signal read asks once: a second one tells the ending that nobody waits for it.
    unsigned char bytes[16];
    int arrived = 0;
    ssize_t count = 0;
    while ((count = ::read(readEnd_, bytes, sizeof bytes)) > 0)
        arrived += static_cast<int>(count);
    for (int i = 0; i < arrived; ++i)
        end_();
}
