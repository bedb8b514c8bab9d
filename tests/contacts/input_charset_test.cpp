// Telling a file's character set from its bytes: long texts are told surely, short ones are a
// guess the summary says so of, and bytes valid in none of the sets tried are refused naming
// --charset.
#include "contacts/csv_reader.h"
#include "contacts/input_charset.h"
#include "contacts/input_error.h"
#include "tests/contacts/contact_fixtures.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const char *utf8, const char *charset)
{
    QStringEncoder encoder(charset);
    return encoder.encode(QString::fromUtf8(utf8));
}

// A Windows-1252 list of towns, each with one letter beyond ASCII, `accented` of them.
QByteArray townsWithAccents(int accented)
{
    const char *towns[] = {"G\xF6teborg", "Vaudr\x9Cuil", "Z\xFCrich", "Besan\xE7on", "Logro\xF1o"};
    QByteArray bytes = "City\r\n";
    for (int i = 0; i < accented; ++i)
        bytes += QByteArray(towns[i % std::size(towns)]) + "\r\n";
    return bytes;
}

TEST(InputCharsetTest, LongTextsAreToldShortOnesGuessed)
{
    const struct {
        const char *name;
        QByteArray bytes;
        const char *charset;
        bool guessed;
    } cases[] = {
        {"long Western text", contactFixture("fault-csv-windows-1252.csv"), "WINDOWS-1252", false},
        {"long Japanese text", contactFixture("fault-csv-shift-jis.csv"), "SHIFT_JIS", false},
        {"long Cyrillic text",
         encoded("Имя,Фамилия,Город\r\nИван,Петров,Москва\r\nОльга,Смирнова,Санкт-Петербург\r\n", "windows-1251"),
         "WINDOWS-1251", false},
        {"one accented name", encoded("First Name\r\nJörg\r\n", "windows-1252"), "WINDOWS-1252", true},
        {"a single byte", QByteArray("\xE9"), "WINDOWS-1252", true},
        {"exactly as many letters beyond ASCII as a sure guess needs", townsWithAccents(kSureNonAscii), "WINDOWS-1252",
         false},
        {"one letter fewer", townsWithAccents(kSureNonAscii - 1), "WINDOWS-1252", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const InputCharset told = detectedCodePage(c.bytes);
        EXPECT_EQ(told.name, QString::fromLatin1(c.charset));
        EXPECT_TRUE(told.detected);
        EXPECT_EQ(told.guessed, c.guessed);
    }
}

TEST(InputCharsetTest, MarksNamesAndPlainUtf8)
{
    InputCharset charset;
    const QByteArray utf32 = QByteArray("\xFF\xFE\x00\x00", 4) + encoded("City\r\nÅs\r\n", "UTF-32LE");
    EXPECT_EQ(utf8OfFile(utf32, {}, charset), QByteArray("City\r\n\xC3\x85s\r\n"));
    EXPECT_EQ(charset.name, QStringLiteral("UTF-32LE"));
    EXPECT_EQ(utf8OfFile("\xEF\xBB\xBF"
                         "City\r\n",
                         {}, charset),
              QByteArray("City\r\n"));
    EXPECT_TRUE(charset.name.isEmpty());
    EXPECT_EQ(utf8OfFile("City\r\n\xC5s\r\n", "ISO-8859-1", charset), QByteArray("City\r\n\xC3\x85s\r\n"));
    EXPECT_FALSE(charset.detected);
}

TEST(InputCharsetTest, BytesThatNoSetTriedTakesAreRefusedNamingCharset)
{
    // 0x81 and 0x8D are in no Windows-1252 text.
    try {
        readCsvFile("City\r\n\x81\x8D\r\n", {});
        ADD_FAILURE() << "read without an error";
    } catch (const InputError &error) {
        EXPECT_TRUE(error.reason().contains(QStringLiteral("--charset"))) << error.reason().toStdString();
    }
    // A set the C library does not know, and text invalid in the named set.
    EXPECT_THROW(readCsvFile("City\r\nx\r\n", {"X-NO-SUCH-SET", false}), InputError);
    EXPECT_THROW(readCsvFile("City\r\n\x81\r\n", {"SHIFT_JIS", false}), InputError);
    // A UTF-16 mark before bytes that are no UTF-16.
    EXPECT_THROW(readCsvFile("\xFF\xFE\x00\xD8", {}), InputError);
}

} // namespace
