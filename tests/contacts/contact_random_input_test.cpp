// The contact readers against inputs nobody would write: mutations of the hand-made fixtures
// and plain random bytes, from a seed printed at the start so a failure repeats. Under the
// sanitizers this finds crashes, overflows and leaks; every input must keep the readers'
// properties. `make fuzz` runs the same properties under libFuzzer for as long as one likes.
#include "tests/contacts/contact_fixtures.h"
#include "tests/contacts/contact_reader_properties.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

QByteArray mutate(QByteArray bytes, const char *interesting, std::size_t interestingCount, std::mt19937 &random)
{
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::size_t edits = 1 + pick(6);
    for (std::size_t e = 0; e < edits; ++e) {
        const char c = interesting[pick(interestingCount)];
        const qsizetype at = bytes.isEmpty() ? 0 : static_cast<qsizetype>(pick(static_cast<std::size_t>(bytes.size())));
        switch (pick(7)) {
        case 0:
            if (!bytes.isEmpty())
                bytes[at] = c;
            break;
        case 1:
            bytes.insert(at, c);
            break;
        case 2:
            bytes.remove(at, 1 + static_cast<qsizetype>(pick(8)));
            break;
        case 3:
            bytes.insert(at, bytes.mid(at, static_cast<qsizetype>(pick(40))));
            break;
        case 4:
            bytes.truncate(at);
            break;
        case 5:
            bytes.insert(at, bytes.mid(static_cast<qsizetype>(pick(static_cast<std::size_t>(bytes.size()) + 1)),
                                       static_cast<qsizetype>(pick(80))));
            break;
        default:
            if (!bytes.isEmpty())
                bytes[at] = static_cast<char>(pick(256));
            break;
        }
    }
    return bytes;
}

QByteArray randomBytes(std::mt19937 &random)
{
    QByteArray bytes(std::uniform_int_distribution<int>(0, 200)(random), '\0');
    for (char &c : bytes)
        c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    return bytes;
}

// Bytes that matter to each reader, so mutations reach its corners more often than random ones.
const char kVcardBytes[] = ":;=,.\\\"\r\n \tBEGIN:VCARDEND:VERSION:2.13.04.0NFNADRPREF=1QUOTED-PRINTABLECHARSET"
                           "\xC3\xA9\xFF\x00";
const char kCsvBytes[] = ",\"\r\n ;FirstNameCityState\xEF\xBB\xBF\xC3\xA9\xFF\x00";
const char kJcardBytes[] = "[]{},:\"\\ vcardversion4.0fnnadrtexturiunknowngroup\xC3\xA9\x01";
const char kXcardBytes[] = "<>/=\"& vcardsvcardfnnadrtextparameterstypegroupnamesurnamestreet\xC3\xA9\x01";

// A seed from the environment repeats a run; otherwise a new one, printed.
unsigned runSeed()
{
    bool given = false;
    const unsigned seed = qEnvironmentVariableIntValue("CONTACT_RANDOM_SEED", &given);
    return given ? seed : std::random_device{}();
}

bool readsSomeCard(const QByteArray &bytes)
{
    try {
        return !readCardFile(bytes, {}).entries.empty();
    } catch (const InputError &) {
        return false;
    }
}

struct Reader {
    const char *name;
    std::vector<const char *> seeds;
    std::string interesting;
    std::function<std::optional<std::string>(const QByteArray &)> violation;
    std::function<bool(const QByteArray &)> accepts;
    int enoughAccepted = 1000; // JSON and XML break under most mutations: fewer are read
    int inputs = 20000;        // fewer for the readers that share most of their path with another
};

// Every reader is its own case, so each gets the whole processor time a test may use.
const std::vector<Reader> &readers()
{
    static const std::vector<Reader> all = {
        {"vCard",
         {"phone-2.1-quoted-printable.vcf", "phone-3.0-grouped.vcf", "web-3.0.vcf", "mail-4.0.vcf",
          "mail-2.1-windows-1252.vcf", "phone-2.1-shift-jis.vcf"},
         std::string(kVcardBytes, sizeof kVcardBytes - 1),
         vcardReaderViolation,
         [](const QByteArray &b) {
             try {
                 return !readVcards(b).empty();
             } catch (const InputError &) {
                 return false;
             }
         }},
        {"vCard in a code page",
         {"fault-vcard-8bit.vcf", "mail-2.1-windows-1252.vcf", "fault-vcard-utf-16.vcf", "fault-vcard-backslash.vcf"},
         std::string(kVcardBytes, sizeof kVcardBytes - 1),
         cardReaderViolation,
         readsSomeCard,
         200,
         3000},
        {"jCard",
         {"fault-jcard.json"},
         std::string(kJcardBytes, sizeof kJcardBytes - 1),
         cardReaderViolation,
         readsSomeCard,
         40,
         3000},
        {"xCard",
         {"fault-xcard.xml"},
         std::string(kXcardBytes, sizeof kXcardBytes - 1),
         cardReaderViolation,
         readsSomeCard,
         40,
         3000},
        {"CSV",
         {"mail-program.csv", "web-address-book.csv", "fault-csv-windows-1252.csv", "fault-csv-semicolon.csv"},
         std::string(kCsvBytes, sizeof kCsvBytes - 1),
         csvReaderViolation,
         [](const QByteArray &b) {
             try {
                 return !readCsvEntries(b).entries.empty();
             } catch (const InputError &) {
                 return false;
             }
         }},
    };
    return all;
}

class ContactRandomInputTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ContactRandomInputTest, TheReaderAnswersEveryInputAndWhatItAcceptsRoundTrips)
{
    const unsigned seed = runSeed();
    std::printf("seed %u (CONTACT_RANDOM_SEED=%u repeats this run)\n", seed, seed);
    std::mt19937 random(seed);
    const Reader &reader = readers()[GetParam()];
    std::vector<QByteArray> seeds;
    for (const char *file : reader.seeds)
        seeds.push_back(contactFixture(file));
    int accepted = 0;
    for (int i = 0; i < reader.inputs; ++i) {
        const QByteArray input = (i % 10 == 9) ? randomBytes(random)
                                               : mutate(seeds[static_cast<std::size_t>(i) % seeds.size()],
                                                        reader.interesting.data(), reader.interesting.size(), random);
        const std::optional<std::string> violation = reader.violation(input);
        ASSERT_FALSE(violation.has_value()) << *violation << " for " << input.toHex().toStdString();
        if (reader.accepts(input))
            ++accepted;
    }
    // The mutations kept enough inputs readable to exercise the round trip.
    EXPECT_GT(accepted, reader.enoughAccepted);
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ContactRandomInputTest, ::testing::Range<std::size_t>(0, readers().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &param) {
                             std::string name;
                             for (const char c : std::string(readers()[param.param].name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

} // namespace
