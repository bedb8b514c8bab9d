#include "contacts/vcard_card_property.h"

#include "contacts/charset_text.h"
#include "contacts/input_error.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

QString textOfBytes(QByteArrayView bytes)
{
    // Not value_or: its argument would be made every time, though it is seldom wanted.
    if (std::optional<QString> text = decodeUtf8(bytes))
        return *std::move(text);
    return QString::fromLatin1(bytes);
}

// The names and parameter values that most cards repeat, shared by every property that has
// them rather than made anew for each: an import keeps a card for each of many entries.
QString sharedText(QByteArrayView bytes)
{
    struct Common {
        QByteArrayView bytes;
        QString text;
    };
    static const Common kCommon[] = {
        {"FN", QStringLiteral("FN")},
        {"N", QStringLiteral("N")},
        {"ADR", QStringLiteral("ADR")},
        {"TEL", QStringLiteral("TEL")},
        {"EMAIL", QStringLiteral("EMAIL")},
        {"NOTE", QStringLiteral("NOTE")},
        {"ORG", QStringLiteral("ORG")},
        {"TITLE", QStringLiteral("TITLE")},
        {"URL", QStringLiteral("URL")},
        {"UID", QStringLiteral("UID")},
        {"BDAY", QStringLiteral("BDAY")},
        {"TYPE", QStringLiteral("TYPE")},
        {"PREF", QStringLiteral("PREF")},
        {"cell", QStringLiteral("cell")},
        {"home", QStringLiteral("home")},
        {"work", QStringLiteral("work")},
        {"voice", QStringLiteral("voice")},
        {"CELL", QStringLiteral("CELL")},
        {"HOME", QStringLiteral("HOME")},
        {"WORK", QStringLiteral("WORK")},
        {"VOICE", QStringLiteral("VOICE")},
        {"FAX", QStringLiteral("FAX")},
        {"INTERNET", QStringLiteral("INTERNET")},
        {"internet", QStringLiteral("internet")},
    };
    for (const Common &common : kCommon) {
        if (common.bytes == bytes) // QByteArrayView's == compares the sizes first
            return common.text;
    }
    return {};
}

// A name of the grammar's letters, digits and "-", shared when it is a common one.
QString nameText(QByteArrayView bytes)
{
    QString shared = sharedText(bytes);
    return shared.isNull() ? QString::fromLatin1(bytes) : shared;
}

// A parameter value as text, shared when it is a common one.
QString paramText(QByteArrayView bytes)
{
    QString shared = sharedText(bytes);
    return shared.isNull() ? textOfBytes(bytes) : shared;
}

bool isBinaryProperty(const VcardContentLine &line)
{
    return line.is("PHOTO") || line.is("LOGO") || line.is("SOUND") || line.is("KEY");
}

// A property vCard does not define: an X- one, or one of a vendor's own. Its base64 value is
// binary (a 2.1 X-MS-CARDPICTURE holds a JPEG), never text.
bool isExtendedProperty(const VcardContentLine &line)
{
    static const char *const kText[] = {"FN",   "N",     "ADR",      "NOTE",  "ORG",        "TITLE", "ROLE",
                                        "TEL",  "EMAIL", "NICKNAME", "LABEL", "CATEGORIES", "URL",   "UID",
                                        "BDAY", "REV",   "GEO",      "TZ",    "MAILER",     "IMPP"};
    return std::none_of(std::begin(kText), std::end(kText), [&line](const char *name) { return line.is(name); });
}

// The media type of binary bytes no TYPE names, told by how they begin.
QString sniffedMediaType(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (bytes.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    return QStringLiteral("application/octet-stream");
}

// A 2.1 value in 4.0's escapes: 2.1 escapes only ";" (and "\\" as phones write it), so a comma
// is a character and a backslash before anything else is one too.
QString escapesOf21(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u';' || text[i + 1] == u'\\')) {
            out.append(c);
            out.append(text[++i]);
        } else if (c == u'\\') {
            out.append(QStringLiteral("\\\\"));
        } else if (c == u',') {
            out.append(QStringLiteral("\\,"));
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.append(QStringLiteral("\\n"));
        } else {
            out.append(c);
        }
    }
    return out;
}

// A 3.0 or 4.0 value keeps its escapes; a line break a quoted-printable value held becomes one.
// Most values hold none, which their bytes tell before any text is made.
QString escapesOf40(QByteArrayView bytes)
{
    QString text = textOfBytes(bytes);
    if (bytes.contains('\r') || bytes.contains('\n'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"))
            .replace(u'\r', QStringLiteral("\\n"))
            .replace(u'\n', QStringLiteral("\\n"));
    return text;
}

// The media type of a 2.1 or 3.0 picture or key: TYPE=JPEG or TYPE=image/jpeg.
QString mediaTypeOf(const VcardContentLine &line)
{
    const QList<QByteArrayView> types = line.paramValues("TYPE");
    if (types.isEmpty())
        return {};
    QString type = textOfBytes(types.front()).toLower();
    if (type.contains(u'/'))
        return type;
    const char *kind = line.is("SOUND") ? "audio/" : line.is("KEY") ? "application/" : "image/";
    return QLatin1String(kind) + type;
}

} // namespace

CardProperty cardPropertyOf(const VcardContentLine &line, VcardVersion version, const DefaultCharset &fallback)
{
    CardProperty property;
    property.group = QString::fromLatin1(line.group);
    property.name = nameText(line.name);
    const bool base64 = line.hasParamValue("ENCODING", "B") || line.hasParamValue("ENCODING", "BASE64");
    const bool picture = base64 && (isBinaryProperty(line) || isExtendedProperty(line));
    for (const VcardParam &param : line.params) {
        if (param.name.compare("CHARSET", Qt::CaseInsensitive) == 0
            || param.name.compare("ENCODING", Qt::CaseInsensitive) == 0)
            continue;
        if (picture && param.name.compare("TYPE", Qt::CaseInsensitive) == 0)
            continue;
        QStringList values;
        for (const QByteArrayView value : param.values)
            values.append(paramText(value));
        const bool typeList = version == VcardVersion::V21 && param.name == "TYPE";
        if (typeList && !property.params.empty() && property.params.back().name == u"TYPE") {
            property.params.back().values += values;
            continue;
        }
        property.params.push_back({nameText(param.name), values});
    }
    // 3.0 and 2.1 mark the preferred one with TYPE=pref, 4.0 with PREF=1: kept as 4.0, it says so
    // as 4.0 does, so that other readers of 4.0 see the same preference.
    if (version != VcardVersion::V40) {
        bool preferred = false;
        for (CardParam &param : property.params) {
            if (param.name.compare(u"TYPE", Qt::CaseInsensitive) == 0)
                preferred |= param.values.removeIf([](const QString &v) {
                    return v.compare(u"pref", Qt::CaseInsensitive) == 0;
                }) > 0;
        }
        std::erase_if(property.params, [](const CardParam &p) { return p.values.isEmpty(); });
        if (preferred && property.paramValues(u"PREF").isEmpty())
            property.params.push_back({QStringLiteral("PREF"), {QStringLiteral("1")}});
    }
    if (picture) {
        QByteArray compact = line.value.toByteArray();
        compact.replace(' ', QByteArray()).replace('\t', QByteArray());
        // An X- property's TYPE may say anything ("JPEG", "PICTURE"): its bytes say what they are.
        QString type = isBinaryProperty(line) ? mediaTypeOf(line) : QString();
        if (type.isEmpty()) {
            const auto bytes = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (!bytes)
                throw InputError(line.line,
                                 QStringLiteral("the base64 value of %1 is not valid").arg(line.shownName()));
            type = sniffedMediaType(*bytes);
        }
        property.value = QStringLiteral("data:%1;base64,").arg(type) + QString::fromLatin1(compact);
        return property;
    }
    const bool field = line.is("FN") || line.is("N") || line.is("ADR");
    const QByteArray bytes = fallback.mend && !field ? mendedValue(line, fallback) : decodedValue(line, &fallback);
    property.value = version == VcardVersion::V21 ? escapesOf21(textOfBytes(bytes)) : escapesOf40(bytes);
    return property;
}
