// The reader against inputs nobody would write: thousands of mutations of good files and of
// plain random bytes, from a fixed seed so a failure repeats. Under the sanitizers this finds
// crashes, overflows and leaks; every input must keep the reader's properties. `make fuzz` runs
// the same properties under libFuzzer for as long as one likes.
#include "tests/settings/reader_properties.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const QByteArray kSeeds[] = {
    "\"Arial\"\r\n#FALSE#\r\n12\r\n", "\"DejaVu Serif\"\r\n#TRUE#\r\n10.5\r\n",
    "\"\"\r\n#FALSE#\r\n8\r\n",       "\"A\"\nTrue\n1.05E+01\n",
    " \"x\" \r\n-1\r\n+500\r\n",      "\xEF\xBB\xBF\"B\"\r0\r1",
};

// Bytes that matter to the reader, so mutations reach its corners more often than random ones.
const char kInteresting[] = "\"#\r\n \t0123456789.eE+-TRUEFALSEtruefalse\xEF\xBB\xBF\xC3\xA4\xFF\x00";

QByteArray mutate(QByteArray bytes, std::mt19937 &random)
{
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::size_t edits = 1 + pick(4);
    for (std::size_t e = 0; e < edits; ++e) {
        const char interesting = kInteresting[pick(sizeof kInteresting)];
        const qsizetype at = bytes.isEmpty() ? 0 : static_cast<qsizetype>(pick(static_cast<std::size_t>(bytes.size())));
        switch (pick(6)) {
        case 0:
            if (!bytes.isEmpty())
                bytes[at] = interesting;
            break;
        case 1:
            bytes.insert(at, interesting);
            break;
        case 2:
            bytes.remove(at, 1 + static_cast<qsizetype>(pick(3)));
            break;
        case 3:
            bytes.insert(at, bytes.mid(at, static_cast<qsizetype>(pick(8))));
            break;
        case 4:
            bytes.truncate(at);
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
    QByteArray bytes(std::uniform_int_distribution<int>(0, 64)(random), '\0');
    for (char &c : bytes)
        c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    return bytes;
}

void check(const QByteArray &bytes, int &accepted)
{
    const std::optional<std::string> violation = readerViolation(bytes);
    ASSERT_FALSE(violation.has_value()) << *violation << " for " << bytes.toHex().toStdString();
    const ParsedSettings read = parseSettings(bytes);
    if (read.problem.isEmpty())
        ++accepted;
}

TEST(SettingsRandomInputTest, TheReaderAnswersEveryInputAndWhatItAcceptsRoundTrips)
{
    std::mt19937 random(20261222);
    int accepted = 0;
    for (int i = 0; i < 100000; ++i) {
        const QByteArray &seed = kSeeds[static_cast<std::size_t>(i) % std::size(kSeeds)];
        const QByteArray input = (i % 10 == 9) ? randomBytes(random) : mutate(seed, random);
        ASSERT_NO_FATAL_FAILURE(check(input, accepted));
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The mutations kept enough inputs readable to exercise the round trip.
    EXPECT_GT(accepted, 5000);
}

} // namespace
