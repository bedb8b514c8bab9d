// What the card tests of the tool share: a phone's card and a card of every kind of property,
// and a card's content lines unfolded, read here without the program's own parser.
#pragma once

#include <QByteArray>
#include <QList>

// vCard 2.1 as a phone writes it: TEL, EMAIL, ORG, NOTE (quoted-printable), PHOTO (base64, folded).
inline const QByteArray kPhoneCard = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                                     "TEL;CELL;PREF:+1 555 0100\r\nTEL;HOME:+1 555 0101\r\n"
                                     "EMAIL;INTERNET:ann@example.com\r\nORG:Acme, Inc.;Sales\r\n"
                                     "NOTE;ENCODING=QUOTED-PRINTABLE:Met in =\r\nOslo=0D=0Asecond line\r\n"
                                     "ADR;HOME:;Suite 4;1 Main St;Town;ST;12345;Norway\r\n"
                                     "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n /9j/4AAQSkZJRgABAQ\r\n AAAQABAAD==\r\n\r\n"
                                     "END:VCARD\r\n";

// The same card as export gives it back.
inline const QList<QByteArray> kPhoneCardExported = {
    "BEGIN:VCARD",
    "VERSION:4.0",
    "N:Lee;Ann;;;",
    "FN:Ann Lee",
    "TEL;TYPE=CELL;PREF=1:+1 555 0100", // 2.1 PREF kept as 4.0 says it
    "TEL;TYPE=HOME:+1 555 0101",
    "EMAIL;TYPE=INTERNET:ann@example.com",
    "ORG:Acme\\, Inc.;Sales",
    "NOTE:Met in Oslo\\nsecond line",
    "ADR;TYPE=HOME:;Suite 4;1 Main St;Town;ST;12345;Norway",
    "PHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD==",
    "END:VCARD",
};

// A content line as its property: the name and parameters before the first colon outside
// quotes, with the quotes around parameter values dropped (they only let a value hold ",;:"),
// then the value as written.
inline QByteArray propertyOf(const QByteArray &line)
{
    QByteArray property;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ':' && !quoted)
            return property + line.mid(i);
        property += c;
    }
    return property;
}

// The properties of a file of cards, one a line, as propertyOf gives them: line breaks CR LF or
// LF, a line that begins with a space or tab continued from the one before without that
// character, empty lines left out.
inline QList<QByteArray> unfoldedLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            lines.back() += line.mid(1);
        else if (!line.isEmpty())
            lines.append(line);
    }
    for (QByteArray &line : lines)
        line = propertyOf(line);
    return lines;
}
