// The font dialog as the user drives it through fontChooser: picking a face and style, typing a
// size with a fraction, confirming or cancelling, and opening it again; then what Print Font
// hands the printer.
#include "printing/font_dialog.h"
#include "printing/print_commands.h"
#include "printing/print_font_chooser.h"
#include "printing/qt_printer.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void clickItem(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString() << " is not listed";
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    ASSERT_EQ(list->currentItem(), found.first());
}

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

QPushButton *okButton(FontDialog &dialog)
{
    return dialog.buttons->button(QDialogButtonBox::Ok);
}

class FontDialogTest : public ::testing::Test {
protected:
    // One click of File, Print Font with `drive` acting in the dialog.
    void printFont(const std::function<void(FontDialog &)> &drive)
    {
        bool opened = false;
        whenModalOpens<FontDialog>([&opened, drive](FontDialog &dialog) {
            opened = true;
            drive(dialog);
            // Whatever a failed step left open is cancelled, so the test goes on.
            if (dialog.isVisible())
                dialog.reject();
        });
        runPrintFont(fontChooser, *printer);
        EXPECT_TRUE(opened);
        EXPECT_EQ(fontChooser.fontListFlags, 3);
    }

    void expectSettings(const char *name, bool italic, float size)
    {
        EXPECT_EQ(fontChooser.fontName, QString::fromUtf8(name));
        EXPECT_EQ(fontChooser.fontItalic, italic);
        EXPECT_EQ(fontChooser.fontSize, size);
        // Print Font hands the printer the settings as they now are.
        EXPECT_EQ(printer->fontName(), QString::fromUtf8(name));
        EXPECT_EQ(printer->fontItalic(), italic);
        EXPECT_EQ(printer->fontSize(), size);
    }

    TempDir dir_; // before the printer, which prints into it
    std::unique_ptr<QtPrinter> printer = QtPrinter::pdfFiles(dir_.path(QString()));
    PrintFontChooser fontChooser;
};

TEST_F(FontDialogTest, ChoosingAFaceAnItalicStyleAndAFractionalSizeSetsAllThree)
{
    printFont([](FontDialog &dialog) {
        // It lists the system's faces and opens at the design values: no name, size 8.
        EXPECT_FALSE(dialog.familyList->findItems("DejaVu Serif", Qt::MatchExactly).isEmpty());
        EXPECT_EQ(dialog.sizeEdit->text(), "8");
        ASSERT_NO_FATAL_FAILURE(clickItem(dialog.familyList, QStringLiteral("DejaVu Serif")));
        EXPECT_EQ(dialog.familyEdit->text(), "DejaVu Serif");
        ASSERT_NO_FATAL_FAILURE(clickItem(dialog.styleList, QStringLiteral("Italic")));
        typeInto(dialog.sizeEdit, QStringLiteral("10.5"));
        EXPECT_EQ(dialog.sample->font().family(), "DejaVu Serif");
        EXPECT_TRUE(dialog.sample->font().italic());
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings("DejaVu Serif", true, 10.5f);
}

TEST_F(FontDialogTest, CancelKeepsTheSettingsAndPrintFontAppliesThemAllTheSame)
{
    fontChooser.fontName = QStringLiteral("DejaVu Serif");
    fontChooser.fontItalic = true;
    fontChooser.fontSize = 10.5f;
    printFont([](FontDialog &dialog) {
        ASSERT_NO_FATAL_FAILURE(clickItem(dialog.familyList, QStringLiteral("DejaVu Sans Mono")));
        typeInto(dialog.sizeEdit, QStringLiteral("20"));
        QTest::mouseClick(dialog.buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    expectSettings("DejaVu Serif", true, 10.5f);
}

TEST_F(FontDialogTest, SeveralOpensInARowEachStartAtTheCurrentSettings)
{
    printFont([](FontDialog &dialog) {
        ASSERT_NO_FATAL_FAILURE(clickItem(dialog.familyList, QStringLiteral("DejaVu Sans")));
        ASSERT_NO_FATAL_FAILURE(clickItem(dialog.styleList, QStringLiteral("Oblique")));
        typeInto(dialog.sizeEdit, QStringLiteral("10,25")); // not a size in this locale
        EXPECT_FALSE(okButton(dialog)->isEnabled());
        EXPECT_FALSE(dialog.sizeProblem->text().isEmpty());
        typeInto(dialog.sizeEdit, QStringLiteral("11.25"));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings("DejaVu Sans", true, 11.25f);

    // OK without a change keeps exactly what was there, the fraction and the slant included.
    printFont([](FontDialog &dialog) {
        EXPECT_EQ(dialog.familyEdit->text(), "DejaVu Sans");
        ASSERT_NE(dialog.styleList->currentItem(), nullptr);
        EXPECT_EQ(dialog.styleList->currentItem()->text(), "Oblique");
        EXPECT_EQ(dialog.sizeEdit->text(), "11.25");
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings("DejaVu Sans", true, 11.25f);

    // The settings keep no weight and no width: the family's upright face and its slanted one
    // are all it offers, no bold nor condensed style that would print as the upright face.
    printFont([](FontDialog &dialog) {
        QStringList styles;
        for (int i = 0; i < dialog.styleList->count(); ++i)
            styles << dialog.styleList->item(i)->text();
        EXPECT_EQ(styles, QStringList({"Book", "Oblique"}));
        ASSERT_NO_FATAL_FAILURE(clickItem(dialog.styleList, QStringLiteral("Book")));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings("DejaVu Sans", false, 11.25f);
    EXPECT_FALSE(printer->fontItalic());

    // Escape cancels.
    printFont([](FontDialog &dialog) {
        ASSERT_NO_FATAL_FAILURE(clickItem(dialog.familyList, QStringLiteral("DejaVu Serif")));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    expectSettings("DejaVu Sans", false, 11.25f);
}

TEST_F(FontDialogTest, OkNeedsAFaceOfTheSystemOrTheKeptFaceAndAUsableSize)
{
    fontChooser.fontName = QStringLiteral("No Such Face Anywhere");
    printFont([](FontDialog &dialog) {
        // The kept face is shown and can be confirmed; another face the system lacks cannot.
        EXPECT_EQ(dialog.familyEdit->text(), "No Such Face Anywhere");
        EXPECT_TRUE(okButton(dialog)->isEnabled());
        typeInto(dialog.familyEdit, QStringLiteral("Another Missing Face"));
        EXPECT_FALSE(okButton(dialog)->isEnabled());
        typeInto(dialog.familyEdit, QStringLiteral("dejavu serif"));
        EXPECT_TRUE(okButton(dialog)->isEnabled());
        typeInto(dialog.sizeEdit, QStringLiteral("0"));
        EXPECT_FALSE(okButton(dialog)->isEnabled());
        typeInto(dialog.sizeEdit, QStringLiteral("9"));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    // The face is kept as the system spells it.
    expectSettings("DejaVu Serif", false, 9.0f);
}

// A face no family of this system begins like: typed a letter at a time, its beginning selects
// no face on the way (one without an italic style would take the italic choice with it).
QString aFaceNoFamilyBeginsLike()
{
    for (const QChar initial : QStringLiteral("QXZJYVKWU")) {
        bool taken = false;
        for (const QString &family : QFontDatabase::families())
            taken = taken || family.startsWith(initial, Qt::CaseInsensitive);
        if (!taken)
            return QString(initial) + QStringLiteral("q No Such Face Anywhere");
    }
    return {};
}

TEST_F(FontDialogTest, AKeptFaceThisSystemLacksStaysAsItStandsWhileTheSizeChanges)
{
    // A settings file from another machine names a face not installed here.
    const QString face = aFaceNoFamilyBeginsLike();
    ASSERT_FALSE(face.isEmpty()) << "every initial tried begins an installed family";
    fontChooser.fontName = face;
    fontChooser.fontItalic = true;
    fontChooser.fontSize = 10.5f;
    printFont([](FontDialog &dialog) {
        EXPECT_TRUE(okButton(dialog)->isEnabled());
        typeInto(dialog.sizeEdit, QStringLiteral("12.5"));
        EXPECT_TRUE(okButton(dialog)->isEnabled());
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings(face.toUtf8().constData(), true, 12.5f);

    // Typed back exactly, it is a choice again.
    printFont([&face](FontDialog &dialog) {
        typeInto(dialog.familyEdit, face.chopped(9));
        EXPECT_FALSE(okButton(dialog)->isEnabled());
        typeInto(dialog.familyEdit, face);
        EXPECT_TRUE(okButton(dialog)->isEnabled());
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings(face.toUtf8().constData(), true, 12.5f);
}

TEST_F(FontDialogTest, TheSlantChosenOutlastsAFacePassedOnTheWayThatHasNoItalic)
{
    fontChooser.fontName = QStringLiteral("DejaVu Serif");
    fontChooser.fontItalic = true;
    printFont([](FontDialog &dialog) {
        // DejaVu Math TeX Gyre has one upright style only (fonts-dejavu-extra).
        typeInto(dialog.familyEdit, QStringLiteral("DejaVu Math TeX Gyre"));
        ASSERT_EQ(dialog.familyList->currentItem()->text(), "DejaVu Math TeX Gyre");
        typeInto(dialog.familyEdit, QStringLiteral("DejaVu Serif"));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings("DejaVu Serif", true, fontChooser.fontSize);
}

// DejaVu Sans once more, as if another foundry made it: its vendor in the OS/2 table changed.
QByteArray dejaVuSansOfAnotherFoundry()
{
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")); // fonts-dejavu-core
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray font = file.readAll();
    const auto be16 = [&font](qsizetype at) {
        return static_cast<qsizetype>((static_cast<uchar>(font[at]) << 8) | static_cast<uchar>(font[at + 1]));
    };
    const auto be32 = [&be16](qsizetype at) { return (be16(at) << 16) | be16(at + 2); };
    for (qsizetype table = 0; table < be16(4); ++table) {
        const qsizetype entry = 12 + 16 * table;
        if (font.mid(entry, 4) == "OS/2")
            return font.replace(be32(entry + 8) + 58, 4, "Test"); // achVendID
    }
    return {};
}

TEST_F(FontDialogTest, AFamilyFromTwoFoundriesIsListedOnceAndAKeptNameWithItsFoundryStays)
{
    const QByteArray twin = dejaVuSansOfAnotherFoundry();
    ASSERT_FALSE(twin.isEmpty());
    const int id = QFontDatabase::addApplicationFontFromData(twin);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans [Test]")));

    // The settings file names the face as Qt did, foundry and all.
    fontChooser.fontName = QStringLiteral("DejaVu Sans [PfEd]");
    fontChooser.fontSize = 10.0f;
    printFont([](FontDialog &dialog) {
        QStringList listed;
        for (int i = 0; i < dialog.familyList->count(); ++i)
            listed.append(dialog.familyList->item(i)->text());
        EXPECT_EQ(listed.removeDuplicates(), 0) << listed.join(", ").toStdString();
        EXPECT_TRUE(listed.filter(QStringLiteral(" [")).isEmpty()) << listed.join(", ").toStdString();
        EXPECT_TRUE(listed.contains(QStringLiteral("DejaVu Serif"))); // the others are still there
        ASSERT_NE(dialog.familyList->currentItem(), nullptr);
        EXPECT_EQ(dialog.familyList->currentItem()->text(), QStringLiteral("DejaVu Sans"));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings("DejaVu Sans [PfEd]", false, 10.0f);

    printFont([](FontDialog &dialog) {
        clickItem(dialog.familyList, QStringLiteral("DejaVu Serif"));
        clickItem(dialog.familyList, QStringLiteral("DejaVu Sans"));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    expectSettings("DejaVu Sans", false, 10.0f);
    QFontDatabase::removeApplicationFont(id);
}

struct SizeCase {
    const char *typed;
    float size; // 0: refused
};

TEST(FontDialogSizeTest, TheSizeBoxTakesFractionsAndRefusesWhatNoFontCanTake)
{
    const SizeCase cases[] = {{"10.5", 10.5f},
                              {" 12 ", 12.0f},
                              {"1", 1.0f},
                              {"500", 500.0f},
                              {"7.25", 7.25f},
                              {"1e1", 10.0f},
                              {"10,5", 0},
                              {"0", 0},
                              {"-3", 0},
                              {"500.5", 0},
                              {"0.5", 0},
                              {"abc", 0},
                              {"nan", 0},
                              {"inf", 0},
                              {"", 0},
                              {"1,000", 0},
                              {"10.123456", 10.12346f}};
    for (const SizeCase &c : cases) {
        const std::optional<float> parsed = FontDialog::parseSize(QString::fromUtf8(c.typed));
        if (c.size == 0)
            EXPECT_FALSE(parsed.has_value()) << c.typed;
        else
            EXPECT_EQ(parsed, c.size) << c.typed;
    }
}

} // namespace
