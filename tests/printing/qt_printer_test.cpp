// The printer over QPrinter, writing PDF files that are read back as the page shows them: lines
// in order from the left edge, page breaks, lines cut at the edge, the font embedded, and the
// failures that must leave nothing half-printed behind.
#include "base/failure.h"
#include "printing/qt_printer.h"
#include "tests/support/pdf_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

// Each test has its own folder and printer. The printer is built from dir_ and so is declared
// after it, which also means that it is destroyed first.
class QtPrinterTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::unique_ptr<QtPrinter> printer = QtPrinter::pdfFiles(dir_.path(QString()));

    // Prints the lines as one document and returns what the page shows, not what was sent. Empty
    // lines at the end are lost on the way back. A document already begun would be continued, so
    // callers start with none open.
    QStringList print(const QStringList &lines)
    {
        for (const QString &line : lines)
            printer->printLine(line);
        printer->endDoc();
        return pdfLines(printer->lastDocument());
    }
};

TEST_F(QtPrinterTest, LinesFollowOneAnotherAndEachEndDocIsOneDocument)
{
    printer->setFontName(QStringLiteral("DejaVu Sans"));
    printer->setFontSize(10.5f);
    // Setting the font begins no document; the first printLine does.
    EXPECT_FALSE(printer->documentOpen());
    printer->printLine(QStringLiteral("Ada"));
    EXPECT_TRUE(printer->documentOpen());
    printer->printLine(QString());
    printer->printLine(QStringLiteral("Lovelace office"));
    printer->printLine(QString());
    printer->endDoc();
    EXPECT_FALSE(printer->documentOpen());
    const QString first = printer->lastDocument();
    // The empty line in the middle is seen as a gap, the one at the end is not: three lines are
    // read back here although four were printed, as the count below confirms.
    EXPECT_EQ(pdfPages(first), QList<QStringList>({{"Ada", "", "Lovelace office"}}));
    // Each line starts at the left edge of the printable area.
    QPrinter pdf(QPrinter::HighResolution);
    // The expected margin is asked of a default QPrinter and not written down as a number. The
    // output format can change the margins, so it is set before the layout is read.
    pdf.setOutputFormat(QPrinter::PdfFormat);
    const double left = pdf.pageLayout().paintRect(QPageLayout::Point).left();
    const QList<double> starts = pdfLineStarts(first);
    // Only the two lines with text have a start position; the empty ones leave nothing to measure.
    ASSERT_EQ(starts.size(), 2);
    for (double start : starts)
        EXPECT_NEAR(start, left, 0.5);
    EXPECT_EQ(printer->lastDocumentLineCount(), 4u);

    // endDoc with nothing printed since the last one hands over nothing.
    printer->endDoc();
    // If the second endDoc had written an empty document, lastDocument() would name it and the
    // folder would hold two files.
    EXPECT_EQ(printer->lastDocument(), first);
    EXPECT_EQ(QDir(dir_.path(QString())).entryList({"*.pdf"}).size(), 1);

    EXPECT_EQ(print({"Turing"}), QStringList({"Turing"}));
    // Each document gets a file of its own; the next one does not replace the first.
    EXPECT_NE(printer->lastDocument(), first);
}

TEST_F(QtPrinterTest, AFullPageGoesOnToANewPageAndNoLineIsLost)
{
    QStringList lines;
    for (int i = 1; i <= 250; ++i)
        lines << QStringLiteral("line %1").arg(i);
    print(lines);
    const QList<QStringList> pages = pdfPages(printer->lastDocument());
    // At least three pages are needed for the comparison at the end: it skips the last page and
    // starts at the second, so with two pages it would compare nothing.
    ASSERT_GE(pages.size(), 3);
    QStringList all;
    for (const QStringList &page : pages) {
        EXPECT_FALSE(page.isEmpty());
        all += page;
    }
    // Joining the pages in order and comparing with the input finds a line lost, repeated or moved
    // at a page break.
    EXPECT_EQ(all, lines);
    // Every page but the last is full, and all hold the same number of lines.
    for (qsizetype p = 1; p + 1 < pages.size(); ++p)
        EXPECT_EQ(pages[p].size(), pages[0].size());
}

TEST_F(QtPrinterTest, ALineWiderThanThePageIsCutAtTheEdgeNotWrapped)
{
    // Wrapping would turn this into several lines and break the count of three. The bounds below
    // then show that a fair part of the line was printed but not all 600 letters, and that it was
    // cut at its right end.
    const QString wide(600, QLatin1Char('W'));
    const QStringList lines = print({wide, QStringLiteral("after"), QStringLiteral("Wörter ä ö ü ß")});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_GT(lines[0].size(), 10);
    EXPECT_LT(lines[0].size(), wide.size());
    EXPECT_TRUE(wide.startsWith(lines[0]));
    EXPECT_EQ(lines[1], "after");
    // Letters outside ASCII have to come back from the PDF as the same text, not just look right
    // on the page.
    EXPECT_EQ(lines[2], "Wörter ä ö ü ß");
}

// The pointers refer to string literals, so the copies that the test framework makes of a case
// stay valid.
struct FontCase {
    const char *label;
    const char *name;
    bool italic;
    const char *embedded; // as pdffonts names it; null: any face the system substitutes
};

// The case's label, so that the names ctest lists carry no pointer bytes and stay the same.
void PrintTo(const FontCase &c, std::ostream *out)
{
    *out << c.label;
}

// Joins the fixture with the parameter, so TEST_P bodies can use printer and print() as well as
// GetParam().
class PrinterFontTest : public QtPrinterTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(PrinterFontTest, TheDocumentIsInTheFontSet)
{
    const FontCase &c = GetParam();
    printer->setFontName(QString::fromUtf8(c.name));
    printer->setFontItalic(c.italic);
    printer->setFontSize(12.0f);
    EXPECT_EQ(print({"Hello"}), QStringList({"Hello"}));
    const QStringList fonts = pdfFonts(printer->lastDocument());
    // One document in one font embeds a single face. The names are added to the message so that a
    // surprising substitution can be seen at once.
    ASSERT_EQ(fonts.size(), 1) << fonts.join(',').toStdString();
    if (c.embedded) {
        EXPECT_EQ(fonts[0], QString::fromUtf8(c.embedded));
    }
    // The printer reports the name it was given even when another face was used: for "No Such Face
    // Anywhere" it still answers with that name.
    EXPECT_EQ(printer->fontName(), QString::fromUtf8(c.name));
    EXPECT_EQ(printer->fontItalic(), c.italic);
}

// The last argument makes the label the end of the test's name, as in
// TheDocumentIsInTheFontSet/serif_upright. Labels have to be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fonts, PrinterFontTest,
    ::testing::Values(FontCase{"serif_upright", "DejaVu Serif", false, "DejaVuSerif"},
                      FontCase{"serif_italic", "DejaVu Serif", true, "DejaVuSerif-Italic"},
                      FontCase{"sans_oblique_for_italic", "DejaVu Sans", true, "DejaVuSans-Oblique"},
                      // A face the system lacks is substituted, never refused.
                      FontCase{"missing_face_substituted", "No Such Face Anywhere", false, nullptr},
                      // The empty name of the design values prints in the default face.
                      FontCase{"empty_name", "", false, nullptr}),
    [](const ::testing::TestParamInfo<FontCase> &param) { return std::string(param.param.label); });

TEST_F(QtPrinterTest, ASizeNoFontCanTakeIsRefusedAndTheFontStays)
{
    printer->setFontSize(10.5f);
    // Sizes from 1 to 500 are accepted, both ends included; 0.5 and 500.5 lie just outside. NAN
    // compares false with everything, so a check that looks only for "too small" or "too large"
    // would let it through.
    for (float bad : {0.0f, -4.0f, 0.5f, 500.5f, NAN, INFINITY}) {
        EXPECT_THROW(printer->setFontSize(bad), Failure) << bad;
        EXPECT_EQ(printer->fontSize(), 10.5f);
    }
    // The text is two narrow letters because a line is cut at the page edge, and at 500 points a
    // longer word would not come back whole.
    for (float good : {1.0f, 500.0f}) {
        printer->setFontSize(good);
        EXPECT_EQ(print({"Si"}), QStringList({"Si"})) << good;
    }
}

TEST_F(QtPrinterTest, ADocumentThatCannotBeWrittenLeavesNothingPending)
{
    // The folder does not exist yet. Creating the printer and printing a line stand outside the
    // try block, so the failure is expected from endDoc and not before.
    const QString folder = dir_.path(QStringLiteral("later"));
    printer = QtPrinter::pdfFiles(folder);
    printer->printLine(QStringLiteral("lost"));
    try {
        printer->endDoc();
        FAIL() << "a document in a missing folder was reported as printed";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().startsWith("Nothing was printed")) << failure.what();
    }
    EXPECT_FALSE(printer->documentOpen());

    // The same printer works again once the folder is there, and "lost" does not turn up in the
    // new document.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(print({"kept"}), QStringList({"kept"}));
}

TEST_F(QtPrinterTest, AbortDocThrowsAwayTheBegunDocument)
{
    printer->printLine(QStringLiteral("half"));
    printer->abortDoc();
    EXPECT_FALSE(printer->documentOpen());
    // After the abort there is nothing to hand over, so this endDoc does nothing and
    // lastDocument() stays empty.
    printer->endDoc();
    EXPECT_TRUE(printer->lastDocument().isEmpty());
    EXPECT_EQ(print({"whole"}), QStringList({"whole"}));
}

TEST(SystemPrinterTest, NoPrinterInstalledFailsClearlyBeforeAnyDocumentBegins)
{
    auto printer = QtPrinter::systemPrinter([] { return QString(); });
    try {
        // The printer is looked up when the first line is printed. The failure comes before a
        // document is open, which is why the endDoc at the end has nothing to complain about.
        printer->printLine(QStringLiteral("Ada"));
        FAIL() << "printing without a printer was reported as done";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), "Nothing was printed: no printer is installed. Add a printer in the system's "
                                     "printer settings and try again.");
    }
    EXPECT_FALSE(printer->documentOpen());
    EXPECT_NO_THROW(printer->endDoc());
}

TEST(SystemPrinterTest, AQueueThatRefusesJobsFailsClearlyBeforeAnyDocumentBegins)
{
    QString asked;
    auto printer = QtPrinter::systemPrinter([] { return QStringLiteral("Office"); },
                                            [&asked](const QString &name) -> std::optional<bool> {
                                                // The second callback is given the printer's name
                                                // and says whether its queue takes jobs: false
                                                // refuses, and an empty optional means that it
                                                // cannot be told. Recording the name shows that the
                                                // right queue was asked about.
                                                asked = name;
                                                return false;
                                            });
    try {
        printer->printLine(QStringLiteral("Ada"));
        FAIL() << "a refused job was reported as printed";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), "Nothing was printed: the printer \"Office\" is not accepting jobs. Check it in "
                                     "the system's printer settings and try again.");
    }
    EXPECT_EQ(asked, "Office");
    EXPECT_FALSE(printer->documentOpen());
}

TEST(SystemPrinterTest, APrinterThatIsGoneFailsClearly)
{
    // CUPS knows nothing of it, so it cannot say whether it takes jobs.
    EXPECT_FALSE(cupsAcceptsJobs(QStringLiteral("NoSuchQueue-4711")).has_value());
    auto printer = QtPrinter::systemPrinter([] { return QStringLiteral("NoSuchQueue-4711"); });
    try {
        // Either call may be the one that fails, so both are inside the try block; FAIL() is
        // reached only when neither does.
        printer->printLine(QStringLiteral("Ada"));
        printer->endDoc();
        FAIL() << "printing on a missing printer was reported as done";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains("\"NoSuchQueue-4711\"")) << failure.what();
        EXPECT_TRUE(failure.message().startsWith("Nothing was printed")) << failure.what();
    }
    EXPECT_FALSE(printer->documentOpen());
}

} // namespace
