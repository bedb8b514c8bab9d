/*
 * Builds the main window at fixed twips positions and takes it through loading, first showing and
 * exit. The constructor creates the controls before whatever refers to them: the tab order, the
 * FieldBinding and the command connections. showModeless loads the window, opens the record source
 * and shows the result, while the Exit command and the close box meet in exitPath. Work passed to
 * run() is counted in handlerDepth_, and the flags loaded_, recordSourceOpened_ and exiting_ let
 * each stage happen once.
 */
#include "app/form1.h"

#include "app/qt_message_box.h"
#include "app/run_handler.h"
#include "app/twips.h"
#include "base/failure.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <limits>

namespace {

// The boxes take text of any length.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

// The parent owns the button, and the place is measured from the parent's top left corner. An "&"
// in the caption marks the access key.
QPushButton *button(const char *name, const char *caption, QRect place, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    return b;
}

QLabel *label(const char *name, const QString &caption, QRect place, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    return l;
}

// The client area below the menu bar, as drawn: 8865 x 6375 twips.
constexpr QSize kClientSize = twipsSize(8865, 6375);
// The entry captions are sized to their text with their right edges lined up here.
constexpr int kCaptionRightEdge = px(1695);

} // namespace

Form1::Form1(MessageBox &messages, QWidget *parent)
    : QMainWindow(parent)
    , messages_(messages)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Address Book Database"));
    // A fixed dialog frame: a close box, no minimize or maximize, not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // exit() only tells the event loop to return with code 0, so statements after a call to
    // endProgram_ still run until control is back in the loop.
    endProgram_ = [] { QCoreApplication::exit(0); };

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Form1.client"));
    client->setFixedSize(kClientSize);
    setCentralWidget(client);
    createControls(client);
    createMenu();
    connectPrinting();
    setTabOrder();
    // The window takes its size from the layout's hint, that is the fixed client area plus the
    // menu bar, whose height depends on the style.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Needs datAddressBook and all five Text1 boxes to exist, since the binding installs filters
    // on the boxes and reads the recordset in its constructor.
    binding_ = new FieldBinding(datAddressBook, Text1, this);
    connectCommands();
    connectEnding();
}

Form1::~Form1() = default;

void Form1::createControls(QWidget *client)
{
    Line1 = new QFrame(client);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    Line1->setLineWidth(1);
    Line1->setGeometry(0, 0, px(8880), 1);

    Frame1 = new QGroupBox(QStringLiteral("Search The Database"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(360, 240, 7815, 1695));

    // Places inside Frame1 count from the frame, not the client area: left 3600 here lies 360 +
    // 3600 = 3960 twips from the client's left edge.
    lblKeyword = label("lblKeyword", QStringLiteral("Keyword to be found:"), twipsRect(3600, 240, 2775, 255), Frame1);
    txtSearch = new QLineEdit(Frame1);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setGeometry(twipsRect(3600, 480, 3255, 285));
    txtSearch->setMaxLength(kNoLengthLimit);
    txtSearch->setAccessibleName(QStringLiteral("Keyword to be found"));
    lblKeyword->setBuddy(txtSearch);
    lblSearch = label("lblSearch", QStringLiteral("Search Criteria:"), twipsRect(3600, 840, 3015, 255), Frame1);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twipsRect(3600, 1080, 3255, 315));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    // The criterion is exactly what was typed: no completion turning "Cit" or "city" into "City".
    Combo1->setCompleter(nullptr);
    Combo1->setEditText(QStringLiteral("Please Select a Criteria"));
    Combo1->setAccessibleName(QStringLiteral("Search Criteria"));
    lblSearch->setBuddy(Combo1);
    cmdSearch = button("cmdSearch", "&Search", twipsRect(1080, 480, 1815, 615), Frame1);
    cmdSearch->setEnabled(false);

    // The data control gets run() as its way to call handlers, so a Failure in one ends in a
    // message as it does for the window's own.
    datAddressBook = new DataControl([this](const std::function<void()> &handler) { run(handler); }, client);
    // This is the EndingMessages wrapper, not the box given to the constructor, so the control's
    // messages go quiet too when the program ends unattended.
    datAddressBook->setMessageBox(&messages_);
    datAddressBook->setGeometry(twipsRect(2400, 2400, 2385, 345));

    static constexpr int kCaptionTop[kFieldCount] = {3120, 3600, 4080, 4560, 5040};
    static constexpr int kBoxTop[kFieldCount] = {3075, 3555, 4035, 4515, 4995};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const QString caption = QString::fromUtf8(kEntryFields[i].caption);
        auto *caption_label = new QLabel(caption, client);
        caption_label->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        caption_label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        const QSize text = caption_label->sizeHint();
        // The left edge follows from the text width: a caption 60 pixels wide starts 60 pixels
        // left of kCaptionRightEdge. A longer caption grows to the left and keeps clear of its
        // box.
        caption_label->setGeometry(kCaptionRightEdge - text.width(), px(kCaptionTop[i]), text.width(), text.height());
        Label1[i] = caption_label;

        auto *box = new QLineEdit(client);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        box->setGeometry(twipsRect(1800, kBoxTop[i], 3495, 285));
        box->setMaxLength(kNoLengthLimit);
        // While a box is disabled, FieldBinding stores no change to its text and puts the entry's
        // value back.
        box->setEnabled(false);
        box->setAccessibleName(caption);
        caption_label->setBuddy(box);
        Text1[i] = box;
    }

    Command4 = button("Command4", "&Done", twipsRect(120, 3120, 615, 2175), client);
    Command4->setEnabled(false);
    Label2 = label("Label2", QStringLiteral("Status:"), {}, client);
    // The label was made with an empty rectangle; its position is set here and its size comes from
    // the text.
    Label2->move(px(6120), px(2760));
    Label2->adjustSize();
    Picture1 = new StatusPanel(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(6120, 3000, 2535, 2295));
    Command2 = button("Command2", "&Add", twipsRect(1515, 5520, 1215, 495), client);
    Command3 = button("Command3", "&Delete", twipsRect(2925, 5520, 1215, 495), client);
    cmdEdit = button("cmdEdit", "Ed&it", twipsRect(4320, 5520, 1215, 495), client);
    for (QPushButton *b : {cmdSearch, Command4, Command2, Command3, cmdEdit})
        b->setAutoDefault(false);
}

void Form1::createMenu()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    auto add = [this](const char *name, const char *caption) {
        QAction *action = mnuFile->addAction(QString::fromUtf8(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    mnuSetup = add("mnuSetup", "Print &Font");
    mnuPrintall = add("mnuPrintall", "Print &All Entries");
    mnuPrint = add("mnuPrint", "&Print Entry");
    mnuExit = add("mnuExit", "&Exit");
    // exitPath is called directly, not through run(); it wraps the writing of the settings in
    // run() itself.
    connect(mnuExit, &QAction::triggered, this, [this] { exitPath(); });
}

void Form1::setTabOrder()
{
    const QWidget *order[] = {Text1[0], Text1[1], Text1[2], Text1[3], Text1[4],  Command2, Command3,
                              Picture1, Command4, cmdEdit,  Combo1,   txtSearch, cmdSearch};
    // Each call links one neighbouring pair, so 13 widgets take 12 calls. They must go from first
    // to last, as each link builds on the one before.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i]), const_cast<QWidget *>(order[i + 1]));
    for (QWidget *w : {static_cast<QWidget *>(Frame1), static_cast<QWidget *>(datAddressBook)})
        w->setFocusPolicy(Qt::NoFocus);
}

void Form1::run(const std::function<void()> &handler)
{
    // Handlers nest when one opens a modal dialog whose events run another: the depth goes 1, 2,
    // 1, 0. It is lowered before exitWhenNoHandlerRuns, so that check does not count the handler
    // that has just ended.
    ++handlerDepth_;
    runHandler(messages_, handler);
    --handlerDepth_;
    exitWhenNoHandlerRuns();
}

void Form1::ensureLoaded()
{
    if (loaded_)
        return;
    // Set before the handler runs, so a call coming back here during loading does not load twice.
    // A load that fails is not tried again either.
    loaded_ = true;
    run([this] { Form1_Load(); });
}

void Form1::Form1_Load()
{
    // 1. The criterion list offers the five captions, in index order.
    for (std::size_t i = 0; i < kFieldCount; ++i)
        Combo1->insertItem(static_cast<int>(i), Label1[i]->text());
    // Filling an empty list makes its first item current; the prompt is no item, so none is.
    Combo1->setCurrentIndex(-1);
    // Adding the first item and clearing the index both replace the edit text, so the prompt from
    // createControls has to be written again, after them.
    Combo1->setEditText(QStringLiteral("Please Select a Criteria"));
    // 2. The print font settings from "Database.ini".
    readSettings();
}

void Form1::showModeless()
{
    ensureLoaded();
    if (!recordSourceOpened_) {
        // Set before opening, so a failed open is reported once and later calls only show the
        // window. As run() absorbs the Failure, the window still appears without a book.
        recordSourceOpened_ = true;
        run([this] { datAddressBook->openRecordSource(); });
        centreOnScreen();
        show();
        Command2->setFocus();
        activateWindow();
        // Queued, so the cards are named from the event loop, once this call has returned and the
        // window is up.
        if (!recoveryFolder_.isEmpty())
            QMetaObject::invokeMethod(
                this, [this] { tellOfRecoveryCards(); }, Qt::QueuedConnection);
        return;
    }
    show();
}

void Form1::centreOnScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window has not been shown yet, so its size is taken from the hint, which the fixed
    // layout will apply. On a free area of 1920 x 1040 at the origin the centre is (959, 519), and
    // a 600 x 440 window goes to (659, 299).
    const QSize size = sizeHint();
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void Form1::exitPath()
{
    if (exiting_)
        return;
    // Set before any work, because run() below ends in exitWhenNoHandlerRuns and a close event may
    // arrive meanwhile; a second entry returns at once.
    exiting_ = true;
    // What was typed into a pending entry is stored first, so that a SIGKILL following a SIGTERM
    // finds it kept; nothing else touches the record source.
    closeBook();
    // 1. The print font settings to "Database.ini"; a failure there is shown, and does not keep
    // the program.
    run([this] { writeSettings(); });
    // 2. The program ends at once.
    endProgram_();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Accepted first, so the window closes whatever happens to the book or the settings in
    // exitPath.
    event->accept();
    exitPath();
}
