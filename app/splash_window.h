// The splash window: white, no title bar, no task-bar button, centred. Three seconds after it
// loads, its timer hides it and shows the main window; it then stays hidden until the end.
#pragma once

#include <QFrame>

#include <array>
#include <chrono>
#include <functional>

class QLabel;
class QTimer;

// How long the splash window stays before the main window shows.
inline constexpr std::chrono::milliseconds kSplashInterval{3000};

class SplashWindow : public QFrame {
    Q_OBJECT
public:
    // `showMain` shows the main window, loading it first; tests that are not about the wait
    // hand in a shorter `interval`.
    explicit SplashWindow(std::function<void()> showMain, std::chrono::milliseconds interval = kSplashInterval,
                          QWidget *parent = nullptr);

    void showCentred();
    void onTimeout();

    QLabel *picture;
    QLabel *titleLabel;
    std::array<QLabel *, 3> notices{};
    QTimer *showMainTimer;

protected:
    // It cannot be closed or minimized, and keys do nothing.
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> showMain_;
};
