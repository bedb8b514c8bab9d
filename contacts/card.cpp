/*
 * Turns card text into a list of properties and back, and holds the escaping and folding rules
 * both directions share. Card::parse lets the content-line grammar split and unfold the text,
 * checks the envelope, and keeps the lines in between as properties. Card::appendTo writes the
 * envelope itself and puts each property between, quoting and folding where needed; text() is a
 * wrapper around it. Values stay escaped inside a property, so callers split with cardComponents
 * first and unescape each part with cardText afterwards; in the other order an escaped semicolon
 * would look like a separator.
 */
#include "contacts/card.h"

#include "contacts/input_error.h"
#include "contacts/vcard_content_line.h"

namespace {

// PREF=n first (lowest n), then TYPE=pref, then unmarked; a PREF that is no number counts as none.
int preference(const CardProperty &property)
{
    // One past the highest PREF accepted below, so a property with PREF=100 still ranks ahead of
    // one without a mark.
    constexpr int kUnmarked = 101;
    int rank = property.hasParamValue(u"TYPE", u"PREF") ? 1 : kUnmarked;
    for (const CardParam &param : property.params) {
        if (param.name.compare(u"PREF", Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &value : param.values) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (ok && n >= 1 && n <= 100)
                rank = std::min(rank, n);
        }
    }
    return rank;
}

// A content line of the grammar as a property, its bytes UTF-8.
CardProperty propertyOf(const VcardContentLine &line)
{
    CardProperty property;
    property.group = QString::fromUtf8(line.group);
    property.name = QString::fromUtf8(line.name);
    property.params.reserve(line.params.size());
    for (const VcardParam &param : line.params) {
        CardParam kept{QString::fromUtf8(param.name), {}};
        for (const QByteArrayView value : param.values)
            kept.values.append(QString::fromUtf8(value));
        property.params.push_back(std::move(kept));
    }
    property.value = QString::fromUtf8(line.value);
    return property;
}

// Appends `text` as UTF-8: most pieces of a card are ASCII, copied a character at a time
// without the temporary string a conversion would make.
void appendUtf8(QByteArray &out, QStringView text)
{
    // The buffer grows by one byte per character up front, which is exact as long as the text is
    // ASCII; `start` is where to return to when it is not.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *to = out.data() + start;
    for (const QChar c : text) {
        // One character outside ASCII takes more than one byte, so the bytes guessed so far are
        // dropped and the whole text is converted, which also keeps surrogate pairs together.
        if (c.unicode() >= 0x80) {
            out.truncate(start);
            out.append(text.toUtf8());
            return;
        }
        *to++ = static_cast<char>(c.unicode());
    }
}

bool needsQuotes(const QString &value)
{
    // Unquoted, a comma would start another value, a semicolon another parameter, and a colon the
    // property's value.
    return value.contains(u',') || value.contains(u';') || value.contains(u':');
}

} // namespace

QStringList CardProperty::paramValues(QStringView param) const
{
    QStringList values;
    for (const CardParam &p : params) {
        if (p.name.compare(param, Qt::CaseInsensitive) == 0)
            values += p.values;
    }
    return values;
}

bool CardProperty::hasParamValue(QStringView param, QStringView wanted) const
{
    // Asked of every property a card's preference looks at: walks them without a list.
    for (const CardParam &p : params) {
        if (p.name.compare(param, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &given : p.values) {
            if (given.compare(wanted, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

void CardProperty::removeParam(QStringView param)
{
    std::erase_if(params, [param](const CardParam &p) { return p.name.compare(param, Qt::CaseInsensitive) == 0; });
}

std::optional<Card> Card::parse(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::vector<VcardContentLine> lines;
    try {
        const std::vector<PhysicalLine> physical = physicalLines(bytes);
        lines = unfoldedLines(bytes, physical, 0, physical.size(), VcardVersion::V40);
    } catch (const InputError &) {
        return std::nullopt;
    }
    // The smallest card is BEGIN, VERSION and END. The count is tested first, so front() and
    // back() exist and the later `size() - 2` cannot wrap around.
    if (lines.size() < 3 || !lines.front().is("BEGIN") || lines.front().value.compare("VCARD", Qt::CaseInsensitive) != 0
        || !lines.back().is("END") || lines.back().value.compare("VCARD", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    Card card;
    card.properties.reserve(lines.size() - 2);
    bool versioned = false;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const VcardContentLine &line = lines[i];
        // A marker between the outer two means a nested or second card, and the text must hold
        // exactly one.
        if (line.is("BEGIN") || line.is("END"))
            return std::nullopt;
        // VERSION must appear exactly once but may stand anywhere inside. It is not kept as a
        // property, because appendTo writes its own and a card read and written again would
        // otherwise have two.
        if (line.is("VERSION")) {
            if (line.value != "4.0" || versioned)
                return std::nullopt;
            versioned = true;
            continue;
        }
        card.properties.push_back(propertyOf(line));
    }
    if (!versioned)
        return std::nullopt;
    return card;
}

void Card::appendTo(QByteArray &out) const
{
    out.append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    // Each line is written straight into `out`, as UTF-8: a card is written for every entry an
    // import keeps, so no piece makes a string of its own. The few lines longer than a fold are
    // taken back and folded.
    for (const CardProperty &property : properties) {
        const qsizetype start = out.size();
        if (!property.group.isEmpty()) {
            appendUtf8(out, property.group);
            out += '.';
        }
        appendUtf8(out, property.name);
        for (const CardParam &param : property.params) {
            out += ';';
            appendUtf8(out, param.name);
            out += '=';
            for (qsizetype i = 0; i < param.values.size(); ++i) {
                if (i > 0)
                    out += ',';
                const QString &value = param.values[i];
                const bool quoted = needsQuotes(value);
                if (quoted)
                    out += '"';
                appendUtf8(out, value);
                if (quoted)
                    out += '"';
            }
        }
        out += ':';
        appendUtf8(out, property.value);
        // The size is measured in UTF-8 octets without the line end, so a line of exactly 75 stays
        // whole and one of 76 is folded.
        if (out.size() - start > kCardFoldOctets) {
            // The line is copied out before the truncation, since the folded form is written over
            // the place it came from.
            const QByteArray line = out.sliced(start);
            out.truncate(start);
            appendFoldedCardLine(out, line);
        } else {
            out.append("\r\n");
        }
    }
    out.append("END:VCARD\r\n");
}

QString Card::text() const
{
    QByteArray out;
    out.reserve(64 * static_cast<qsizetype>(properties.size() + 1)); // grown once or not at all
    appendTo(out);
    return QString::fromUtf8(out);
}

const CardProperty *Card::first(QStringView name) const
{
    for (const CardProperty &property : properties) {
        if (property.is(name))
            return &property;
    }
    return nullptr;
}

CardProperty *Card::first(QStringView name)
{
    // as_const selects the const overload; without it this method would call itself forever.
    // Casting the const away is sound because the card is not const here.
    return const_cast<CardProperty *>(std::as_const(*this).first(name));
}

const CardProperty *Card::preferred(QStringView name) const
{
    const CardProperty *best = nullptr;
    int bestRank = 0;
    for (const CardProperty &property : properties) {
        if (!property.is(name))
            continue;
        const int rank = preference(property);
        // Only a strictly lower rank replaces the best so far, so of equally ranked properties the
        // earliest wins, and with no marks at all that is the first one.
        if (!best || rank < bestRank) {
            best = &property;
            bestRank = rank;
        }
    }
    return best;
}

CardProperty *Card::preferred(QStringView name)
{
    return const_cast<CardProperty *>(std::as_const(*this).preferred(name));
}

int Card::count(QStringView name) const
{
    return static_cast<int>(
        std::count_if(properties.begin(), properties.end(), [name](const CardProperty &p) { return p.is(name); }));
}

// There is always one part more than there are unescaped semicolons: an empty value gives one
// empty part, and "a;b\;c;" gives "a", "b\;c" and "".
QStringList cardComponents(const QString &value)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            ++i; // whatever follows is escaped, a semicolon too
        } else if (value[i] == u';') {
            parts.append(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(value.sliced(start));
    return parts;
}

QString cardText(QStringView value)
{
    if (!value.contains(u'\\'))
        return value.toString();
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (c != u'\\' || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        const QChar next = value[i + 1];
        // Both characters are consumed together, so an escaped backslash followed by "n" becomes a
        // backslash and an "n", not a line break.
        if (next == u'\\' || next == u',' || next == u';') {
            text.append(next);
            ++i;
        } else if (next == u'n' || next == u'N') {
            text.append(u'\n');
            ++i;
        } else {
            // Only the backslash is taken here; the character after it is copied by the next
            // round, so "\x" comes out unchanged.
            text.append(c);
        }
    }
    return text;
}

QString escapedCardText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u',' || c == u';') {
            escaped.append(u'\\');
            escaped.append(c);
        } else if (c == u'\r') {
            // CR LF counts as one line break; a CR alone is one too.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            escaped.append(QStringLiteral("\\n"));
        } else if (c == u'\n') {
            escaped.append(QStringLiteral("\\n"));
        } else {
            escaped.append(c);
        }
    }
    return escaped;
}

qsizetype appendFoldedPieces(QByteArray &out, QByteArrayView line, qsizetype &room)
{
    qsizetype pos = 0;
    // A remainder that just fits is left to the caller, because only the caller knows whether more
    // of the line follows.
    while (line.size() - pos > room) {
        qsizetype cut = pos + room;
        // line[cut] would begin the next piece, so the cut moves back while that byte is a UTF-8
        // continuation byte (binary 10xxxxxx). With 75 octets of room and a two-byte character at
        // 74 and 75, the cut falls at 74. The loop condition keeps line[cut] inside the line.
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        // Without this, a run of continuation bytes would leave the cut at `pos` and the loop
        // would never advance.
        if (cut == pos)
            cut = pos + room; // not UTF-8 at all: cut where the octets run out
        out.append(line.constData() + pos, cut - pos);
        out.append("\r\n ");
        pos = cut;
        // The space that opens a continuation line counts towards its 75 octets, leaving 74.
        room = kCardFoldOctets - 1;
    }
    return pos;
}

void appendFoldedCardLine(QByteArray &out, const QByteArray &line)
{
    qsizetype room = kCardFoldOctets;
    const qsizetype pos = appendFoldedPieces(out, line, room);
    out.append(line.constData() + pos, line.size() - pos);
    out.append("\r\n");
}
