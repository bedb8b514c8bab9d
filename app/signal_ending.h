// SIGTERM (log-out, shutdown, kill), SIGHUP (a closed terminal) and SIGINT (Ctrl+C) end the
// program the way its own Exit does. A signal handler may do almost nothing safely, so it only
// writes the signal's number into a pipe; the event loop reads the pipe and asks for the end
// there, where every part of the program may run.
#pragma once

#include <QObject>

#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;

class SignalEnding : public QObject {
    Q_OBJECT
public:
    // `end` runs from the event loop once for each signal that arrives.
    explicit SignalEnding(std::function<void()> end, QObject *parent = nullptr);
    // Puts back the handling the signals had before.
    ~SignalEnding() override;

    SignalEnding(const SignalEnding &) = delete;
    SignalEnding &operator=(const SignalEnding &) = delete;

private:
    void readSignals();

    std::function<void()> end_;
    int readEnd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::array<struct sigaction, 3> previous_{};
};
