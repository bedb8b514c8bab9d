/*
 * Reads a fixture's bytes untranslated from a directory fixed at compile time, so line ends and
 * encodings arrive intact.
 */
#include "tests/contacts/contact_fixtures.h"

#include <QFile>

#include <stdexcept>

QByteArray contactFixture(const char *name)
{
    QFile file(QStringLiteral(ADDRESSBOOK_CONTACT_FIXTURES "/%1").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing contact fixture ") + name);
    return file.readAll();
}
