// Reading vCards: files in the forms phones and mail programs write (2.1 with quoted-printable
// and other character sets, 3.0 with groups, 4.0 with PREF and folding) give the expected
// entries; input that breaks the grammar is refused naming its line.
#include "contacts/input_error.h"
#include "contacts/vcard_reader.h"
#include "tests/contacts/contact_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

using Entries = std::vector<EntryValues>;

struct FixtureCase {
    const char *file;
    Entries expected;
};

TEST(VcardReaderTest, FilesAsPhonesAndMailProgramsWriteThemGiveTheExpectedEntries)
{
    const FixtureCase cases[] = {
        {"phone-2.1-quoted-printable.vcf",
         // the ADR marked PREF, not the first; =0D=0A is a line break; a soft break joins lines
         {texts("Jürgen", "Groß", "Marienplatz 8\n2. Stock", "München", "Bayern 80331"), texts("Olu", "Adeyemi")}},
        {"phone-3.0-grouped.vcf",
         {texts("Zoë", "Fairweather", "48 Harbour Road, Unit 3", "Portsmouth", "Hampshire PO1 2AB"),
          texts("美咲", "高橋", "北1条西2丁目", "札幌市", "北海道 060-0001")}},
        {"web-3.0.vcf",
         // LF line ends; no ADR marked preferred, so the first; a card with FN and no N
         {texts("Tom", "O'Hara", "9 Mill Street\nBuilding C", "Springfield", "Massachusetts 01101"),
          texts("Orchard Lane Bakery")}},
        {"mail-4.0.vcf",
         // PREF=1 beats PREF=2 though it comes later; the fold falls inside a word
         {texts("José", "Ñúñez", "Avenida de la Constitución 20, planta 4ª, oficina 12", "Sevilla",
                "Andalucía 41004")}},
        {"mail-2.1-windows-1252.vcf",
         {texts("Émile", "Durand", "3 rue des Lilas\nAppartement 2", "Québec", "Québec G1R 4P5")}},
        {"phone-2.1-shift-jis.vcf", {texts("美咲", "高橋", "北1条西2丁目", "札幌市", "北海道 060-0001")}},
    };
    for (const FixtureCase &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(readVcards(contactFixture(c.file)), c.expected);
    }
}

struct ValueCase {
    const char *name;
    QByteArray card;
    EntryValues expected;
};

QByteArray card(const char *version, const QByteArray &body)
{
    return "BEGIN:VCARD\r\nVERSION:" + QByteArray(version) + "\r\n" + body + "END:VCARD\r\n";
}

TEST(VcardReaderTest, EscapesFoldingAndPreferenceFollowEachVersion)
{
    const ValueCase cases[] = {
        {"4.0: escapes undone", card("4.0", "N:a\\;b\\,c\\\\d\\ne;F\\Nx;;;\r\n"), texts("F\nx", "a;b,c\\d\ne")},
        {"4.0: an unknown escape stays", card("4.0", "N:a\\tb;;;;\r\n"), texts("", "a\\tb")},
        {"4.0: a list component keeps its commas", card("4.0", "ADR:;;Main St,Apt 4;;;;\r\n"),
         texts("", "", "Main St,Apt 4")},
        {"4.0: folding drops the break and one space", card("4.0", "FN:Ann\r\n  Lee\r\n"), texts("Ann Lee")},
        {"3.0: a tab folds too", card("3.0", "FN:Ann\r\n\tLee\r\n"), texts("AnnLee")},
        {"2.1: folding keeps the white space", card("2.1", "FN:Ann\r\n Lee\r\n"), texts("Ann Lee")},
        {"2.1: a comma is no escape", card("2.1", "N:A\\,B;C;;;\r\n"), texts("C", "A\\,B")},
        {"2.1: soft line breaks join quoted-printable lines",
         card("2.1", "FN;ENCODING=QUOTED-PRINTABLE:Ann=\r\n Lee=\r\n=C3=A9\r\n"), texts("Ann Lee\u00e9")},
        {"2.1: bare QUOTED-PRINTABLE", card("2.1", "FN;QUOTED-PRINTABLE:=41nn\r\n"), texts("Ann")},
        {"2.1: a stray \"=\" ending the line before END:VCARD is dropped",
         card("2.1", "FN;ENCODING=QUOTED-PRINTABLE:Ann Lee=\r\n"), texts("Ann Lee")},
        {"2.1: lower-case hex digits", card("2.1", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ren=c3=a9\r\n"),
         texts("René")},
        {"2.1: CHARSET=ISO-8859-1", card("2.1", "FN;CHARSET=ISO-8859-1:Jos\xE9\r\n"), texts("José")},
        {"FN stands in for an N that names nobody", card("3.0", "N:;;;;\r\nFN:Acme\r\n"), texts("Acme")},
        {"N wins over FN", card("3.0", "FN:Dr. Ann Lee\r\nN:Lee;Ann;;Dr.;\r\n"), texts("Ann", "Lee")},
        {"fewer N parts than five", card("2.1", "N:Lee\r\n"), texts("", "Lee")},
        {"the first of two unmarked ADR", card("3.0", "ADR:;;One;;;;\r\nADR:;;Two;;;;\r\n"), texts("", "", "One")},
        {"3.0: TYPE=pref in a list", card("3.0", "ADR:;;One;;;;\r\nADR;TYPE=work,PREF:;;Two;;;;\r\n"),
         texts("", "", "Two")},
        {"4.0: the lowest PREF", card("4.0", "ADR;PREF=50:;;One;;;;\r\nADR;PREF=3:;;Two;;;;\r\nADR;PREF=7:;;x;;;;\r\n"),
         texts("", "", "Two")},
        {"a group before the name", card("3.0", "item7.ADR:;;Street;Town;Shire;;\r\n"),
         texts("", "", "Street", "Town", "Shire")},
        {"names in any letter case", card("3.0", "n:Lee;Ann;;;\r\nbegin-x:y\r\n"), texts("Ann", "Lee")},
        {"a quoted parameter holding ; and :", card("4.0", "FN;X-LABEL=\"a;b:c\":Ann\r\n"), texts("Ann")},
        {"a leading byte order mark in a value is kept", card("4.0", "FN:\xEF\xBB\xBFx\r\n"), texts("\xEF\xBB\xBFx")},
        {"CR LF inside a value becomes LF", card("2.1", "FN;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0Dc\r\n"),
         texts("a\nb\nc")},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.name);
        Entries read;
        ASSERT_NO_THROW(read = readVcards(c.card));
        EXPECT_EQ(read, Entries{c.expected});
    }
}

TEST(VcardReaderTest, SeveralCardsBlankLinesAndAByteOrderMark)
{
    const QByteArray bytes = "\xEF\xBB\xBF" + card("3.0", "FN:One\r\n") + "\r\n\r\n" + card("4.0", "FN:Two\r\n");
    EXPECT_EQ(readVcards(bytes), (Entries{texts("One"), texts("Two")}));
    EXPECT_EQ(readVcards(""), Entries{});
}

struct ErrorCase {
    const char *name;
    QByteArray input;
    qsizetype line;
    const char *reason; // a part of the message
};

TEST(VcardReaderTest, InputThatBreaksTheGrammarIsRefusedNamingItsLine)
{
    const QByteArray tooLong = "FN:" + QByteArray(kMaxVcardLineBytes, 'x') + "\r\n";
    const ErrorCase cases[] = {
        {"text before the first card", "hello\r\n", 1, "expected BEGIN:VCARD"},
        {"no END", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\n", 1, "no END:VCARD"},
        {"no VERSION", "\r\nBEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", 2, "no VERSION"},
        {"another version", "BEGIN:VCARD\r\nVERSION:5.0\r\nEND:VCARD\r\n", 2, "\"5.0\" is not read"},
        {"two versions", "BEGIN:VCARD\r\nVERSION:4.0\r\nVERSION:3.0\r\nEND:VCARD\r\n", 3, "two versions"},
        {"a card inside a card", "BEGIN:VCARD\r\nVERSION:2.1\r\nBEGIN:VCARD\r\nEND:VCARD\r\n", 3, "inside another"},
        {"no colon", card("4.0", "FN;TYPE=x\r\n"), 3, "expected \":\""},
        {"a bad property name", card("4.0", "F N:x\r\n"), 3, "expected \":\""},
        {"an empty name", card("4.0", ":x\r\n"), 3, "expected a property name"},
        {"a quote left open", card("4.0", "FN;X=\"abc:x\r\n"), 3, "not closed"},
        {"a control character in a parameter", card("4.0", "FN;X=a\x01:x\r\n"), 3, "expected \":\""},
        {"a fold with nothing before it", "BEGIN:VCARD\r\n VERSION:4.0\r\nVERSION:4.0\r\nEND:VCARD\r\n", 2,
         "continues no line"},
        {"bytes valid in no character set tried", card("4.0", "FN:\x81\x8D\r\n"), 3, "--charset"},
        {"a first line that continues none", " BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEND:VCARD\r\n", 1,
         "continues no line"},
        {"a fold between two cards", card("4.0", "FN:A\r\n") + " BEGIN:VCARD\r\n", 5, "continues no line"},
        {"an unknown charset", card("2.1", "FN;CHARSET=X-NOSUCH:a\r\n"), 3, "not known"},
        {"text invalid in its charset", card("2.1", "FN;CHARSET=SHIFT_JIS:\x81\r\n"), 3, "not valid SHIFT_JIS"},
        {"a broken quoted-printable escape", card("2.1", "FN;ENCODING=QUOTED-PRINTABLE:a=G1\r\n"), 3, "two hex digits"},
        {"an unknown encoding", card("3.0", "FN;ENCODING=x-rot13:a\r\n"), 3, "encoding"},
        {"a control character in a kept value", card("2.1", "FN;ENCODING=QUOTED-PRINTABLE:a=01\r\n"), 3,
         "control character"},
        {"too many ADR parts", card("4.0", "ADR:;;;;;;;x\r\n"), 3, "8 parts"},
        {"PREF that is no number", card("4.0", "ADR;PREF=high:;;x;;;;\r\n"), 3, "PREF"},
        {"a huge line", card("4.0", tooLong), 3, "longer than"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readVcards(c.input);
            ADD_FAILURE() << "read without an error";
        } catch (const InputError &error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_TRUE(error.reason().contains(QString::fromUtf8(c.reason))) << error.reason().toStdString();
        }
    }
}

// Cards that come near the plain card of FN, N and ADR: the plain card, each piece of it
// varied now and then as files vary it.
QByteArray nearlyPlainCard(std::mt19937 &random)
{
    const auto pick = [&random](const std::vector<QByteArray> &from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // The first of each choice is the plain card's; another is taken one time in ten.
    const auto vary = [&random, &pick](const std::vector<QByteArray> &from) {
        return std::bernoulli_distribution(0.1)(random) ? pick(from) : from.front();
    };
    const std::vector<QByteArray> plainWords = {"",       "Ann",   "Lee", "A\\, B", "x\\;y",
                                                "b\\\\s", "l\\nb", "Zoë", "東京",   "Main"};
    const std::vector<QByteArray> oddWords = {"a,b", "a\\qb", "\\", "t\tt", "a\x01", "a\x7f", "  ", "\\N", "a;b"};
    const auto word = [&]() { return std::bernoulli_distribution(0.05)(random) ? pick(oddWords) : pick(plainWords); };
    const QByteArray given = word();
    const QByteArray family = word();
    const QByteArray gap = given.isEmpty() || family.isEmpty() ? "" : " ";
    std::vector<QByteArray> lines = {
        vary({"FN:", "fn:", "FN;X=1:", "g.FN:"})
            + vary({given + gap + family, given + family, given + "  " + family, given + "x" + family, word()}),
        vary({"N:", "n:", "N;X=1:"}) + family + ';' + given + vary({";;;", ";x;;", ";;;;", ";;"}),
    };
    if (std::bernoulli_distribution(0.7)(random))
        lines.push_back(vary({"ADR:", "ADR;TYPE=home:"}) + vary({";;", "x;;", ";"}) + word() + ';' + word() + ';'
                        + word() + vary({";;", ";US;", ";;;"}));
    if (std::bernoulli_distribution(0.1)(random))
        lines.push_back(pick({"TEL:1", "NOTE:n", "ORG:O", ""}));
    if (std::bernoulli_distribution(0.1)(random))
        std::shuffle(lines.begin(), lines.end(), random);
    lines.insert(lines.begin() + std::uniform_int_distribution<std::ptrdiff_t>(0, 2)(random),
                 vary({"VERSION:4.0", "VERSION:3.0", "version:4.0", "VERSION:2.1", "VERSION:3"}));
    QByteArray card = "BEGIN:VCARD\r\n";
    for (const QByteArray &line : lines) {
        // Folded between two ASCII bytes: a 2.1 fold keeps its space, which must not split a character.
        const bool ascii =
            line.size() > 3 && static_cast<unsigned char>(line[2]) < 0x80 && static_cast<unsigned char>(line[3]) < 0x80;
        if (ascii && std::bernoulli_distribution(0.05)(random))
            card += line.first(3) + "\r\n " + line.sliced(3) + "\r\n";
        else
            card += line + vary({"\r\n", "\n", "\r\n\r\n"});
    }
    return card + "END:VCARD\r\n";
}

std::string summaryOf(const ContactsRead &read)
{
    std::string text = std::to_string(read.report.namesFromN) + " " + std::to_string(read.report.namesFromFn) + " "
                       + std::to_string(read.report.addressesFromAdr);
    for (const auto &[name, count] : read.report.kept)
        text += " " + name.toStdString() + "=" + std::to_string(count);
    for (const SkippedRecord &skipped : read.report.skipped)
        text += " skipped " + std::to_string(skipped.line) + ": " + skipped.reason.toStdString();
    return text;
}

// Reads `file` the fast way and, with a charset named for every value, the whole way, and expects
// the same of both: the fields, the cards kept, the summary and the cards refused (--skip-bad).
// Gives the fast way's read.
ContactsRead readBothWays(const QByteArray &file)
{
    ContactsRead fast = readVcardFile(file, {{}, true});
    const ContactsRead whole = readVcardFile(file, {"UTF-8", true});
    EXPECT_EQ(fast.entries, whole.entries);
    EXPECT_EQ(fast.cards, whole.cards);
    EXPECT_EQ(summaryOf(fast), summaryOf(whole));
    return fast;
}

// The fast way reads a plain card straight from the file's lines; a charset named for every
// value sends each card the whole way, which must read the same fields, keep the same cards
// (none for a plain one) and refuse the same ones.
TEST(VcardReaderTest, TheFastWayThroughPlainCardsReadsWhatTheWholeWayReads)
{
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    int plain = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray file;
        for (int c = 0; c < 5; ++c)
            file += nearlyPlainCard(random);
        SCOPED_TRACE(file.toStdString());
        const ContactsRead fast = readBothWays(file);
        plain += static_cast<int>(std::count(fast.cards.begin(), fast.cards.end(), std::nullopt));
        if (HasFailure())
            return;
    }
    EXPECT_GT(plain, 200); // plain cards, which the fast way is for, come often enough to tell
}

// A card of FN, N and ADR as the book writes them, with lines beyond them: most of them such as
// a card keeps exactly as written, some that it keeps otherwise, and some it refuses.
QByteArray cardWithMoreLines(std::mt19937 &random, bool &asWritten)
{
    const auto pick = [&random](const std::vector<QByteArray> &from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    const QByteArray longAscii = "NOTE:" + QByteArray(70, 'a') + "\\, " + QByteArray(80, 'b');
    QByteArray longWide = "NOTE:x";
    for (int i = 0; i < 40; ++i)
        longWide += "é東";
    const std::vector<QByteArray> keptAsWritten = {"TEL;TYPE=cell:+1 555 0100",
                                                   "EMAIL:ann@example.com",
                                                   "NOTE:met at the fair\\, twice\\nand again",
                                                   "item1.TEL;TYPE=work,voice:1",
                                                   "X-FOO;X-A=b;X-C=:x",
                                                   "URL:https://example.com/a;b",
                                                   "NOTE:",
                                                   "ORG:Acme;Sales",
                                                   "TITLE:Zoë 東京",
                                                   "tel:1",
                                                   "CATEGORIES:a,b",
                                                   "NOTE:a\tb",
                                                   "NOTE:x:y;z\\q",
                                                   "EMAIL;PREF=1:a@b",
                                                   "X-WIDE;X-P=ü:v",
                                                   longAscii,
                                                   longWide};
    const std::vector<QByteArray> keptOtherwise = {
        "TEL;CELL:1",
        "TEL;TYPE=\"cell\":1",
        "X-A;X-B=\"a,b\":1",
        "NOTE;CHARSET=UTF-8:x",
        "NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db",
        "TEL;TYPE=pref:1",
        "TEL;type=cell,Pref:1",
        "ADR;TYPE=work:;;W;;;;",
        "ADR;PREF=1:;;W;X;;;",
        "fn:Someone Else",
        "N:Other;Name;;;",
        "NOTE:a\001b",
        "PHOTO;ENCODING=b;TYPE=JPEG:AAAA",
        "version:4.0",
        "NOTE:ab\r\n c",
        "BEGIN:X",
        "END:X",
        "TEL x:1",
        "TEL;=x:1",
        "TEL;X:1",
        ".TEL:1",
        "a.b.TEL:1",
    };
    std::vector<QByteArray> lines = {"FN:Ann Lee", "N:Lee;Ann;;;"};
    if (std::bernoulli_distribution(0.7)(random))
        lines.emplace_back("ADR:;;1 Main St;Town;ST 1;;");
    asWritten = true;
    const int more = std::uniform_int_distribution<int>(1, 4)(random);
    for (int m = 0; m < more; ++m) {
        const bool other = std::bernoulli_distribution(0.15)(random);
        asWritten = asWritten && !other;
        const auto at =
            std::uniform_int_distribution<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(lines.size()))(random);
        lines.insert(lines.begin() + at, pick(other ? keptOtherwise : keptAsWritten));
    }
    const QByteArray version = pick({"4.0", "4.0", "3.0", "3", "2.1"});
    asWritten = asWritten && version != "2.1";
    lines.insert(lines.begin() + std::uniform_int_distribution<std::ptrdiff_t>(0, 2)(random), "VERSION:" + version);
    QByteArray card = "BEGIN:VCARD\r\n";
    for (const QByteArray &line : lines)
        card += line + pick({"\r\n", "\r\n", "\n", "\r\n\r\n"});
    return card + "END:VCARD\r\n";
}

// The lines beyond the fields that a card keeps as written are copied into it straight from the
// file; the whole way, which a charset named for every value sends each card, must keep the same
// cards, read the same fields, count the same properties and refuse the same cards.
TEST(VcardReaderTest, LinesKeptAsWrittenGiveTheCardTheWholeWayGives)
{
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    int asWrittenCards = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray file;
        for (int c = 0; c < 4; ++c) {
            bool asWritten = false;
            file += cardWithMoreLines(random, asWritten);
            asWrittenCards += asWritten ? 1 : 0;
        }
        SCOPED_TRACE(file.toStdString());
        (void)readBothWays(file);
        if (HasFailure())
            return;
    }
    EXPECT_GT(asWrittenCards, 400); // the cards the copy is for come often enough to tell
}

} // namespace
