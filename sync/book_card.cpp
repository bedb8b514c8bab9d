#include "sync/book_card.h"

#include "contacts/input_error.h"
#include "contacts/vcard_reader.h"

#include <QDateTime>

std::optional<QString> bookCardOf(const QByteArray &serverCard)
{
    try {
        const ContactsRead read = readVcardFile(serverCard, ReadOptions{});
        if (read.cards.size() != 1)
            return std::nullopt;
        return read.cards.front();
    } catch (const InputError &) {
        return std::nullopt;
    }
}

namespace {

// Where the logical line beginning at `at` ends: after its line break and every continuation
// (a line that begins with a space or a tab).
qsizetype endOfLogicalLine(const QByteArray &card, qsizetype at)
{
    for (;;) {
        const qsizetype lf = card.indexOf('\n', at);
        if (lf < 0)
            return card.size();
        at = lf + 1;
        if (at >= card.size() || (card[at] != ' ' && card[at] != '\t'))
            return at;
    }
}

// True when the line at `at` is of property `name` (a group before it or not).
bool lineIs(const QByteArray &card, qsizetype at, QByteArrayView name)
{
    qsizetype end = at;
    while (end < card.size() && card[end] != ':' && card[end] != ';' && card[end] != '\r' && card[end] != '\n')
        ++end;
    QByteArrayView head(card.constData() + at, end - at);
    if (const qsizetype dot = head.lastIndexOf('.'); dot >= 0)
        head = head.sliced(dot + 1);
    return head.compare(name, Qt::CaseInsensitive) == 0 && end < card.size() && card[end] != '\r' && card[end] != '\n';
}

} // namespace

QByteArray cardWithRev(const QByteArray &card, const QString &when)
{
    const QByteArray eol = card.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray line = "REV:" + when.toLatin1() + eol;
    qsizetype afterVersion = -1;
    for (qsizetype at = 0; at < card.size();) {
        const qsizetype end = endOfLogicalLine(card, at);
        if (lineIs(card, at, "REV")) {
            QByteArray stamped = card;
            stamped.replace(at, end - at, line);
            return stamped;
        }
        if (afterVersion < 0 && lineIs(card, at, "VERSION"))
            afterVersion = end;
        at = end;
    }
    if (afterVersion < 0)
        return card;
    QByteArray stamped = card;
    stamped.insert(afterVersion, line);
    return stamped;
}

QString revNow()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}
