#include "contacts/card.h"

namespace {

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
}

// PREF=n first (lowest n), then TYPE=pref, then unmarked; a PREF that is no number counts as none.
int preference(const CardProperty &property)
{
    constexpr int kUnmarked = 101;
    int rank = property.hasParamValue(u"TYPE", u"PREF") ? 1 : kUnmarked;
    for (const QString &value : property.paramValues(u"PREF")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (ok && n >= 1 && n <= 100)
            rank = std::min(rank, n);
    }
    return rank;
}

class LineReader {
public:
    explicit LineReader(QStringView text)
        : text_(text)
    {
    }

    std::optional<QString> name()
    {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_]))
            ++pos_;
        if (pos_ == start)
            return std::nullopt;
        return text_.sliced(start, pos_ - start).toString();
    }

    bool take(char16_t c)
    {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    std::optional<QString> paramValue()
    {
        if (take(u'"')) {
            const qsizetype end = text_.indexOf(u'"', pos_);
            if (end < 0)
                return std::nullopt;
            const QString value = text_.sliced(pos_, end - pos_).toString();
            pos_ = end + 1;
            return value;
        }
        const qsizetype start = pos_;
        while (pos_ < text_.size() && text_[pos_] != u',' && text_[pos_] != u';' && text_[pos_] != u':'
               && text_[pos_] != u'"')
            ++pos_;
        return text_.sliced(start, pos_ - start).toString();
    }

    QString rest() const { return text_.sliced(pos_).toString(); }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

std::optional<CardProperty> parseProperty(QStringView line)
{
    LineReader reader(line);
    CardProperty property;
    std::optional<QString> name = reader.name();
    if (!name)
        return std::nullopt;
    if (reader.take(u'.')) {
        property.group = *name;
        name = reader.name();
        if (!name)
            return std::nullopt;
    }
    property.name = *name;
    while (reader.take(u';')) {
        CardParam param;
        const std::optional<QString> paramName = reader.name();
        if (!paramName || !reader.take(u'='))
            return std::nullopt;
        param.name = *paramName;
        do {
            const std::optional<QString> value = reader.paramValue();
            if (!value)
                return std::nullopt;
            param.values.append(*value);
        } while (reader.take(u','));
        property.params.push_back(std::move(param));
    }
    if (!reader.take(u':'))
        return std::nullopt;
    property.value = reader.rest();
    return property;
}

// The unfolded lines of `text`: a line that begins with a space or tab continues the one before,
// without that character.
QStringList unfolded(const QString &text)
{
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!lines.isEmpty() && !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t'))
            lines.back().append(line.sliced(1));
        else
            lines.append(line.toString());
    }
    return lines;
}

bool needsQuotes(const QString &value)
{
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
    for (const QString &given : paramValues(param)) {
        if (given.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void CardProperty::removeParam(QStringView param)
{
    std::erase_if(params, [param](const CardParam &p) { return p.name.compare(param, Qt::CaseInsensitive) == 0; });
}

std::optional<Card> Card::parse(const QString &text)
{
    const QStringList lines = unfolded(text);
    Card card;
    bool begun = false;
    bool ended = false;
    bool versioned = false;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (ended)
            return std::nullopt;
        if (!begun) {
            if (line.compare(u"BEGIN:VCARD", Qt::CaseInsensitive) != 0)
                return std::nullopt;
            begun = true;
            continue;
        }
        if (line.compare(u"END:VCARD", Qt::CaseInsensitive) == 0) {
            ended = true;
            continue;
        }
        std::optional<CardProperty> property = parseProperty(line);
        if (!property || property->is(u"BEGIN") || property->is(u"END"))
            return std::nullopt;
        if (property->is(u"VERSION")) {
            if (property->value != u"4.0" || versioned)
                return std::nullopt;
            versioned = true;
            continue;
        }
        card.properties.push_back(std::move(*property));
    }
    if (!ended || !versioned)
        return std::nullopt;
    return card;
}

void Card::appendTo(QByteArray &out) const
{
    out.append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    QString line;
    for (const CardProperty &property : properties) {
        line.clear();
        if (!property.group.isEmpty())
            line += property.group + u'.';
        line += property.name;
        for (const CardParam &param : property.params) {
            line += u';' + param.name + u'=';
            for (qsizetype i = 0; i < param.values.size(); ++i) {
                if (i > 0)
                    line += u',';
                const QString &value = param.values[i];
                line += needsQuotes(value) ? u'"' + value + u'"' : value;
            }
        }
        line += u':' + property.value;
        appendFoldedCardLine(out, line.toUtf8());
    }
    out.append("END:VCARD\r\n");
}

QString Card::text() const
{
    QByteArray out;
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
        if (c != u'\\' || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        const QChar next = value[i + 1];
        if (next == u'\\' || next == u',' || next == u';') {
            text.append(next);
            ++i;
        } else if (next == u'n' || next == u'N') {
            text.append(u'\n');
            ++i;
        } else {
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
    while (line.size() - pos > room) {
        qsizetype cut = pos + room;
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut == pos)
            cut = pos + room; // not UTF-8 at all: cut where the octets run out
        out.append(line.constData() + pos, cut - pos);
        out.append("\r\n ");
        pos = cut;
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
