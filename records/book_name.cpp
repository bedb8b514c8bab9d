#include "records/book_name.h"

#include <QStringList>

namespace {

const QString kMask = QStringLiteral("*****");

// "password=secret" parameters of the query part, each one masked.
QString maskQuery(const QString &query)
{
    QStringList parameters = query.split(u'&');
    for (QString &parameter : parameters) {
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals > 0 && parameter.left(equals).compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            parameter = parameter.left(equals + 1) + kMask;
    }
    return parameters.join(u'&');
}

} // namespace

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
    while (authorityEnd < name.size() && name[authorityEnd] != u'/' && name[authorityEnd] != u'?'
           && name[authorityEnd] != u'#')
        ++authorityEnd;
    QString shown = name.left(authorityStart);
    // A password is the text after the first colon of the user part, which ends at the last
    // "@" of the host part (an "@" inside a password must be written %40, but be generous).
    const QString authority = name.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype at = authority.lastIndexOf(u'@');
    const qsizetype colon = at < 0 ? -1 : authority.left(at).indexOf(u':');
    shown += colon < 0 ? authority : authority.left(colon + 1) + kMask + authority.mid(at);

    const QString rest = name.mid(authorityEnd);
    const qsizetype question = rest.indexOf(u'?');
    if (question < 0)
        return shown + rest;
    const qsizetype hash = rest.indexOf(u'#', question);
    const QString query = rest.mid(question + 1, hash < 0 ? -1 : hash - question - 1);
    return shown + rest.left(question + 1) + maskQuery(query) + (hash < 0 ? QString() : rest.mid(hash));
}
