// A small copy of the program for the tests of how it ends: the main window over the book in
// the working directory (or the book its second argument names), the program's own signal
// handling and real message boxes, put into one state by its first argument:
//   typed     Add pressed, "Ann" and "Oslo" typed into the first and fourth boxes
//   edited    Edit pressed on the first entry, "Ann" typed over its first name
//   question  as typed, then a search for City "Rome" asks whether to see the results
//   font      as typed, then the Print Font dialog open with the size 12 typed into it
// Entries that an ending cannot store go to $XDG_STATE_HOME/addressbook. It prints "ready" once typed, "modal: <title>"
// when a dialog opens and "answer: <answer>" when a message box has been answered, each on a line of its own.
#include "app/form1.h"
#include "app/qt_message_box.h"
#include "app/signal_ending.h"
#include "app/user_folders.h"
#include "printing/font_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class AnnouncingMessageBox final : public MessageBox {
public:
    explicit AnnouncingMessageBox(MessageBox &shown)
        : shown_(shown)
    {
    }
    Answer show(const QString &prompt, Buttons buttons, const std::optional<QString> &title) override
    {
        const Answer answer = shown_.show(prompt, buttons, title);
        say(QStringLiteral("answer: %1")
                .arg(answer == Answer::Yes  ? QStringLiteral("Yes")
                     : answer == Answer::No ? QStringLiteral("No")
                                            : QStringLiteral("Ok")));
        return answer;
    }

private:
    MessageBox &shown_;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString state = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("typed");

    QtMessageBox real;
    AnnouncingMessageBox messages(real);
    Form1 form(messages);
    real.setParent(&form);
    form.setRecoveryFolder(recoveryFolder());
    const SignalEnding endingSignals([&form] { form.requestExit(); });
    if (argc > 2)
        form.datAddressBook->setDatabaseName(QString::fromLocal8Bit(argv[2]));

    QTimer watcher;
    QPointer<QWidget> lastModal;
    QObject::connect(&watcher, &QTimer::timeout, [&lastModal] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != lastModal) {
            if (auto *fonts = qobject_cast<FontDialog *>(modal)) {
                fonts->sizeEdit->selectAll();
                QTest::keyClicks(fonts->sizeEdit, QStringLiteral("12"));
            }
            say(QStringLiteral("modal: %1").arg(modal->windowTitle()));
        }
        lastModal = modal;
    });
    watcher.start(10);

    QTimer::singleShot(0, &form, [&form, &state] {
        form.showModeless();
        if (state == QLatin1String("edited")) {
            form.cmdEdit->click();
            form.Text1[0]->selectAll();
            QTest::keyClicks(form.Text1[0], QStringLiteral("Ann"));
        } else {
            form.Command2->click();
            QTest::keyClicks(form.Text1[0], QStringLiteral("Ann"));
            QTest::keyClicks(form.Text1[3], QStringLiteral("Oslo"));
        }
        say(QStringLiteral("ready"));
        if (state == QLatin1String("question")) {
            form.Combo1->setEditText(QStringLiteral("City"));
            form.txtSearch->setText(QStringLiteral("Rome"));
            form.cmdSearch->setEnabled(true);
            form.cmdSearch->click();
        } else if (state == QLatin1String("font")) {
            form.mnuSetup->trigger();
        }
    });
    return QApplication::exec();
}
