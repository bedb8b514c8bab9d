#include "app/main_window.h"

#include "app/control_names.h"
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

QPushButton *button(const char *caption, QRect place, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setGeometry(place);
    return b;
}

QLabel *label(const QString &caption, QRect place, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setGeometry(place);
    return l;
}

// The client area below the menu bar, as drawn: 8865 x 6375 twips.
constexpr QSize kClientSize = twipsSize(8865, 6375);
// The entry captions are sized to their text with their right edges lined up here.
constexpr int kCaptionRightEdge = px(1695);

} // namespace

MainWindow::MainWindow(MessageBox &messages, QWidget *parent)
    : QMainWindow(parent)
    , messages_(messages)
{
    setWindowTitle(QStringLiteral("Address Book Database"));
    // A fixed dialog frame: a close box, no minimize or maximize, not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    endProgram_ = [] { QCoreApplication::exit(0); };

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Form1.client"));
    client->setFixedSize(kClientSize);
    setCentralWidget(client);
    createControls(client);
    createMenu();
    connectPrinting();
    setTabOrder();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    binding_ = new FieldBinding(navigator, entryBoxes, this);
    connectCommands();
    connectEnding();
    nameControls(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::createControls(QWidget *client)
{
    menuLine = new QFrame(client);
    menuLine->setFrameStyle(QFrame::HLine | QFrame::Plain);
    menuLine->setLineWidth(1);
    menuLine->setGeometry(0, 0, px(8880), 1);

    searchFrame = new QGroupBox(QStringLiteral("Search The Database"), client);
    searchFrame->setGeometry(twipsRect(360, 240, 7815, 1695));

    keywordCaption = label(QStringLiteral("Keyword to be found:"), twipsRect(3600, 240, 2775, 255), searchFrame);
    keywordBox = new QLineEdit(searchFrame);
    keywordBox->setGeometry(twipsRect(3600, 480, 3255, 285));
    keywordBox->setMaxLength(kNoLengthLimit);
    keywordBox->setAccessibleName(QStringLiteral("Keyword to be found"));
    keywordCaption->setBuddy(keywordBox);
    criterionCaption = label(QStringLiteral("Search Criteria:"), twipsRect(3600, 840, 3015, 255), searchFrame);
    criterionList = new QComboBox(searchFrame);
    criterionList->setGeometry(twipsRect(3600, 1080, 3255, 315));
    criterionList->setEditable(true);
    criterionList->setInsertPolicy(QComboBox::NoInsert);
    // The criterion is exactly what was typed: no completion turning "Cit" or "city" into "City".
    criterionList->setCompleter(nullptr);
    criterionList->setEditText(QStringLiteral("Please Select a Criteria"));
    criterionList->setAccessibleName(QStringLiteral("Search Criteria"));
    criterionCaption->setBuddy(criterionList);
    searchButton = button("&Search", twipsRect(1080, 480, 1815, 615), searchFrame);
    searchButton->setEnabled(false);

    navigator = new DataControl([this](const std::function<void()> &handler) { run(handler); }, client);
    navigator->setMessageBox(&messages_);
    navigator->setGeometry(twipsRect(2400, 2400, 2385, 345));

    static constexpr int kCaptionTop[kFieldCount] = {3120, 3600, 4080, 4560, 5040};
    static constexpr int kBoxTop[kFieldCount] = {3075, 3555, 4035, 4515, 4995};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const QString caption = QString::fromUtf8(kEntryFields[i].caption);
        auto *caption_label = new QLabel(caption, client);
        caption_label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        const QSize text = caption_label->sizeHint();
        caption_label->setGeometry(kCaptionRightEdge - text.width(), px(kCaptionTop[i]), text.width(), text.height());
        entryCaptions[i] = caption_label;

        auto *box = new QLineEdit(client);
        box->setGeometry(twipsRect(1800, kBoxTop[i], 3495, 285));
        box->setMaxLength(kNoLengthLimit);
        box->setEnabled(false);
        box->setAccessibleName(caption);
        caption_label->setBuddy(box);
        entryBoxes[i] = box;
    }

    doneButton = button("&Done", twipsRect(120, 3120, 615, 2175), client);
    doneButton->setEnabled(false);
    statusCaption = label(QStringLiteral("Status:"), {}, client);
    statusCaption->move(px(6120), px(2760));
    statusCaption->adjustSize();
    statusPanel = new StatusPanel(client);
    statusPanel->setGeometry(twipsRect(6120, 3000, 2535, 2295));
    addButton = button("&Add", twipsRect(1515, 5520, 1215, 495), client);
    deleteButton = button("&Delete", twipsRect(2925, 5520, 1215, 495), client);
    editButton = button("Ed&it", twipsRect(4320, 5520, 1215, 495), client);
    for (QPushButton *b : {searchButton, doneButton, addButton, deleteButton, editButton})
        b->setAutoDefault(false);
}

void MainWindow::createMenu()
{
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    auto add = [this](const char *caption) { return fileMenu->addAction(QString::fromUtf8(caption)); };
    printFontAction = add("Print &Font");
    printAllAction = add("Print &All Entries");
    printEntryAction = add("&Print Entry");
    exitAction = add("&Exit");
    connect(exitAction, &QAction::triggered, this, [this] { exitPath(); });
}

void MainWindow::setTabOrder()
{
    const QWidget *order[] = {entryBoxes[0], entryBoxes[1], entryBoxes[2], entryBoxes[3], entryBoxes[4],
                              addButton,     deleteButton,  statusPanel,   doneButton,    editButton,
                              criterionList, keywordBox,    searchButton};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i]), const_cast<QWidget *>(order[i + 1]));
    for (QWidget *w : {static_cast<QWidget *>(searchFrame), static_cast<QWidget *>(navigator)})
        w->setFocusPolicy(Qt::NoFocus);
}

void MainWindow::run(const std::function<void()> &handler)
{
    ++handlerDepth_;
    runHandler(messages_, handler);
    --handlerDepth_;
    exitWhenNoHandlerRuns();
}

void MainWindow::ensureLoaded()
{
    if (loaded_)
        return;
    loaded_ = true;
    run([this] { onLoad(); });
}

void MainWindow::onLoad()
{
    // 1. The criterion list offers the five captions, in index order.
    for (std::size_t i = 0; i < kFieldCount; ++i)
        criterionList->insertItem(static_cast<int>(i), entryCaptions[i]->text());
    // Filling an empty list makes its first item current; the prompt is no item, so none is.
    criterionList->setCurrentIndex(-1);
    criterionList->setEditText(QStringLiteral("Please Select a Criteria"));
    // 2. The print font settings from "Database.ini".
    readSettings();
}

void MainWindow::showModeless()
{
    ensureLoaded();
    if (!recordSourceOpened_) {
        recordSourceOpened_ = true;
        run([this] { navigator->openRecordSource(); });
        centreOnScreen();
        show();
        addButton->setFocus();
        activateWindow();
        if (!recoveryFolder_.isEmpty())
            QMetaObject::invokeMethod(
                this, [this] { tellOfRecoveryCards(); }, Qt::QueuedConnection);
        return;
    }
    show();
}

void MainWindow::centreOnScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = sizeHint();
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void MainWindow::exitPath()
{
    if (exiting_)
        return;
    exiting_ = true;
    // What was typed into a pending entry is stored first, so that a SIGKILL following a SIGTERM
    // finds it kept; nothing else touches the record source. One the book refuses goes to the
    // recovery folder; when even that fails, an ending the user asked for does not happen, and
    // the window stays with the typed text.
    const PendingAtEnd pending = storeOrKeepPending();
    if (pending == PendingAtEnd::NotKept && !messages_.unattended()) {
        exiting_ = false;
        return;
    }
    // A refused entry kept elsewhere: closing the book would only try to store it again.
    if (pending == PendingAtEnd::Stored)
        run([this] { navigator->closeRecordSource(); });
    // 1. The print font settings to "Database.ini"; a failure there is shown, and does not keep
    // the program.
    run([this] { writeSettings(); });
    // 2. The program ends at once.
    endProgram_();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    exitPath();
    // Refused only while a typed entry could be neither stored nor kept in a file.
    exiting_ ? event->accept() : event->ignore();
}
