/*
 * Writes a card as one LDIF record: dn, object classes, then a line or more for each property that
 * has an LDIF attribute, and an empty line to end it. The card is the kept one brought up to date
 * with the entry, or one made from the entry alone. RecordWriter chooses between plain and base64
 * values and folds long lines, so the code that maps properties deals only in names and values.
 * The attribute names must agree with the table the reader uses, or a value comes back as an
 * unread X-LDIF- property.
 */
#include "contacts/ldif_writer.h"

#include "contacts/card_fields.h"
#include "contacts/ldif_attributes.h"

#include <array>

namespace {

// Tells whether a value may stand as plain text. RFC 2849 does not let one begin with a space, ":"
// or "<", and a reader that trims would lose a space at the end; values that fail go out as
// base64.
bool isSafe(const QByteArray &value)
{
    if (value.startsWith(' ') || value.startsWith(':') || value.startsWith('<') || value.endsWith(' '))
        return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        // char may be signed, and a byte such as 0xC3 would then be negative and pass the test for
        // less than 0x80.
        const auto u = static_cast<unsigned char>(c);
        return u != 0 && u < 0x80 && c != '\r' && c != '\n';
    });
}

void appendFolded(QByteArray &out, const QByteArray &line)
{
    qsizetype pos = 0;
    // Continuation lines begin with a space that counts towards the limit, hence one octet less
    // after the first. Were the limit 76, a line of 200 octets would go out as 76, 75 and 49; a
    // line of exactly the limit is not folded.
    qsizetype room = kLdifFoldOctets;
    while (line.size() - pos > room) {
        out.append(line.mid(pos, room)).append("\n ");
        pos += room;
        room = kLdifFoldOctets - 1;
    }
    out.append(line.mid(pos)).append('\n');
}

class RecordWriter {
public:
    explicit RecordWriter(QByteArray &out)
        : out_(out)
    {
    }

    // Leaves out an empty value, so that a blank field makes no line; bytes() writes one.
    void text(const QString &attribute, const QString &value)
    {
        if (!value.isEmpty())
            bytes(attribute, value.toUtf8());
    }

    void bytes(const QString &attribute, const QByteArray &value)
    {
        const QByteArray name = attribute.toLatin1();
        // An empty value is written as "name:" alone, which the reader takes back as empty; kept
        // attributes without a value survive this way.
        if (value.isEmpty()) {
            appendFolded(out_, name + ':');
            return;
        }
        // "Lee" goes out as "sn: Lee", while "José" has bytes above 0x7F and becomes "cn::
        // Sm9zw6k=".
        appendFolded(out_, isSafe(value) ? name + ": " + value : name + ":: " + value.toBase64());
    }

    // For a value the card already holds as base64; passing it to bytes() would write the base64
    // letters as if they were the data.
    void base64(const QString &attribute, const QString &value)
    {
        appendFolded(out_, attribute.toLatin1() + ":: " + value.toLatin1());
    }

private:
    QByteArray &out_;
};

QString component(const QStringList &parts, qsizetype index)
{
    return index < parts.size() ? cardText(parts[index]) : QString();
}

// A dn's attribute value with the characters RFC 4514 escapes escaped.
QString dnValue(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        // The backslash keeps a comma in a name from ending the cn part: "Lee, Ann" becomes "Lee\,
        // Ann".
        if (QStringView(u",+\"\\<>;=").contains(c))
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

void writeAddress(RecordWriter &record, const CardProperty &adr, bool home)
{
    // Indexed by ADR component, so the order must stay as it is. Entry 0, the PO box, is null and
    // must not be looked up: it has no attribute of its own and goes into the street line.
    static const std::array<const char *, 7> kWork{nullptr, "mozillaWorkStreet2", "street", "l",
                                                   "st",    "postalCode",         "c"};
    static const std::array<const char *, 7> kHome{nullptr,
                                                   "mozillaHomeStreet2",
                                                   "mozillaHomeStreet",
                                                   "mozillaHomeLocalityName",
                                                   "mozillaHomeState",
                                                   "mozillaHomePostalCode",
                                                   "mozillaHomeCountryName"};
    const std::array<const char *, 7> &names = home ? kHome : kWork;
    const QStringList parts = cardComponents(adr.value);
    // The street: a PO box shown before it, as the Address box shows them.
    record.text(QString::fromLatin1(names[2]), joinedTexts({component(parts, 0), component(parts, 2)}, u", "));
    for (const int part : {1, 3, 4, 5, 6})
        record.text(QString::fromLatin1(names[part]), component(parts, part));
    // The label's line breaks become "$", which the reader turns back.
    for (const QString &label : adr.paramValues(u"LABEL"))
        record.text(home ? QStringLiteral("homePostalAddress") : QStringLiteral("postalAddress"),
                    cardText(label).replace(u'\n', u'$'));
}

void writeRecord(QByteArray &out, const Card &card)
{
    RecordWriter record(out);
    const CardProperty *fn = card.first(u"FN");
    const QString fullName = fn ? cardText(fn->value) : QString();
    // The dn is written before all else, because the reader refuses a record that begins
    // otherwise. One kept from an earlier file is used again, even if the name has changed since;
    // otherwise it is made of the full name and the first EMAIL.
    if (const CardProperty *kept = card.first(QString::fromLatin1(kLdifDnProperty))) {
        record.text(QStringLiteral("dn"), cardText(kept->value));
    } else {
        QString dn = QStringLiteral("cn=") + dnValue(fullName);
        if (const CardProperty *mail = card.first(u"EMAIL"))
            dn += QStringLiteral(",mail=") + dnValue(cardText(mail->value));
        record.bytes(QStringLiteral("dn"), dn.toUtf8());
    }
    // Kept object classes are written by the loop below with the other X-LDIF- properties; adding
    // these as well would repeat them.
    if (card.count(u"X-LDIF-OBJECTCLASS") == 0) {
        for (const char *objectClass :
             {"top", "person", "organizationalPerson", "inetOrgPerson", "mozillaAbPersonAlpha"})
            record.text(QStringLiteral("objectclass"), QString::fromLatin1(objectClass));
    }
    int emails = 0;
    bool workAddress = false;
    bool homeAddress = false;
    // Properties go out in card order, and one that matches no branch is left out of the record.
    for (const CardProperty &p : card.properties) {
        const auto typed = [&p](const char *type) { return p.hasParamValue(u"TYPE", QString::fromLatin1(type)); };
        if (p.is(u"FN")) {
            record.text(QStringLiteral("cn"), fullName);
        } else if (p.is(u"N")) {
            const QStringList parts = cardComponents(p.value);
            record.text(QStringLiteral("givenName"), component(parts, 1));
            record.text(QStringLiteral("sn"), component(parts, 0));
        } else if (p.is(u"NICKNAME")) {
            record.text(QStringLiteral("mozillaNickname"), cardText(p.value));
        } else if (p.is(u"EMAIL")) {
            // Counting from 0, only the second address is mozillaSecondEmail; the first, third and
            // later ones are mail, which may repeat.
            record.text(emails++ == 1 ? QStringLiteral("mozillaSecondEmail") : QStringLiteral("mail"),
                        cardText(p.value));
        } else if (p.is(u"TEL")) {
            // The first match decides, and cell, fax and pager stand before home: a number typed
            // both home and cell goes to mobile. One with none of these types is a
            // telephoneNumber.
            const QString attribute = typed("cell")    ? QStringLiteral("mobile")
                                      : typed("fax")   ? QStringLiteral("facsimileTelephoneNumber")
                                      : typed("pager") ? QStringLiteral("pager")
                                      : typed("home")  ? QStringLiteral("homePhone")
                                                       : QStringLiteral("telephoneNumber");
            QString number = cardText(p.value);
            // A number held as a URI loses its scheme, "tel:555" becoming "555".
            if (number.startsWith(u"tel:"))
                number = number.sliced(4);
            record.text(attribute, number);
        } else if (p.is(u"ADR")) {
            // Only the first home address takes the home attributes. A second one, like an address
            // with no type, takes the work attributes if they are still free.
            const bool home = typed("home") && !homeAddress;
            if (home)
                homeAddress = true;
            else if (workAddress)
                continue; // LDIF has room for two addresses
            else
                workAddress = true;
            writeAddress(record, p, home);
        } else if (p.is(u"ORG")) {
            const QStringList parts = cardComponents(p.value);
            record.text(QStringLiteral("o"), component(parts, 0));
            record.text(QStringLiteral("ou"), component(parts, 1));
        } else if (p.is(u"TITLE")) {
            record.text(QStringLiteral("title"), cardText(p.value));
        } else if (p.is(u"NOTE")) {
            record.text(QStringLiteral("description"), cardText(p.value));
        } else if (p.is(u"URL")) {
            record.text(typed("home") ? QStringLiteral("mozillaHomeUrl") : QStringLiteral("mozillaWorkUrl"),
                        cardText(p.value));
        } else if (p.is(u"PHOTO")) {
            const qsizetype comma = p.value.indexOf(u',');
            // Only image data inside the card can be written; a PHOTO that is a link is left out.
            // The media type before the comma is dropped, and the reader tells it again from the
            // first bytes.
            if (p.value.startsWith(u"data:") && comma > 0 && p.value.first(comma).endsWith(u";base64"))
                record.base64(QStringLiteral("jpegPhoto"), p.value.sliced(comma + 1));
        } else if (p.name.startsWith(u"X-LDIF-", Qt::CaseInsensitive) && !p.is(QString::fromLatin1(kLdifDnProperty))) {
            const QStringList named = p.paramValues(u"NAME");
            // Without a NAME the attribute is made from the property name behind the 7 characters
            // of "X-LDIF-": X-LDIF-UID gives "uid".
            const QString attribute = named.isEmpty() ? p.name.sliced(7).toLower() : named.first();
            if (p.hasParamValue(u"ENCODING", u"b"))
                record.base64(attribute, p.value);
            else
                record.bytes(attribute, cardText(p.value).toUtf8());
        }
    }
    // The empty line separates this record from the next; without it the next dn would be read as
    // an attribute of this one.
    out.append('\n');
}

} // namespace

// The kept card, which may be null, is copied before it is patched, so the caller's stays
// unchanged. Starting from it carries over properties that an entry has no field for, such as the
// X-LDIF- ones.
void appendLdif(ByteSink &out, const Utf8Entry &entry, const Card *kept)
{
    const EntryValues values = valuesOf(entry);
    Card card = kept ? *kept : cardOfEntry(values);
    if (kept)
        patchCard(card, values);
    writeRecord(out.bytes(), card);
    out.drain();
}

void appendLdif(QByteArray &out, const EntryValues &entry, const Card *kept)
{
    // Handed to utf8Of() with the entry and in scope until the record is written, so that what the
    // converted entry may refer to in it is still there.
    std::array<QByteArray, kFieldCount> bytes;
    ByteSink sink(out);
    appendLdif(sink, utf8Of(entry, bytes), kept);
}
