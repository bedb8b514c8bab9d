// Print Font, Print Entry and Print All Entries over a real address book file, printing PDF that
// is read back: the confirmation, the lines of each document, and what a failure leaves behind.
#include "base/failure.h"
#include "printing/print_commands.h"
#include "printing/print_font_chooser.h"
#include "printing/qt_printer.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using Answer = MessageBox::Answer;

// Shared setting of the print tests: a PDF printer writing into a temporary folder, a message box
// that answers from a script and records what it was asked, and a font chooser whose settings the
// commands hand to the printer once the answer is Yes.
class PrintCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An italic face and a fractional size leave traces in the embedded font's name and in
        // fontSize(), so a command that skips either is caught. 10.5 has an exact float value,
        // which lets the tests compare it with EXPECT_EQ.
        fontChooser.fontName = QStringLiteral("DejaVu Serif");
        fontChooser.fontItalic = true;
        fontChooser.fontSize = 10.5f;
    }

    // The book lies in the same folder as the printed documents, which is why printedFiles()
    // filters on *.pdf. The path is fixed, so a second call in one test writes to the same file
    // name.
    std::unique_ptr<Recordset> openBook(const std::vector<Row> &rows)
    {
        const QString path = dir_.path(QStringLiteral("Addresses.mdb"));
        makeBook(path, rows);
        return SqliteRecordset::open(path);
    }

    QStringList printedFiles() const { return QDir(pdfFolder_).entryList({"*.pdf"}); }

    void expectOneConfirmation()
    {
        // A failed ASSERT returns from this helper only, not from the test, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE. It also guards the shown[0] accesses below.
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].prompt, "Are you sure you want to print?");
        EXPECT_EQ(messages.shown[0].buttons, MessageBox::Buttons::YesNo);
        EXPECT_EQ(messages.shown[0].title, "Print");
    }

    // The order of these three matters: pdfFolder_ is computed from dir_, and printer is built
    // with pdfFolder_.
    TempDir dir_;
    QString pdfFolder_ = dir_.path(QString());
    std::unique_ptr<QtPrinter> printer = QtPrinter::pdfFiles(pdfFolder_);
    ScriptedMessageBox messages;
    PrintFontChooser fontChooser;
};

TEST_F(PrintCommandsTest, PrintEntryPrintsExactlyTheFiveBoxTextsInThePrintFont)
{
    // The empty second box has text after it, so it can be read back as a gap between two lines.
    // An empty last box would leave no trace on the page.
    const QStringList boxes = {"Ada", "", "12 St James's Square", "London", "SW1"};
    messages.script({Answer::Yes});
    runPrintEntry(messages, fontChooser, *printer, [&](std::size_t i) { return boxes[static_cast<qsizetype>(i)]; });

    ASSERT_NO_FATAL_FAILURE(expectOneConfirmation());
    EXPECT_EQ(pdfLines(printer->lastDocument()), boxes);
    EXPECT_EQ(printer->lastDocumentLineCount(), 5u); // no empty line after the fifth
    EXPECT_EQ(pdfFonts(printer->lastDocument()), QStringList({"DejaVuSerif-Italic"}));
    EXPECT_EQ(printer->fontName(), "DejaVu Serif");
    EXPECT_TRUE(printer->fontItalic());
    EXPECT_EQ(printer->fontSize(), 10.5f);
}

TEST_F(PrintCommandsTest, PrintAllEntriesPrintsFiveValuesAndAnEmptyLinePerEntryAndEndsPastTheLast)
{
    // In these rows "<null>" stands for Null and "" for the empty text. The document tells them
    // apart: Null prints as the word Null, the empty text as an empty line.
    auto records = openBook({row("Ada", "Lovelace", "12 St James's Square", "London", "SW1"),
                             row("Alan", "<null>", "", "Wilmslow", "<null>"), row("Grace", "Hopper", "", "", "NY")});
    records->moveLast(); // wherever the cursor stands, the walk starts at the first entry
    fontChooser.fontItalic = false;
    messages.script({Answer::Yes});
    runPrintAllEntries(messages, fontChooser, *printer, *records);

    ASSERT_NO_FATAL_FAILURE(expectOneConfirmation());
    // Three entries of five values and one empty line make 18 printed lines, but only 17 are read
    // back, because nothing follows the last empty one. The line count is therefore checked
    // separately.
    EXPECT_EQ(pdfLines(printer->lastDocument()),
              QStringList({"Ada", "Lovelace", "12 St James's Square", "London", "SW1", "", //
                           "Alan", "Null", "", "Wilmslow", "Null", "",                     //
                           "Grace", "Hopper", "", "", "NY"}));
    // The empty line after the third entry is printed too, though the page shows no trace of it.
    EXPECT_EQ(printer->lastDocumentLineCount(), 18u);
    EXPECT_EQ(pdfFonts(printer->lastDocument()), QStringList({"DejaVuSerif"}));
    EXPECT_TRUE(records->atEnd());
    EXPECT_FALSE(records->hasCurrent());
    EXPECT_EQ(printedFiles().size(), 1);
}

// Where the pages break is ours to choose: an entry's five lines and its empty line stay on one
// page, and one that does not fit in what is left of a page begins the next. Sizes at which a
// page holds a fractional number of entries.
TEST_F(PrintCommandsTest, PrintAllNeverSplitsAnEntryAcrossAPageBreak)
{
    std::vector<Row> rows;
    std::vector<QStringList> entries;
    for (int i = 1; i <= 40; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows.push_back(row("First " + n, "Last " + n, "Street " + n, "City " + n, "State " + n));
        entries.push_back({"First " + n, "Last " + n, "Street " + n, "City " + n, "State " + n});
    }
    auto records = openBook(rows);
    fontChooser.fontItalic = false;
    for (const float size : {14.0f, 17.5f, 23.0f}) {
        SCOPED_TRACE(size);
        fontChooser.fontSize = size;
        messages.script({Answer::Yes});
        runPrintAllEntries(messages, fontChooser, *printer, *records);
        const QList<QStringList> pages = pdfPages(printer->lastDocument());
        ASSERT_GE(pages.size(), 2);
        std::size_t next = 0; // the entry the next page must go on with
        for (qsizetype p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p);
            QStringList page = pages[p];
            ASSERT_FALSE(page.isEmpty());
            EXPECT_FALSE(page.first().isEmpty()) << "a page begins with an empty line";
            page.removeAll(QString());
            ASSERT_EQ(page.size() % 5, 0) << page.join(u'|').toStdString();
            for (qsizetype at = 0; at < page.size(); at += 5, ++next) {
                ASSERT_LT(next, entries.size());
                EXPECT_EQ(page.mid(at, 5), entries[next]);
            }
        }
        EXPECT_EQ(next, entries.size());
    }
}

// An entry taller than a page is the one that breaks; it begins a page of its own, and nothing
// of it is lost.
TEST_F(PrintCommandsTest, PrintAllBreaksOnlyAnEntryTallerThanAPage)
{
    auto records = openBook({row("A", "B", "C", "D", "E"), row("F", "G", "H", "I", "J")});
    fontChooser.fontItalic = false;
    fontChooser.fontSize = 150.0f; // six lines of this are more than a page
    messages.script({Answer::Yes});
    runPrintAllEntries(messages, fontChooser, *printer, *records);
    const QList<QStringList> pages = pdfPages(printer->lastDocument());
    QStringList all;
    qsizetype pageOfF = -1;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QStringList page = pages[p];
        page.removeAll(QString());
        if (page.contains(QStringLiteral("F")))
            pageOfF = p;
        if (page.contains(QStringLiteral("F"))) {
            EXPECT_EQ(page.first(), QStringLiteral("F")) << page.join(u'|').toStdString();
        }
        all += page;
    }
    EXPECT_EQ(all, QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
    EXPECT_GE(pages.size(), 3); // each entry broke once
    EXPECT_GE(pageOfF, 1);
}

TEST_F(PrintCommandsTest, AnyAnswerButYesPrintsNothingAndLeavesFontAndCursorAlone)
{
    // The cursor is moved to the second entry, so a command that rewound the book before looking
    // at the answer would show "Ada" in the last check.
    auto records = openBook({row("Ada"), row("Alan"), row("Grace")});
    records->moveNext();
    printer->setFontName(QStringLiteral("DejaVu Sans"));
    printer->setFontSize(9.0f);
    // Ok is no button of a Yes/No box. Trying it shows that the commands test for Yes and do not
    // just rule out No. Both commands ask in each round, hence two scripted answers a round and 2
    // x 2 = 4 boxes in the end.
    for (Answer answer : {Answer::No, Answer::Ok}) {
        messages.script({answer, answer});
        runPrintEntry(messages, fontChooser, *printer, [](std::size_t) { return QStringLiteral("x"); });
        runPrintAllEntries(messages, fontChooser, *printer, *records);
    }
    EXPECT_EQ(messages.shown.size(), 4);
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_FALSE(printer->documentOpen());
    EXPECT_EQ(printer->fontName(), "DejaVu Sans");
    EXPECT_FALSE(printer->fontItalic());
    EXPECT_EQ(printer->fontSize(), 9.0f);
    EXPECT_EQ(records->fieldValue(QStringLiteral("FirstName")), "Alan");
}

TEST_F(PrintCommandsTest, PrintAllOverAnEmptyBookSaysSoAndPrintsNothing)
{
    auto records = openBook({});
    messages.script({Answer::Yes});
    try {
        runPrintAllEntries(messages, fontChooser, *printer, *records);
        // FAIL() returns from the test without throwing, so the handler below sees just what the
        // command threw.
        FAIL() << "printing an empty book was reported as done";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), "Nothing was printed. The address book has no entries.");
    }
    EXPECT_FALSE(printer->documentOpen());
    EXPECT_TRUE(printedFiles().isEmpty());
}

TEST_F(PrintCommandsTest, AWalkThatFailsHalfWayLeavesNothingPendingForTheNextPrint)
{
    // A damaged spot in the file, met only when the walk reads the entry after the first page.
    std::vector<Row> rows(600, row("Ada"));
    // The 550 entries before this one print 550 x 6 = 3300 lines, so a document of many pages is
    // already open when the walk meets the damage.
    rows[550] = row("Alan", "", QByteArray(20000, 'Q').constData());
    const QString path = dir_.path(QStringLiteral("Addresses.mdb"));
    makeBook(path, rows);
    // The run of Q gives the helper something to find in the file. The damage is done before the
    // book is opened, and without it the rest of the test would prove nothing.
    ASSERT_NO_THROW(damageLongValue(path, 'Q'));
    auto records = SqliteRecordset::open(path);
    messages.script({Answer::Yes, Answer::Yes});
    try {
        runPrintAllEntries(messages, fontChooser, *printer, *records);
        FAIL() << "a walk over a damaged entry was reported as printed";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().startsWith("Nothing was printed.")) << failure.what();
    }
    EXPECT_FALSE(printer->documentOpen());
    EXPECT_TRUE(printedFiles().isEmpty());

    // Pages left over from the failed walk would come out ahead of "box 0" here.
    runPrintEntry(messages, fontChooser, *printer, [](std::size_t i) { return QStringLiteral("box %1").arg(i); });
    EXPECT_EQ(pdfLines(printer->lastDocument()), QStringList({"box 0", "box 1", "box 2", "box 3", "box 4"}));
}

TEST_F(PrintCommandsTest, WithNoPrinterBothCommandsSaySoAndLeaveNothingPending)
{
    // An empty name from the lookup means that no printer is installed.
    auto noPrinter = QtPrinter::systemPrinter([] { return QString(); });
    auto records = openBook({row("Ada")});
    messages.script({Answer::Yes, Answer::Yes});
    EXPECT_THROW(runPrintEntry(messages, fontChooser, *noPrinter, [](std::size_t) { return QString(); }), Failure);
    EXPECT_FALSE(noPrinter->documentOpen());
    EXPECT_THROW(runPrintAllEntries(messages, fontChooser, *noPrinter, *records), Failure);
    EXPECT_FALSE(noPrinter->documentOpen());
}

TEST_F(PrintCommandsTest, PrintFontAppliesTheSettingsWhetherTheDialogWasConfirmedOrNot)
{
    std::vector<std::int32_t> flagsSeen;
    std::optional<PrintFont> answer = PrintFont{QStringLiteral("DejaVu Sans Mono"), false, 13.25f};
    // The runner stands in for the dialog and captures answer by reference, so the reset further
    // down turns the second run into a Cancel.
    fontChooser.setDialogRunner([&](const PrintFont &start, QWidget *) {
        flagsSeen.push_back(fontChooser.fontListFlags);
        EXPECT_EQ(start.name, fontChooser.fontName);
        fontChooser.fontListFlags = 0; // whatever the dialog does, the next click sets the flags again
        return answer;
    });
    runPrintFont(fontChooser, *printer);
    EXPECT_EQ(printer->fontName(), "DejaVu Sans Mono");
    EXPECT_FALSE(printer->fontItalic());
    EXPECT_EQ(printer->fontSize(), 13.25f);

    answer.reset(); // Cancel
    // The printer is moved away from the chooser's font, so the checks after Cancel can pass only
    // if the command applies the kept settings again.
    printer->setFontName(QStringLiteral("elsewhere"));
    runPrintFont(fontChooser, *printer);
    EXPECT_EQ(fontChooser.fontName, "DejaVu Sans Mono");
    EXPECT_EQ(printer->fontName(), "DejaVu Sans Mono");
    EXPECT_EQ(printer->fontSize(), 13.25f);
    // The runner zeroed the flags during the first click, so the second 3 shows that they are set
    // anew before each dialog.
    EXPECT_EQ(flagsSeen, std::vector<std::int32_t>({3, 3}));
}

} // namespace
