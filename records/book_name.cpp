/*
 * Tells whether a book name is a PostgreSQL URL or a libpq keyword string, and hides passwords in
 * URLs. The URL test gates the masking: shownBookName builds a masked copy of a name, and
 * blankPasswordsInArguments writes that copy over the program's own arguments. No state is shared
 * except a constant mask, but the arguments are changed for good, so a caller that still needs a
 * password must copy it out first.
 */
#include "records/book_name.h"

#include <QStringList>

#include <cstring>

namespace {

// The same five characters whatever the password's length, so a shown name does not give that
// length away.
const QString kMask = QStringLiteral("*****");

// "password=secret" parameters of the query part, each one masked.
QString maskQuery(const QString &query)
{
    QStringList parameters = query.split(u'&');
    for (QString &parameter : parameters) {
        const qsizetype equals = parameter.indexOf(u'=');
        // A parameter without "=" or with nothing before it stays as it is; the key matches in any
        // letter case and keeps its spelling.
        if (equals > 0 && parameter.left(equals).compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            parameter = parameter.left(equals + 1) + kMask;
    }
    return parameters.join(u'&');
}

} // namespace

bool isKeywordConnectionString(const QString &name)
{
    // Such a string begins with one of libpq's keywords and "=", spaces allowed around it.
    static const QStringList keywords = {QStringLiteral("host"),
                                         QStringLiteral("hostaddr"),
                                         QStringLiteral("port"),
                                         QStringLiteral("dbname"),
                                         QStringLiteral("user"),
                                         QStringLiteral("password"),
                                         QStringLiteral("passfile"),
                                         QStringLiteral("service"),
                                         QStringLiteral("connect_timeout"),
                                         QStringLiteral("options"),
                                         QStringLiteral("application_name"),
                                         QStringLiteral("sslmode"),
                                         QStringLiteral("sslcert"),
                                         QStringLiteral("sslkey"),
                                         QStringLiteral("sslrootcert"),
                                         QStringLiteral("target_session_attrs")};
    const QString text = name.trimmed();
    qsizetype end = 0;
    while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == u'_'))
        ++end;
    // The name ends at `end`, and `equals` then skips spaces: "host = db1" gives end 4 and equals
    // 5, where the "=" must stand.
    qsizetype equals = end;
    while (equals < text.size() && text[equals].isSpace())
        ++equals;
    return end > 0 && equals < text.size() && text[equals] == u'='
           && keywords.contains(text.left(end), Qt::CaseInsensitive);
}

// Looks at the scheme alone, in any letter case; the rest of the URL may still be malformed.
bool isServerBookName(const QString &name)
{
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString shownBookName(const QString &name)
{
    if (!isServerBookName(name))
        return name;
    const qsizetype authorityStart = name.indexOf(QLatin1String("://")) + 3;
    qsizetype authorityEnd = authorityStart;
    // Stopping here keeps an "@" or ":" in the path or query from being taken for part of the
    // login.
    while (authorityEnd < name.size() && name[authorityEnd] != u'/' && name[authorityEnd] != u'?'
           && name[authorityEnd] != u'#')
        ++authorityEnd;
    QString shown = name.left(authorityStart);
    // A password is the text after the first colon of the user part, which ends at the last
    // "@" of the host part (an "@" inside a password must be written %40, but be generous).
    const QString authority = name.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype at = authority.lastIndexOf(u'@');
    // Without an "@" there is no user part, so the colon in "host:5432" is a port and stays
    // visible.
    const qsizetype colon = at < 0 ? -1 : authority.left(at).indexOf(u':');
    // For "ann:a@b@host" at is 7 and colon 3, which gives "ann:*****@host".
    shown += colon < 0 ? authority : authority.left(colon + 1) + kMask + authority.mid(at);

    const QString rest = name.mid(authorityEnd);
    const qsizetype question = rest.indexOf(u'?');
    if (question < 0)
        return shown + rest;
    // A fragment is split off first, so that masking the last parameter does not swallow it.
    const qsizetype hash = rest.indexOf(u'#', question);
    const QString query = rest.mid(question + 1, hash < 0 ? -1 : hash - question - 1);
    return shown + rest.left(question + 1) + maskQuery(query) + (hash < 0 ? QString() : rest.mid(hash));
}

void blankPasswordsInArguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        const QString name = QString::fromLocal8Bit(arg);
        if (!isServerBookName(name))
            continue;
        const QByteArray shown = shownBookName(name).toLocal8Bit();
        const auto length = static_cast<qsizetype>(std::strlen(arg));
        if (shown == QByteArrayView(arg, length))
            continue;
        if (shown.size() <= length) {
            // The argument memory cannot grow; what the shorter name leaves over is zeroed.
            std::memcpy(arg, shown.constData(), static_cast<std::size_t>(shown.size()));
            std::memset(arg + shown.size(), 0, static_cast<std::size_t>(length - shown.size()));
            continue;
        }
        // A password shorter than the asterisks: every byte between what the two share at
        // either end is starred over instead.
        qsizetype prefix = 0;
        while (prefix < length && arg[prefix] == shown[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < length - prefix && arg[length - 1 - suffix] == shown[shown.size() - 1 - suffix])
            ++suffix;
        std::memset(arg + prefix, '*', static_cast<std::size_t>(length - prefix - suffix));
    }
}
