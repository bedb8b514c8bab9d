// The File menu's print font and print commands in the main window, and the print font's trip
// through "Database.ini": read while the window loads, written on every way out.
#include "printing/font_dialog.h"
#include "printing/qt_printer.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/pdf_text.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QProcess>

namespace {

using Answer = MessageBox::Answer;

class MainWindowPrintingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(dir_.path(QStringLiteral("printed"))));
    }

    QString settingsFile() const { return dir_.path(QStringLiteral("Database.ini")); }

    // The window prints PDF files into the folder "printed" from now on.
    QtPrinter &printToPdf(MainWindow &window)
    {
        auto pdf = QtPrinter::pdfFiles(dir_.path(QStringLiteral("printed")));
        QtPrinter &printer = *pdf;
        window.setPrinter(std::move(pdf));
        return printer;
    }

    static void expectSettings(const MainWindow &window, const char *name, bool italic, float size)
    {
        EXPECT_EQ(window.fontChooser.fontName, QString::fromUtf8(name));
        EXPECT_EQ(window.fontChooser.fontItalic, italic);
        EXPECT_EQ(window.fontChooser.fontSize, size);
    }
};

TEST_F(MainWindowPrintingTest, TheFontChoiceSurvivesARestartByteExactlyWhicheverWayTheProgramEnds)
{
    makeBook(book(), {row("Ada")});
    const std::pair<const char *, std::function<void(MainWindow &)>> waysOut[] = {
        {"File, Exit", [](MainWindow &window) { window.exitAction->trigger(); }},
        {"the Close button", [](MainWindow &window) { window.close(); }},
    };
    for (const auto &[way, leave] : waysOut) {
        SCOPED_TRACE(way);
        QFile::remove(settingsFile());
        programEnds_ = 0;

        // The first run finds no file, says nothing, and leaves the design values.
        auto first = showForm();
        expectSettings(*first, "", false, 8.0f);
        leave(*first);
        EXPECT_EQ(programEnds_, 1);
        EXPECT_EQ(TempDir::read(settingsFile()), "\"\"\r\n#FALSE#\r\n8\r\n");

        // Arial, not italic, 12 points is the 22-byte file.
        auto second = showForm();
        QtPrinter &printer = printToPdf(*second);
        second->fontChooser.setDialogRunner([](const PrintFont &, QWidget *) {
            return PrintFont{QStringLiteral("Arial"), false, 12.0f};
        });
        second->printFontAction->trigger();
        EXPECT_EQ(printer.fontName(), "Arial");
        EXPECT_EQ(printer.fontSize(), 12.0f);
        leave(*second);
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

TEST_F(MainWindowPrintingTest, AFileInAnotherAcceptedFormIsReadSilentlyAndRewrittenWhole)
{
    dir_.write(QStringLiteral("Database.ini"), "  \"DejaVu Serif\"\n True \n1.05E+01\nleft over from an editor\n");
    ASSERT_NO_FATAL_FAILURE(open({row("Ada")}));
    ASSERT_TRUE(messages_.shown.isEmpty());
    expectSettings(*form_, "DejaVu Serif", true, 10.5f);
    // The italic flag read at start reaches what is printed.
    QtPrinter &printer = printToPdf(*form_);
    messages_.script({Answer::Yes});
    form_->printEntryAction->trigger();
    EXPECT_EQ(pdfFonts(printer.lastDocument()), QStringList({"DejaVuSerif-Italic"}));
    EXPECT_EQ(messages_.shown.size(), 1); // the confirmation
    form_->close();
    EXPECT_EQ(TempDir::read(settingsFile()), "\"DejaVu Serif\"\r\n#TRUE#\r\n10.5\r\n");
}

TEST_F(MainWindowPrintingTest, AMalformedFileIsReportedOnceAndTheProgramGoesOn)
{
    dir_.write(QStringLiteral("Database.ini"), "\"DejaVu Serif\"\r\n\"yes\"\r\n12\r\n");
    ASSERT_NO_FATAL_FAILURE(open({row("Ada", "Lovelace")}));
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].title, "Address Book");
    EXPECT_TRUE(messages_.shown[0].prompt.contains("\"Database.ini\"")) << messages_.shown[0].prompt.toStdString();
    EXPECT_TRUE(messages_.shown[0].prompt.contains("line 2")) << messages_.shown[0].prompt.toStdString();
    // The name converted before the faulty line is set; the rest keep their design values.
    expectSettings(*form_, "DejaVu Serif", false, 8.0f);
    // The window went on loading: the record source is open on the first entry.
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(shownEntry(*form_), QStringList({"Ada", "Lovelace", "", "", ""}));

    form_->exitAction->trigger();
    EXPECT_EQ(TempDir::read(settingsFile()), "\"DejaVu Serif\"\r\n#FALSE#\r\n8\r\n");
}

// A Database.ini that cannot be written is left as it is; the message says the print font was
// not saved, and the program ends after it.
TEST_F(MainWindowPrintingTest, AFileThatCannotBeWrittenIsReportedInAMessageAndTheProgramStillEnds)
{
    const struct {
        const char *name;
        int loadMessages; // what the start says about the name
        std::function<void(const QString &)> make;
    } cases[] = {
        {"a folder", 1, [](const QString &path) { QDir().mkpath(path); }},
        {"a symbolic link to another file", 0,
         [this](const QString &path) {
             dir_.write(QStringLiteral("elsewhere.ini"), "\"Arial\"\r\n#FALSE#\r\n12\r\n");
             QFile::link(QStringLiteral("elsewhere.ini"), path);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.make(settingsFile());
        messages_.shown.clear();
        programEnds_ = 0;
        auto window = showForm();
        ASSERT_EQ(messages_.shown.size(), c.loadMessages);

        qsizetype shownWhenEnded = -1;
        window->setProgramEnder([&] {
            shownWhenEnded = messages_.shown.size();
            ++programEnds_;
        });
        window->exitAction->trigger();
        EXPECT_EQ(programEnds_, 1);
        ASSERT_EQ(messages_.shown.size(), c.loadMessages + 1);
        const ShownBox &box = messages_.shown.back();
        EXPECT_EQ(box.title, QStringLiteral("Address Book"));
        EXPECT_EQ(box.buttons, MessageBox::Buttons::Ok);
        EXPECT_TRUE(box.prompt.startsWith(QStringLiteral("The settings file \"Database.ini\" could not be written: ")))
            << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.endsWith(QStringLiteral("The print font was not saved."))) << box.prompt.toStdString();
        // The message came first, then the end.
        EXPECT_EQ(shownWhenEnded, c.loadMessages + 1);
        window.reset();
        QFile::remove(settingsFile());
        QDir(settingsFile()).removeRecursively();
    }
    // The link's file was never written through it.
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("elsewhere.ini"))), "\"Arial\"\r\n#FALSE#\r\n12\r\n");
}

TEST_F(MainWindowPrintingTest, TheFileMenuPrintsTheShownEntryOrAllEntries)
{
    ASSERT_NO_FATAL_FAILURE(
        open({row("Ada", "Lovelace", "12 St James's Square", "London", "SW1"), row("Alan", "<null>", "", "Wilmslow")}));
    QtPrinter &printer = printToPdf(*form_);
    form_->fontChooser.fontName = QStringLiteral("DejaVu Sans Mono");

    messages_.script({Answer::Yes});
    form_->printEntryAction->trigger();
    EXPECT_EQ(pdfLines(printer.lastDocument()),
              QStringList({"Ada", "Lovelace", "12 St James's Square", "London", "SW1"}));
    EXPECT_EQ(pdfFonts(printer.lastDocument()), QStringList({"DejaVuSansMono"}));

    messages_.script({Answer::Yes});
    form_->printAllAction->trigger();
    EXPECT_EQ(pdfLines(printer.lastDocument()),
              QStringList({"Ada", "Lovelace", "12 St James's Square", "London", "SW1", "", //
                           "Alan", "Null", "", "Wilmslow"}));
    EXPECT_EQ(printer.lastDocumentLineCount(), 12u);
    EXPECT_TRUE(form_->navigator->recordset().atEnd());

    // Right after it, Print Entry prints whatever the boxes show past the last entry.
    messages_.script({Answer::Yes});
    form_->printEntryAction->trigger();
    EXPECT_EQ(printer.lastDocumentLineCount(), 5u);
    EXPECT_EQ(pdfLines(printer.lastDocument()).join(""), shown().join(""));
    EXPECT_EQ(messages_.shown.size(), 3); // the three confirmations, no failure
}

TEST_F(MainWindowPrintingTest, PrintEntryWhileEditingPrintsTheTextsAsTypedAndStoresNothing)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ada", "Lovelace", "12 St James's Square", "London", "SW1")}));
    QtPrinter &printer = printToPdf(*form_);
    click(form_->editButton);
    typeInto(form_->entryBoxes[0], QStringLiteral("Augusta"));
    typeInto(form_->entryBoxes[2], QString());

    messages_.script({Answer::Yes});
    form_->printEntryAction->trigger();
    EXPECT_EQ(pdfLines(printer.lastDocument()), QStringList({"Augusta", "Lovelace", "", "London", "SW1"}));
    EXPECT_EQ(printer.lastDocumentLineCount(), 5u);
    // Still editing: nothing was stored and the cursor did not move.
    EXPECT_EQ(form_->navigator->recordset().editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(readBook(book())[0][0], "Ada");
}

TEST_F(MainWindowPrintingTest, WithoutAPrinterThePrintCommandsSaySoAndTheProgramGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ada")}));
    form_->setPrinter(QtPrinter::systemPrinter([] { return QString(); }));
    messages_.script({Answer::Yes, Answer::Ok, Answer::Yes, Answer::Ok});
    form_->printEntryAction->trigger();
    form_->printAllAction->trigger();
    ASSERT_EQ(messages_.shown.size(), 4);
    for (int i : {1, 3}) {
        EXPECT_EQ(messages_.shown[i].title, "Address Book");
        EXPECT_TRUE(messages_.shown[i].prompt.startsWith("Nothing was printed: no printer is installed."));
    }
    EXPECT_FALSE(form_->printer().documentOpen());
    EXPECT_TRUE(form_->isVisible());
}

// The family names and the style names the system's font configuration gives the font file
// whose PostScript name is `postscriptName`, as fc-list says them.
std::pair<QStringList, QStringList> facesNamed(const QString &postscriptName)
{
    QProcess fcList;
    fcList.start(QStringLiteral("fc-list"), {QStringLiteral(":postscriptname=%1").arg(postscriptName),
                                             QStringLiteral("family"), QStringLiteral("style")});
    if (!fcList.waitForFinished(30000) || fcList.exitCode() != 0)
        return {};
    // "DejaVu Serif,DejaVu Serif Condensed:style=Condensed Italic,Italic"
    const QString line = QString::fromUtf8(fcList.readAllStandardOutput()).section(u'\n', 0, 0);
    return {line.section(QStringLiteral(":style="), 0, 0).split(u','),
            line.section(QStringLiteral(":style="), 1).split(u',')};
}

// Every face the font dialog lists on the machine running the test, found at run time: chosen
// in the dialog of the window's Print Font, it prints in that family, upright or italic as
// chosen (the PDF's font read back and named by the font configuration), and after a restart
// from Database.ini the dialog opens at the same face again.
TEST_F(MainWindowPrintingTest, EveryFaceTheFontDialogListsPrintsAsChosenAndComesBackAfterARestart)
{
    makeBook(book(), {row("Ada", "Lovelace", "12 St James's Square", "London", "SW1")});
    std::vector<std::pair<QString, QString>> faces; // family and style, as the dialog lists them
    {
        FontDialog lister(PrintFont{});
        for (int f = 0; f < lister.familyList->count(); ++f) {
            lister.familyList->setCurrentRow(f);
            for (int s = 0; s < lister.styleList->count(); ++s)
                faces.emplace_back(lister.familyList->item(f)->text(), lister.styleList->item(s)->text());
        }
    }
    ASSERT_FALSE(faces.empty());
    for (const auto &face : faces) {
        const QString &family = face.first;
        const QString &style = face.second;
        SCOPED_TRACE((family + QStringLiteral(" / ") + style).toStdString());
        QFile::remove(settingsFile());
        auto first = showForm();
        QtPrinter &printer = printToPdf(*first);
        whenModalOpens<FontDialog>([&family, &style](FontDialog &dialog) {
            dialog.familyList->setCurrentItem(dialog.familyList->findItems(family, Qt::MatchExactly).value(0));
            dialog.styleList->setCurrentItem(dialog.styleList->findItems(style, Qt::MatchExactly).value(0));
            dialog.sizeEdit->setText(QStringLiteral("14"));
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
        });
        first->printFontAction->trigger();
        ASSERT_EQ(first->fontChooser.fontName, family);
        const bool italic = first->fontChooser.fontItalic;
        messages_.script({Answer::Yes});
        first->printEntryAction->trigger();
        const QStringList fonts = pdfFonts(printer.lastDocument());
        ASSERT_EQ(fonts.size(), 1);
        const auto [families, styles] = facesNamed(fonts[0]);
        EXPECT_TRUE(families.contains(family)) << fonts[0].toStdString() << " is " << families.join(u',').toStdString();
        EXPECT_TRUE(styles.contains(style)) << fonts[0].toStdString() << " is " << styles.join(u',').toStdString();
        const auto slanted = [](const QString &name) {
            return name.contains(QLatin1String("Italic")) || name.contains(QLatin1String("Oblique"));
        };
        // Italic asked for prints a slanted face of the family's own, never its upright one
        // slanted; upright asked for prints the face the style names (for a family whose one
        // face is italic, such as Z003, that face).
        const bool printedSlanted = std::any_of(styles.begin(), styles.end(), slanted);
        EXPECT_EQ(printedSlanted, slanted(style)) << fonts[0].toStdString();
        if (italic) {
            EXPECT_TRUE(printedSlanted) << fonts[0].toStdString();
        }
        first->exitAction->trigger();

        // The next start reads the face back, and the dialog opens at it.
        auto second = showForm();
        expectSettings(*second, family.toUtf8().constData(), italic, 14.0f);
        QString reopenedFamily;
        QString reopenedStyle;
        whenModalOpens<FontDialog>([&](FontDialog &dialog) {
            if (dialog.familyList->currentItem())
                reopenedFamily = dialog.familyList->currentItem()->text();
            if (dialog.styleList->currentItem())
                reopenedStyle = dialog.styleList->currentItem()->text();
            dialog.reject();
        });
        second->printFontAction->trigger();
        EXPECT_EQ(reopenedFamily, family);
        EXPECT_EQ(reopenedStyle, style);
        second->exitAction->trigger();
    }
    EXPECT_EQ(messages_.shown.size(), static_cast<qsizetype>(faces.size())); // the confirmations
}

} // namespace
