// The ways out that come from the desktop rather than the window: a signal, and the session
// manager's request for the data before a log-out.
#include "app/main_window.h"

#include "app/qt_message_box.h"
#include "app/recovery_file.h"
#include "base/failure.h"
#include "records/long_wait.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>

namespace {

// How long an ending nobody asked for waits for a book's server.
constexpr std::chrono::seconds kUnaskedEndingDeadline{1};

// While the program ends, nobody may be there to answer: a question gets No, a dialog Cancel.
void answerOpenDialogs()
{
    // Answering one may uncover another below it; the bound stops at a dialog that will not go.
    for (int i = 0; i < 8; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

// The entry being added or edited as it stands, typed values included; a value the book
// cannot give now is taken from its box.
std::optional<EntryValues> pendingEntry(MainWindow &form)
{
    const Recordset &rs = form.navigator->recordset();
    if (rs.editMode() == Recordset::EditMode::None)
        return std::nullopt;
    EntryValues entry;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        try {
            entry[i] = rs.fieldValue(QLatin1String(kEntryFields[i].dataField));
        } catch (const Failure &) {
            entry[i] = form.entryBoxes[i]->text();
        }
    }
    return entry;
}

// What the five boxes hold.
EntryValues typedEntry(MainWindow &form)
{
    EntryValues entry;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        entry[i] = form.entryBoxes[i]->text();
    return entry;
}

} // namespace

void MainWindow::connectEnding()
{
    answering_ = new QTimer(this);
    answering_->setInterval(10);
    connect(answering_, &QTimer::timeout, this, [] { answerOpenDialogs(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { commitSession(); });
}

void MainWindow::requestExit()
{
    messages_.setUnattended(true);
    // Nobody waits for this ending: a server that does not answer within it is given up on.
    setDeadlineCap(kUnaskedEndingDeadline);
    answerOpenDialogs();
    if (exitRequested_) {
        insisting_ = true;
        answering_->start();
        return;
    }
    exitRequested_ = true;
    if (!loaded_) {
        // Only a start-up window was open: nothing was typed, and the settings were never read,
        // so the settings file stays as it is, as when the chooser is closed.
        endProgram_();
        return;
    }
    // Later, from the event loop: a second signal read with this one is heard before the
    // exit path opens anything.
    QMetaObject::invokeMethod(
        this, [this] { exitWhenNoHandlerRuns(); }, Qt::QueuedConnection);
    if (handlerDepth_ > 0)
        answering_->start(); // what the interrupted handler still asks is answered too
}

void MainWindow::exitWhenNoHandlerRuns()
{
    if (!exitRequested_ || exiting_ || handlerDepth_ > 0)
        return;
    if (!insisting_)
        answering_->stop(); // a failure of the exit path itself is shown until answered
    exitPath();
}

void MainWindow::commitSession()
{
    if (!loaded_ || exiting_)
        return;
    const bool unattended = messages_.unattended();
    messages_.setUnattended(true);
    const std::chrono::seconds cap = deadlineCap();
    setDeadlineCap(kUnaskedEndingDeadline);
    storeOrKeepPending();
    run([this] { writeSettings(); });
    setDeadlineCap(cap);
    messages_.setUnattended(unattended);
}

MainWindow::PendingAtEnd MainWindow::storeOrKeepPending()
{
    std::optional<EntryValues> entry = pendingEntry(*this);
    QString refused;
    if (!entry && binding_->holdsUnheldText()) {
        // Text typed where no entry could take it (no book is open): nothing can store it, and
        // it is kept as a refused entry is.
        entry = typedEntry(*this);
        refused = binding_->unheldReason();
    } else {
        try {
            navigator->recordset().storePending();
            return PendingAtEnd::Stored;
        } catch (const Failure &failure) {
            refused = failure.message();
        }
    }
    // Asked, the user reads one message in the window; unasked, each line goes to stderr.
    const bool asked = !messages_.unattended();
    const QString staysOpen = QStringLiteral(" The program stays open, with what you typed in the boxes.");
    const auto notKept = [&](const QString &why) {
        if (asked) {
            messages_.show(refused + u' ' + why + staysOpen, MessageBox::Buttons::Ok, kApplicationTitle);
        } else {
            sayOnStderr(refused);
            sayOnStderr(why);
            // The last resort, as nobody is there to keep the window open: what was typed goes
            // where the user or the session's log finds it.
            sayOnStderr(QStringLiteral("What was typed follows as a card; addressbook-tool import brings it "
                                       "into a book from a file."));
            const QByteArray card = recoveryCard(*entry);
            std::fwrite(card.constData(), 1, static_cast<std::size_t>(card.size()), stderr);
            std::fflush(stderr);
        }
        return PendingAtEnd::NotKept;
    };
    if (!entry) {
        if (asked)
            messages_.show(refused, MessageBox::Buttons::Ok, kApplicationTitle);
        else
            sayOnStderr(refused);
        return PendingAtEnd::NotKept;
    }
    if (recoveryFolder_.isEmpty())
        return notKept(QStringLiteral("The entry was not kept: no folder is set for unstored entries."));
    QString path;
    try {
        path = writeRecoveryCard(recoveryFolder_, *entry);
    } catch (const Failure &failure) {
        return notKept(failure.message());
    }
    if (asked) {
        messages_.show(refused
                           + QStringLiteral(" The entry, with what you typed, is kept in %1; addressbook-tool "
                                            "import brings it into a book.")
                                 .arg(quoted(path)),
                       MessageBox::Buttons::Ok, kApplicationTitle);
    } else {
        sayOnStderr(refused);
        sayOnStderr(QStringLiteral("The entry that could not be stored is kept in %1.").arg(quoted(path)));
    }
    return PendingAtEnd::KeptInFile;
}

void MainWindow::tellOfRecoveryCards()
{
    const QStringList cards = takeUntoldRecoveryCards(recoveryFolder_);
    if (cards.isEmpty())
        return;
    QStringList names;
    for (const QString &card : cards)
        names.append(quoted(card));
    const QString prompt =
        cards.size() == 1
            ? QStringLiteral("An entry could not be stored when the program last ended; it is kept in %1. "
                             "addressbook-tool import brings it into a book.")
                  .arg(names.front())
            : QStringLiteral("%1 entries could not be stored when the program ended; they are kept in %2. "
                             "addressbook-tool import brings them into a book.")
                  .arg(cards.size())
                  .arg(names.join(QStringLiteral(", ")));
    messages_.show(prompt, MessageBox::Buttons::Ok);
}
