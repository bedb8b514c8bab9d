// The bytes of the settings file: what the writer writes, byte for byte; what the reader takes,
// tolerant forms included; and what it refuses, naming the line, with which settings it keeps.
#include "settings/settings_file.h"
#include "settings/settings_format.h"
#include "tests/support/temp_dir.h"

#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

// Pins down the text form of the print font settings with tables of cases run through
// formatSettings, parseSettings, formatSize and parseNumber. RoundTrip cases go both ways, from
// settings to bytes and back, while Malformed and Tolerated cases are only read, because the
// writer does not produce them. The last test repeats some of these checks under a locale with a
// decimal comma, which it switches on for the whole process and which is put back when its
// CommaLocale goes out of scope.
struct RoundTrip {
    const char *label;
    PrintFont font;
    QByteArray bytes;
};

// Every file the writer writes reads back to the same three settings, and writing those again
// gives the same bytes.
TEST(SettingsFormatTest, TheWriterWritesTheseBytesAndTheyReadBackToTheSameSettings)
{
    // Sizes are written in their shortest form, 12 and not 12.0, with up to seven significant
    // digits. Quotes inside a name are not escaped: the name ends at the last quote of its line,
    // so ` Odd "Face" ` comes back with its inner quotes and outer spaces.
    const RoundTrip cases[] = {
        {"nominal: Arial 12, the 22-byte file", {"Arial", false, 12.0f}, "\"Arial\"\r\n#FALSE#\r\n12\r\n"},
        {"italic", {"DejaVu Serif", true, 12.0f}, "\"DejaVu Serif\"\r\n#TRUE#\r\n12\r\n"},
        {"fraction", {"Arial", false, 10.5f}, "\"Arial\"\r\n#FALSE#\r\n10.5\r\n"},
        {"design values: empty name", {"", false, 8.0f}, "\"\"\r\n#FALSE#\r\n8\r\n"},
        {"seven significant digits", {"Arial", true, 123.4567f}, "\"Arial\"\r\n#TRUE#\r\n123.4567\r\n"},
        {"seven digits, small", {"Arial", false, 1.000001f}, "\"Arial\"\r\n#FALSE#\r\n1.000001\r\n"},
        {"largest size", {"Arial", false, 500.0f}, "\"Arial\"\r\n#FALSE#\r\n500\r\n"},
        {"smallest size", {"Arial", false, 1.0f}, "\"Arial\"\r\n#FALSE#\r\n1\r\n"},
        {"spaces and a quote kept in the name",
         {" Odd \"Face\" ", false, 9.75f},
         "\" Odd \"Face\" \"\r\n#FALSE#\r\n9.75\r\n"},
        {"non-ASCII name in the system's encoding",
         {QStringLiteral("Schrift Ä"), false, 11.0f},
         "\"Schrift " + QStringLiteral("Ä").toLocal8Bit() + "\"\r\n#FALSE#\r\n11\r\n"},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray written = formatSettings(c.font);
        EXPECT_EQ(written, c.bytes);
        const ParsedSettings read = parseSettings(written);
        EXPECT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();
        // The parsed fields are optionals, and an empty one equals no value, so these comparisons
        // also fail when a setting was not set.
        EXPECT_EQ(read.name, c.font.name);
        EXPECT_EQ(read.italic, c.font.italic);
        EXPECT_EQ(read.size, c.font.size);
        EXPECT_EQ(formatSettings({*read.name, *read.italic, *read.size}), written);
    }
    // Counted out: 7 bytes for the quoted name, 7 for #FALSE#, 2 for 12, and three line ends of 2
    // bytes each.
    EXPECT_EQ(formatSettings({"Arial", false, 12.0f}).size(), 22);
}

// Sizes far outside what a font takes still format and parse back exactly; the reader refuses
// them only when it sets the size.
TEST(SettingsFormatTest, SizesOfAnyMagnitudeKeepSevenDigitsAndReadBack)
{
    // The cases sit on both sides of the change to exponent form: 1234567 has seven digits and
    // stays plain, 12345678 has eight and becomes 1.234568E+07; 0.0001 stays plain, 0.00001
    // becomes 1E-05. The exponent has a sign and at least two digits.
    const std::pair<float, const char *> cases[] = {
        {12.0f, "12"},
        {10.5f, "10.5"},
        {0.5f, "0.5"},
        {0.0001f, "0.0001"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568E+07"},
        {1e20f, "1E+20"},
        {3.4028235e38f, "3.402823E+38"},
        {1e-5f, "1E-05"},
        {1.17549435e-38f, "1.175494E-38"},
        {1.4e-45f, "1.401298E-45"},
        {0.1f, "0.1"},
    };
    for (const auto &[size, text] : cases) {
        EXPECT_EQ(formatSize(size), text) << size;
        const std::optional<float> back = parseNumber(QString::fromLatin1(formatSize(size)));
        ASSERT_TRUE(back.has_value()) << text;
        // Compares texts, not floats, because seven digits need not bring back the same float:
        // 12345678 is written as 1.234568E+07, which reads as 12345680 and is again written as
        // 1.234568E+07.
        EXPECT_EQ(formatSize(*back), text);
    }
}

struct Malformed {
    const char *label;
    QByteArray bytes;
    // An empty `name` or `italic` means that the reader must leave that setting unset, not that it
    // reads an empty name or false.
    std::optional<QString> name;
    std::optional<bool> italic;
    const char *problem; // the start of the reason, naming the line
};

TEST(SettingsFormatTest, AFileThatCannotBeUsedInFullNamesTheLineAndSetsOnlyWhatConvertedBeforeIt)
{
    const Malformed cases[] = {
        {"robustness: empty file", "", {}, {}, "the file is empty"},
        {"robustness: one line", "\"Arial\"\r\n", {}, {}, "the file ends after line 1"},
        {"robustness: short file", "\"Arial\"\r\n#TRUE#\r\n", {}, {}, "the file ends after line 2"},
        {"robustness: blank second line", "\"Arial\"\r\n\r\n12\r\n", {}, {}, "line 2 is empty"},
        {"robustness: junk on line 2", "\"Arial\"\r\n#MAYBE#\r\n12\r\n", {}, {}, "line 2 holds neither"},
        {"robustness: no closing quote", "\"Arial\r\n#TRUE#\r\n12\r\n", {}, {}, "line 1 has no closing"},
        {"robustness: junk after the name", "\"Arial\" x\r\n#TRUE#\r\n12\r\n", {}, {}, "line 1 holds something"},
        {"robustness: bytes that are no text", "\"\xff\xfe\"\r\n#TRUE#\r\n12\r\n", {}, {}, "line 1 is not text"},
        {"robustness: binary junk", QByteArray("\x00\x01\x02\x03\r\n\x04\r\n\x05", 10), {}, {}, "line 1 holds neither"},
        {"robustness: a number for the name", "12\r\n#TRUE#\r\n12\r\n", {}, {}, "line 1 holds no font name"},
        {"robustness: a text for the italic flag",
         "\"Arial\"\r\n\"yes\"\r\n12\r\n",
         "Arial",
         {},
         "line 2 holds neither #TRUE#"},
        {"robustness: a text for the size", "\"Arial\"\r\n#TRUE#\r\n\"12\"\r\n", "Arial", true,
         "line 3 holds no font size"},
        {"robustness: a flag for the size", "\"Arial\"\r\n#TRUE#\r\n#TRUE#\r\n", "Arial", true,
         "line 3 holds no font size"},
        {"bad value: size 0", "\"Arial\"\r\n#TRUE#\r\n0\r\n", "Arial", true, "line 3 holds the size 0,"},
        {"bad value: negative size", "\"Arial\"\r\n#FALSE#\r\n-12\r\n", "Arial", false, "line 3 holds the size -12,"},
        {"bad value: beyond a font", "\"Arial\"\r\n#FALSE#\r\n1E+20\r\n", "Arial", false,
         "line 3 holds the size 1E+20,"},
        {"bad value: beyond single precision", "\"Arial\"\r\n#FALSE#\r\n1e39\r\n", "Arial", false,
         "line 3 holds the size 1e39,"},
        {"bad value: too small", "\"Arial\"\r\n#FALSE#\r\n1E-45\r\n", "Arial", false, "line 3 holds the size 1E-45,"},
        {"bad value: not finite", "\"Arial\"\r\n#FALSE#\r\ninf\r\n", {}, {}, "line 3 holds neither"},
        {"bad value: not a number", "\"Arial\"\r\n#FALSE#\r\nnan\r\n", {}, {}, "line 3 holds neither"},
        {"bad value: comma as decimal point", "\"Arial\"\r\n#FALSE#\r\n10,5\r\n", {}, {}, "line 3 holds neither"},
        {"bad value: hexadecimal", "\"Arial\"\r\n#FALSE#\r\n0x10\r\n", {}, {}, "line 3 holds neither"},
    };
    for (const Malformed &c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedSettings read = parseSettings(c.bytes);
        // Only the start is compared, so the rest of the wording may change. Sizes are quoted as
        // the file spells them: 1e39 stays in lower case, though formatSize would write a capital
        // E.
        EXPECT_TRUE(read.problem.startsWith(QString::fromUtf8(c.problem))) << read.problem.toStdString();
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.italic, c.italic);
        // The size comes last, so whatever problem stops the reader, on whichever line, the size
        // is not set.
        EXPECT_FALSE(read.size.has_value());
    }
}

struct Tolerated {
    const char *label;
    QByteArray bytes;
    PrintFont font;
};

TEST(SettingsFormatTest, TheReaderTakesMoreThanTheWriterWrites)
{
    // For the flag, the number -1 counts as true and 0 as false. The size is rounded to seven
    // significant digits before it is kept: 10.123456789 gives 10.12346, which is a different
    // float from the one nearest to the full number.
    const Tolerated cases[] = {
        {"LF line ends", "\"Arial\"\n#TRUE#\n10.5\n", {"Arial", true, 10.5f}},
        {"CR line ends", "\"Arial\"\r#TRUE#\r10.5\r", {"Arial", true, 10.5f}},
        {"no line end after the size", "\"Arial\"\r\n#FALSE#\r\n12", {"Arial", false, 12.0f}},
        {"surrounding spaces and tabs", "  \"Arial\" \t\r\n\t#TRUE#  \r\n  12  \r\n", {"Arial", true, 12.0f}},
        {"True and False", "\"A\"\r\nTrue\r\n12\r\n", {"A", true, 12.0f}},
        {"flags in any case", "\"A\"\r\n#false#\r\n12\r\n", {"A", false, 12.0f}},
        {"a number for the flag: -1", "\"A\"\r\n-1\r\n12\r\n", {"A", true, 12.0f}},
        {"a number for the flag: 0", "\"A\"\r\n0\r\n12\r\n", {"A", false, 12.0f}},
        {"exponent form", "\"A\"\r\n#FALSE#\r\n1.05E+01\r\n", {"A", false, 10.5f}},
        {"signed", "\"A\"\r\n#FALSE#\r\n+12\r\n", {"A", false, 12.0f}},
        {"no leading digit", "\"A\"\r\n#FALSE#\r\n.5E1\r\n", {"A", false, 5.0f}},
        {"more digits than kept", "\"A\"\r\n#FALSE#\r\n10.123456789\r\n", {"A", false, 10.12346f}},
        {"byte order mark", "\xEF\xBB\xBF\"A\"\r\n#FALSE#\r\n12\r\n", {"A", false, 12.0f}},
        {"nothing after the third line is read", "\"A\"\r\n#FALSE#\r\n12\r\njunk\x00\xff", {"A", false, 12.0f}},
    };
    for (const Tolerated &c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedSettings read = parseSettings(c.bytes);
        EXPECT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();
        EXPECT_EQ(read.name, c.font.name);
        EXPECT_EQ(read.italic, c.font.italic);
        EXPECT_EQ(read.size, c.font.size);
    }
}

// A German locale, made for the test with localedef, switched on for C and for Qt alike.
class CommaLocale {
public:
    // Both earlier locales are saved in the initializers, before anything is changed. Each early
    // return leaves `active_` false and the locales as they were, so a test has to ask active()
    // before it relies on the comma.
    CommaLocale()
        : previousC_(std::setlocale(LC_ALL, nullptr))
        , previousQt_(QLocale())
    {
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty() || !dir_.isValid())
            return;
        const QString name = QStringLiteral("de_DE.UTF-8");
        QProcess make;
        // The compiled locale goes into a subfolder named after the locale, which is how the C
        // library looks it up under LOCPATH.
        make.start(localedef, {"-i", "de_DE", "-f", "UTF-8", dir_.filePath(name)});
        // localedef warns about (and exits 1 on) harmless details of the source files.
        if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() > 1)
            return;
        // Has to come before setlocale, which searches this folder when it loads the locale.
        qputenv("LOCPATH", QFile::encodeName(dir_.path()));
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Also runs after an early return, when it merely sets the same locales again. `dir_` is
    // destroyed after this body, so the locale files are still there while the C library switches
    // back.
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, previousC_.c_str());
        qunsetenv("LOCPATH");
        QLocale::setDefault(previousQt_);
    }
    bool active() const { return active_; }

private:
    QTemporaryDir dir_;
    // A copy, because the text that setlocale returns may be overwritten by the next call to it.
    std::string previousC_;
    QLocale previousQt_;
    bool active_ = false;
};

TEST(SettingsFormatTest, AFullStopWhateverTheLocale)
{
    CommaLocale german;
    // These three asserts keep the test from passing for nothing: under a locale with a decimal
    // point, the checks below would hold even for code that follows the locale.
    ASSERT_TRUE(german.active()) << "no de_DE locale could be made (package locales)";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    ASSERT_EQ(QLocale().decimalPoint(), ",");

    EXPECT_EQ(formatSettings({"Arial", false, 10.5f}), "\"Arial\"\r\n#FALSE#\r\n10.5\r\n");
    // German usage would give 1.234,567, so this catches a group separator as well as a decimal
    // comma.
    EXPECT_EQ(formatSize(1234.567f), "1234.567");
    EXPECT_EQ(formatSize(12345678.0f), "1.234568E+07");
    const ParsedSettings read = parseSettings("\"Arial\"\r\n#FALSE#\r\n10.5\r\n");
    EXPECT_EQ(read.size, 10.5f);
    // The comma is refused even where the locale would accept it, so a file means the same on
    // every system.
    EXPECT_FALSE(parseSettings("\"Arial\"\r\n#FALSE#\r\n10,5\r\n").size.has_value());

    // The file the program writes at exit and reads at start, under the same locale.
    TempDir dir;
    const QString path = dir.path(QStringLiteral("Database.ini"));
    // `german` is still in scope, so writing and reading the file both happen under the comma
    // locale.
    ASSERT_EQ(writeSettingsFile({"Arial", true, 10.5f}, path), std::nullopt);
    EXPECT_EQ(TempDir::read(path), "\"Arial\"\r\n#TRUE#\r\n10.5\r\n");
    const SettingsRead fromFile = readSettingsFile(path);
    EXPECT_FALSE(fromFile.problem.has_value());
    EXPECT_EQ(fromFile.values.size, 10.5f);
}

} // namespace
