/*
 * Shows a start-up window with a picture, a waiting text and some notices, then hides it and calls
 * the function it was given. The countdown starts in the constructor and needs a running event
 * loop to fire; showCentred only places and shows the window. Close requests are refused and key
 * presses go no further, so here the timer alone leads on to the next window.
 */
#include "app/frm_splash.h"

#include "app/application_style.h"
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

FrmSplash::FrmSplash(std::function<void()> showMain, std::chrono::milliseconds interval, QWidget *parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , showMain_(std::move(showMain))
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QString());
    // A thin fixed frame round a white area of 8925 x 5580 twips.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    // The extra two pixels leave one on each side for the frame line, so the white area keeps its
    // full size. The children are shifted by (1, 1) for the same reason.
    setFixedSize(twipsSize(8925, 5580) + QSize(2, 2));
    setContentsMargins(1, 1, 1, 1);

    // This has to come before the picture is loaded: a ":/" path that is not registered gives a
    // null pixmap, and the label would stay blank without any error.
    registerResources();
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/splash.gif")));
    Image1->setScaledContents(false);
    Image1->setGeometry(QRect(QPoint(1, 1) + twipsRect(480, 360, 7815, 2670).topLeft(), QSize(521, 178)));

    Label2 = new QLabel(QStringLiteral("Please Wait....Loading Database"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(QPoint(1, 1) + twipsRect(2880, 3360, 0, 0).topLeft());
    Label2->adjustSize();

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
        notice->setObjectName(QStringLiteral("notice%1").arg(i + 1));
        notice->setGeometry(lines[i].place.translated(1, 1));
        notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (lines[i].arial)
            notice->setFont(noticeFont());
        notices[i] = notice;
    }

    // The timer counts from the moment the window loads; it fires once.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(interval);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &FrmSplash::Timer1_Timer);
    Timer1->start();
}

void FrmSplash::showCentred()
{
    // With no primary screen the move is skipped, and the window system chooses the place.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void FrmSplash::Timer1_Timer()
{
    // Hidden first, since this window stays on top and could cover what showMain_ opens.
    hide();
    showMain_();
    Timer1->stop();
}

void FrmSplash::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void FrmSplash::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}
