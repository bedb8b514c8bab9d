// An export hands its file on in pieces as it is made (contacts/byte_sink.h): values of several
// megabytes, with escapes, quotes, CR LF pairs and characters of every length placed across the
// writers' piece boundaries, come out exactly as the whole-line writing makes them, and no
// piece handed on is much over the sink's megabyte.
#include "contacts/card_fields.h"
#include "contacts/csv_writer.h"
#include "contacts/vcard_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr qsizetype kPiece = qsizetype{64} << 10; // the writers' pieces of a long value

// About three megabytes of text: runs of one-, two-, three- and four-byte characters, with
// `special` put just before, at and after every multiple of the writers' piece.
QByteArray longValue(const QByteArray &special)
{
    const QByteArray runs[] = {"abc", "\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9F\x98\x80"};
    QByteArray value;
    for (int i = 0; value.size() < 3 * (qsizetype{1} << 20); ++i) {
        const qsizetype nextBoundary = (value.size() / kPiece + 1) * kPiece;
        if (nextBoundary - value.size() <= 2 && !value.endsWith(special))
            value += special;
        else
            value += runs[i % 4];
    }
    return value;
}

struct Drained {
    QByteArray whole;
    std::vector<qsizetype> pieces;
};

template <typename Write>
Drained drained(Write write)
{
    Drained out;
    QByteArray buffer;
    ByteSink sink(buffer, [&out](const QByteArray &bytes) {
        out.whole += bytes;
        out.pieces.push_back(bytes.size());
    });
    write(sink);
    sink.finish();
    return out;
}

void expectBoundedPieces(const Drained &out)
{
    EXPECT_GT(out.pieces.size(), 2u) << "the file was not handed on in pieces";
    for (const qsizetype size : out.pieces)
        EXPECT_LE(size, ByteSink::kDrainBytes + 4 * kPiece);
}

TEST(WritersInPieces, AHugeVcardIsTheWholeLinesFoldedAsTheCardWritesThem)
{
    for (const QByteArray &special : {QByteArray("\r\n"), QByteArray(","), QByteArray("\\;")}) {
        SCOPED_TRACE(special.toStdString());
        const QByteArray value = longValue(special);
        const QByteArray shortOne("Lee");
        const Utf8Entry entry{std::string_view(value.constData(), static_cast<std::size_t>(value.size())),
                              std::string_view(shortOne.constData(), 3), std::nullopt,
                              std::string_view(value.constData(), static_cast<std::size_t>(value.size())),
                              std::string_view()};
        const Drained out = drained([&entry](ByteSink &sink) { appendVcard(sink, entry); });
        QByteArray expected;
        cardOfEntry(valuesOf(entry)).appendTo(expected);
        ASSERT_EQ(out.whole.size(), expected.size());
        EXPECT_TRUE(out.whole == expected);
        ASSERT_NO_FATAL_FAILURE(expectBoundedPieces(out));
    }
}

TEST(WritersInPieces, AHugeCsvCellIsQuotedAndItsQuotesDoubledAsAShortOne)
{
    const QByteArray value = longValue("\"");
    const Utf8Entry entry{std::string_view("Ann"),
                          std::string_view(value.constData(), static_cast<std::size_t>(value.size())), std::nullopt,
                          std::string_view("Oslo"), std::string_view()};
    const Drained out = drained([&entry](ByteSink &sink) { appendCsvRow(sink, 7, entry); });
    QByteArray quoted = value;
    quoted.replace("\"", "\"\"");
    const QByteArray expected = "7,Ann,\"" + quoted + "\",,Oslo,\r\n";
    ASSERT_EQ(out.whole.size(), expected.size());
    EXPECT_TRUE(out.whole == expected);
    ASSERT_NO_FATAL_FAILURE(expectBoundedPieces(out));
}

} // namespace
