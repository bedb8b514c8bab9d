// The word-at-a-time tests against the same question asked byte by byte: every length around a
// word or two, every byte value at every place, on a background of plain bytes and of bytes
// beyond ASCII (whose high bits and borrows are where a word test could go wrong).
#include "base/byte_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace byte_words;

struct Question {
    const char *name;
    bool (*wordAnswer)(std::string_view);
    bool (*byteAnswer)(unsigned char);
};

void PrintTo(const Question &question, std::ostream *out)
{
    *out << question.name;
}

const Question kQuestions[] = {
    {"beyond ASCII", [](std::string_view bytes) { return !isAscii(bytes); }, [](unsigned char u) { return u >= 0x80; }},
    {"below space or a vCard special",
     [](std::string_view bytes) {
         return any(bytes, [](std::uint64_t word) {
             return below(word, 0x20) | equal(word, '\\') | equal(word, ',') | equal(word, 0x7F);
         });
     },
     [](unsigned char u) { return u < 0x20 || u == '\\' || u == ',' || u == 0x7F; }},
    {"a CSV special",
     [](std::string_view bytes) {
         return any(bytes, [](std::uint64_t word) { return equal(word, '"') | equal(word, '\n') | equal(word, 0); });
     },
     [](unsigned char u) { return u == '"' || u == '\n' || u == 0; }},
    {"below 'a'",
     [](std::string_view bytes) { return any(bytes, [](std::uint64_t word) { return below(word, 'a'); }); },
     [](unsigned char u) { return u < 'a'; }},
};

class ByteWords : public testing::TestWithParam<Question> {};

TEST_P(ByteWords, AnswerAsTheBytesOneByOne)
{
    const Question &question = GetParam();
    for (const char background : {'m', '\xE9', '\xFF', '\x80'}) {
        if (question.byteAnswer(static_cast<unsigned char>(background)))
            continue; // every answer would be yes
        for (std::size_t size = 0; size <= 24; ++size) {
            const std::string plain(size, background);
            ASSERT_FALSE(question.wordAnswer(plain)) << size << " bytes of " << int(background);
            for (std::size_t at = 0; at < size; ++at) {
                for (int byte = 0; byte < 256; ++byte) {
                    std::string bytes = plain;
                    bytes[at] = static_cast<char>(byte);
                    ASSERT_EQ(question.wordAnswer(bytes), question.byteAnswer(static_cast<unsigned char>(byte)))
                        << "byte " << byte << " at " << at << " of " << size << " on " << int(background);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Questions, ByteWords, testing::ValuesIn(kQuestions));

} // namespace
