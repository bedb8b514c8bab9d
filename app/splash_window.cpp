/*
 * Builds the whole splash window in its constructor and starts the timer there, so the interval
 * runs from construction, not from showCentred(). When the event loop delivers the timeout,
 * onTimeout() hides the window and calls the function it was given. Close requests are refused, so
 * the window leaves the screen through that path and not through the user.
 */
#include "app/splash_window.h"

#include "app/application_style.h"
#include "app/control_names.h"
#include "app/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <array>

namespace {

QFont noticeFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(8.25);
    return font;
}

} // namespace

SplashWindow::SplashWindow(std::function<void()> showMain, std::chrono::milliseconds interval, QWidget *parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , showMain_(std::move(showMain))
{
    setWindowTitle(QString());
    // A thin fixed frame round a white area of 8925 x 5580 twips.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    // The two extra pixels are the frame, one on each side. At 15 twips to the pixel this gives
    // 595 x 372 inside and 597 x 374 in all.
    setFixedSize(twipsSize(8925, 5580) + QSize(2, 2));
    setContentsMargins(1, 1, 1, 1);

    // Comes before the pixmap, because a ":/" path is looked up while the pixmap is being built.
    registerResources();
    picture = new QLabel(this);
    picture->setPixmap(QPixmap(QStringLiteral(":/splash.gif")));
    picture->setScaledContents(false);
    // Only the corner of the twips rectangle is used; the size is given in pixels. The added point
    // (1, 1) steps over the frame, as it does for the labels below.
    picture->setGeometry(QRect(QPoint(1, 1) + twipsRect(480, 360, 7815, 2670).topLeft(), QSize(521, 178)));

    titleLabel = new QLabel(QStringLiteral("Please Wait....Loading Database"), this);
    titleLabel->move(QPoint(1, 1) + twipsRect(2880, 3360, 0, 0).topLeft());
    titleLabel->adjustSize();

    // Each row is a text, its place inside the frame, and whether it takes noticeFont() instead of
    // the default font. `notices` holds three labels, so a fourth row needs a larger array.
    const struct {
        const char *text;
        QRect place;
        bool arial;
    } lines[] = {
        {"Address Book, version 1.0", twipsRect(6120, 4200, 2415, 255), true},
        {"\u00a9 2026 Address Book team", twipsRect(6120, 4560, 2415, 255), true},
        {"Your addresses, kept safe.", twipsRect(6120, 4920, 2415, 375), false},
    };
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        auto *notice = new QLabel(QString::fromUtf8(lines[i].text), this);
        notice->setGeometry(lines[i].place.translated(1, 1));
        notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (lines[i].arial)
            notice->setFont(noticeFont());
        notices[i] = notice;
    }

    // The timer counts from the moment the window loads; it fires once.
    showMainTimer = new QTimer(this);
    showMainTimer->setInterval(interval);
    showMainTimer->setSingleShot(true);
    connect(showMainTimer, &QTimer::timeout, this, &SplashWindow::onTimeout);
    nameControls(*this);
    showMainTimer->start();
}

void SplashWindow::showCentred()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The size is fixed in the constructor, so width() and height() are right before the
        // window is first shown. With no screen found, the placing is left to the window system.
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void SplashWindow::onTimeout()
{
    // Hidden first, because this window stays on top and would cover what showMain_ opens.
    hide();
    showMain_();
    // A single-shot timer has already stopped when it fires; this matters when onTimeout() is
    // called directly, before the interval is up.
    showMainTimer->stop();
}

// An ignored close event leaves the window open, and close() returns false.
void SplashWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void SplashWindow::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}
