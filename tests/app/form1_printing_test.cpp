// The File menu's print font and print commands in the main window, and the print font's trip
// through "Database.ini": read while the window loads, written on every way out.
#include "book_fixture.h"
#include "form1.h"
#include "pdf_text.h"
#include "qt_printer.h"
#include "scripted_message_box.h"
#include "temp_dir.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Answer = MessageBox::Answer;

// Each test runs with a temporary folder as its working directory, which holds the book, the
// settings file and the printed PDFs. Windows come from showForm, and leaving one adds to a
// counter instead of ending the test process.
class Form1PrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDir_ = QDir::currentPath();
        // Comes before any window is made, because showForm passes no path for the book or the
        // settings file.
        ASSERT_TRUE(QDir::setCurrent(dir_.path(QString())));
        makeBook(
            dir_.path(QStringLiteral("Addresses.mdb")),
            {row("Ada", "Lovelace", "12 St James's Square", "London", "SW1"), row("Alan", "<null>", "", "Wilmslow")});
        ASSERT_TRUE(QDir().mkpath(pdfFolder()));
    }
    // The current directory belongs to the whole process, so it is put back for whatever test runs
    // next.
    void TearDown() override { QDir::setCurrent(previousDir_); }

    QString pdfFolder() const { return dir_.path(QStringLiteral("printed")); }
    QString settingsFile() const { return dir_.path(QStringLiteral("Database.ini")); }

    // A shown main window in the working directory, printing PDF and ending into a counter.
    std::unique_ptr<Form1> showForm()
    {
        auto form = std::make_unique<Form1>(messages_);
        // Set before the window is shown, so that no way out can reach the real program end.
        form->setProgramEnder([this] { ++programEnds_; });
        auto pdf = QtPrinter::pdfFiles(pdfFolder());
        // The plain pointer is taken before ownership moves to the form. It refers to the printer
        // of the latest window and must not be used once that form has let go of it.
        printer_ = pdf.get();
        form->setPrinter(std::move(pdf));
        form->showModeless();
        // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
        // returns the form.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Comparing floats for equality works here because the sizes used, 8 and 12, are exact in
    // binary.
    static void expectSettings(const Form1 &form, const char *name, bool italic, float size)
    {
        EXPECT_EQ(form.dlgFont.FontName, QString::fromUtf8(name));
        EXPECT_EQ(form.dlgFont.FontItalic, italic);
        EXPECT_EQ(form.dlgFont.FontSize, size);
    }

    TempDir dir_;
    QString previousDir_;
    ScriptedMessageBox messages_;
    QtPrinter *printer_ = nullptr;
    int programEnds_ = 0;
};

// Each way out is tried over three starts: no file yet, a font chosen, and the chosen font read
// back.
TEST_F(Form1PrintingTest, TheFontChoiceSurvivesARestartByteExactlyWhicheverWayTheProgramEnds)
{
    const std::pair<const char *, std::function<void(Form1 &)>> waysOut[] = {
        {"File, Exit", [](Form1 &form) { form.mnuExit->trigger(); }},
        {"the Close button", [](Form1 &form) { form.close(); }},
    };
    for (const auto &[way, leave] : waysOut) {
        SCOPED_TRACE(way);
        // Without this, the second way out would start with the Arial file left by the first.
        QFile::remove(settingsFile());
        programEnds_ = 0;

        // The first run finds no file, says nothing, and leaves the design values.
        auto first = showForm();
        expectSettings(*first, "", false, 8.0f);
        leave(*first);
        EXPECT_EQ(programEnds_, 1);
        // Three lines, each ended by CR LF: the name in quotes, the italic flag between # signs,
        // and the size, where 8.0 is written as 8.
        EXPECT_EQ(TempDir::read(settingsFile()), "\"\"\r\n#FALSE#\r\n8\r\n");

        // Arial, not italic, 12 points is the 22-byte file.
        auto second = showForm();
        // Takes the place of the modal dialog, which would wait for a user, and returns the font
        // as if it had been picked.
        second->dlgFont.setDialogRunner([](const PrintFont &, QWidget *) {
            return PrintFont{QStringLiteral("Arial"), false, 12.0f};
        });
        second->mnuSetup->trigger();
        // The choice reaches the printer at once, before the window is left and the file written.
        EXPECT_EQ(printer_->FontName(), "Arial");
        EXPECT_EQ(printer_->FontSize(), 12.0f);
        leave(*second);
        // With its line ends the text has 7 + 2 bytes for the name, 7 + 2 for the flag and 2 + 2
        // for the size, 22 in all.
        EXPECT_EQ(TempDir::read(settingsFile()), "\"Arial\"\r\n#FALSE#\r\n12\r\n");

        // The next start reads it back; leaving untouched writes the same bytes again.
        auto third = showForm();
        expectSettings(*third, "Arial", false, 12.0f);
        leave(*third);
        EXPECT_EQ(TempDir::read(settingsFile()), "\"Arial\"\r\n#FALSE#\r\n12\r\n");
        EXPECT_EQ(programEnds_, 3);
    }
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(Form1PrintingTest, AMalformedFileIsReportedOnceAndTheProgramGoesOn)
{
    // Only the second line is faulty: a quoted text stands where the italic flag belongs. The 12
    // after it is well formed but is not taken over, as reading stops at the fault.
    dir_.write(QStringLiteral("Database.ini"), "\"DejaVu Serif\"\r\n\"yes\"\r\n12\r\n");
    auto form = showForm();
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].title, "Address Book");
    EXPECT_TRUE(messages_.shown[0].prompt.contains("\"Database.ini\"")) << messages_.shown[0].prompt.toStdString();
    EXPECT_TRUE(messages_.shown[0].prompt.contains("line 2")) << messages_.shown[0].prompt.toStdString();
    // The name converted before the faulty line is set; the rest keep their design values.
    expectSettings(*form, "DejaVu Serif", false, 8.0f);
    // The window went on loading: the record source is open on the first entry.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->binding()->text(0), "Ada");

    form->mnuExit->trigger();
    // Leaving replaces the faulty file with the values in force, so the unread 12 becomes the
    // design size 8.
    EXPECT_EQ(TempDir::read(settingsFile()), "\"DejaVu Serif\"\r\n#FALSE#\r\n8\r\n");
}

TEST_F(Form1PrintingTest, AFileThatCannotBeWrittenIsReportedOnStandardErrorAndTheProgramStillEnds)
{
    // A folder with the settings file's name makes both reading and writing fail, without relying
    // on file permissions.
    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    auto form = showForm();
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains("not a file"));

    ::testing::internal::CaptureStderr();
    // The capture starts after loading, so the text examined comes from leaving the window.
    form->mnuExit->trigger();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(programEnds_, 1);
    EXPECT_NE(stderrText.find("\"Database.ini\" could not be written"), std::string::npos) << stderrText;
    // Still just the message from loading: the failed write opens no box that would hold up the
    // exit.
    EXPECT_EQ(messages_.shown.size(), 1);
}

TEST_F(Form1PrintingTest, TheFileMenuPrintsTheShownEntryOrAllEntries)
{
    auto form = showForm();
    form->dlgFont.FontName = QStringLiteral("DejaVu Sans Mono");

    messages_.script({Answer::Yes});
    form->mnuPrint->trigger();
    EXPECT_EQ(pdfLines(printer_->lastDocument()),
              QStringList({"Ada", "Lovelace", "12 St James's Square", "London", "SW1"}));
    // The PDF names the font without the spaces of its family name.
    EXPECT_EQ(pdfFonts(printer_->lastDocument()), QStringList({"DejaVuSansMono"}));

    messages_.script({Answer::Yes});
    form->mnuPrintall->trigger();
    EXPECT_EQ(pdfLines(printer_->lastDocument()),
              QStringList({"Ada", "Lovelace", "12 St James's Square", "London", "SW1", "", //
                           "Alan", "Null", "", "Wilmslow"}));
    // Two entries of five fields, each followed by a blank line, make 2 × 6 = 12. The list above
    // has ten, as Alan's empty last field and the blank line after it stand at the end and do not
    // appear there.
    EXPECT_EQ(printer_->lastDocumentLineCount(), 12u);
    EXPECT_EQ(form->datAddressBook->recordset().EOF_(), Recordset::kTrue);

    // Right after it, Print Entry prints whatever the boxes show past the last entry.
    messages_.script({Answer::Yes});
    form->mnuPrint->trigger();
    // A single entry prints its five fields with no blank line after them, hence 5 and not 6.
    EXPECT_EQ(printer_->lastDocumentLineCount(), 5u);
    QStringList shown;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        shown << form->Text1[i]->text();
    // Joined before comparing, so that empty lines dropped from the PDF text make no difference.
    EXPECT_EQ(pdfLines(printer_->lastDocument()).join(""), shown.join(""));
    EXPECT_EQ(messages_.shown.size(), 3); // the three confirmations, no failure
}

TEST_F(Form1PrintingTest, WithoutAPrinterThePrintCommandsSaySoAndTheProgramGoesOn)
{
    auto form = showForm();
    form->setPrinter(QtPrinter::systemPrinter([] { return QString(); }));
    // Each command asks for confirmation first and then reports the failure, so the answers go in
    // pairs of Yes and Ok.
    messages_.script({Answer::Yes, Answer::Ok, Answer::Yes, Answer::Ok});
    form->mnuPrint->trigger();
    form->mnuPrintall->trigger();
    ASSERT_EQ(messages_.shown.size(), 4);
    // Messages 0 and 2 are the confirmations; 1 and 3 are the reports.
    for (int i : {1, 3}) {
        EXPECT_EQ(messages_.shown[i].title, "Address Book");
        EXPECT_TRUE(messages_.shown[i].prompt.startsWith("Nothing was printed: no printer is installed."));
    }
    EXPECT_FALSE(form->printer().documentOpen());
    EXPECT_TRUE(form->isVisible());
}

} // namespace
