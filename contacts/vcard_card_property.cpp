#include "contacts/vcard_card_property.h"

#include "contacts/charset_text.h"

namespace {

QString textOfBytes(QByteArrayView bytes)
{
    return decodeUtf8(bytes).value_or(QString::fromLatin1(bytes));
}

bool isBinaryProperty(const VcardContentLine &line)
{
    return line.is("PHOTO") || line.is("LOGO") || line.is("SOUND") || line.is("KEY");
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
QString escapesOf40(QString text)
{
    if (text.contains(u'\r') || text.contains(u'\n'))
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
    property.name = QString::fromLatin1(line.name);
    const bool base64 = line.hasParamValue("ENCODING", "B") || line.hasParamValue("ENCODING", "BASE64");
    const bool picture = base64 && isBinaryProperty(line);
    for (const VcardParam &param : line.params) {
        if (param.name.compare("CHARSET", Qt::CaseInsensitive) == 0
            || param.name.compare("ENCODING", Qt::CaseInsensitive) == 0)
            continue;
        if (picture && param.name.compare("TYPE", Qt::CaseInsensitive) == 0)
            continue;
        QStringList values;
        for (const QByteArrayView value : param.values)
            values.append(textOfBytes(value));
        const bool typeList = version == VcardVersion::V21 && param.name == "TYPE";
        if (typeList && !property.params.empty() && property.params.back().name == u"TYPE") {
            property.params.back().values += values;
            continue;
        }
        property.params.push_back({QString::fromLatin1(param.name), values});
    }
    if (picture) {
        QByteArray compact = line.value.toByteArray();
        compact.replace(' ', QByteArray()).replace('\t', QByteArray());
        property.value = QStringLiteral("data:%1;base64,").arg(mediaTypeOf(line)) + QString::fromLatin1(compact);
        return property;
    }
    const QString text = textOfBytes(decodedValue(line, &fallback));
    property.value = version == VcardVersion::V21 ? escapesOf21(text) : escapesOf40(text);
    return property;
}
