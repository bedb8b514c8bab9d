/*
 * Maps LDIF attribute names to the card field each is read into, from one table built on first use
 * and only read after that. A lookup ignores letter case and answers nothing for an unknown name
 * or one with options; the reader then stores the value under the X-LDIF- name built here. The
 * writer has its own list of names, so an attribute given a new property in the table also needs a
 * branch there to be written back.
 */
#include "contacts/ldif_attributes.h"

#include <QHash>

namespace {

// ADR's components (RFC 6350 6.3.1): PO box, extended part, street, locality, region, code, country.
enum { kExtended = 1, kStreet = 2, kLocality = 3, kRegion = 4, kPostalCode = 5, kCountry = 6 };

using Kind = LdifAttribute::Kind;

const QHash<QString, LdifAttribute> &attributes()
{
    // Keys are in lower case because the lookup lowers the name; a key with a capital would never
    // be found. Values follow the field order of LdifAttribute: kind, property, type, home,
    // component. For Name, component 0 is the family name and 1 the given name; for Org, 0 is the
    // organisation and 1 the unit. Several names may share a field: surname is read as sn is, and
    // goes out again as sn.
    static const QHash<QString, LdifAttribute> known{
        {"cn", {Kind::Text, "FN"}},
        {"commonname", {Kind::Text, "FN"}},
        {"givenname", {Kind::Name, nullptr, nullptr, false, 1}},
        {"sn", {Kind::Name, nullptr, nullptr, false, 0}},
        {"surname", {Kind::Name, nullptr, nullptr, false, 0}},
        {"mozillanickname", {Kind::Text, "NICKNAME"}},
        {"xmozillanickname", {Kind::Text, "NICKNAME"}},
        {"mail", {Kind::Text, "EMAIL"}},
        {"mozillasecondemail", {Kind::Text, "EMAIL"}},
        {"telephonenumber", {Kind::Text, "TEL", "work"}},
        {"homephone", {Kind::Text, "TEL", "home"}},
        {"mobile", {Kind::Text, "TEL", "cell"}},
        {"facsimiletelephonenumber", {Kind::Text, "TEL", "fax"}},
        {"fax", {Kind::Text, "TEL", "fax"}},
        {"pager", {Kind::Text, "TEL", "pager"}},
        {"title", {Kind::Text, "TITLE"}},
        {"description", {Kind::Text, "NOTE"}},
        {"mozillahomeurl", {Kind::Text, "URL", "home"}},
        {"mozillaworkurl", {Kind::Text, "URL", "work"}},
        {"o", {Kind::Org, nullptr, nullptr, false, 0}},
        {"ou", {Kind::Org, nullptr, nullptr, false, 1}},
        {"jpegphoto", {Kind::Photo}},
        {"street", {Kind::Address, nullptr, nullptr, false, kStreet}},
        {"streetaddress", {Kind::Address, nullptr, nullptr, false, kStreet}},
        {"mozillaworkstreet2", {Kind::Address, nullptr, nullptr, false, kExtended}},
        {"l", {Kind::Address, nullptr, nullptr, false, kLocality}},
        {"locality", {Kind::Address, nullptr, nullptr, false, kLocality}},
        {"st", {Kind::Address, nullptr, nullptr, false, kRegion}},
        {"postalcode", {Kind::Address, nullptr, nullptr, false, kPostalCode}},
        {"c", {Kind::Address, nullptr, nullptr, false, kCountry}},
        {"countryname", {Kind::Address, nullptr, nullptr, false, kCountry}},
        {"postaladdress", {Kind::Label, nullptr, nullptr, false}},
        {"mozillahomestreet", {Kind::Address, nullptr, nullptr, true, kStreet}},
        {"mozillahomestreet2", {Kind::Address, nullptr, nullptr, true, kExtended}},
        {"mozillahomelocalityname", {Kind::Address, nullptr, nullptr, true, kLocality}},
        {"mozillahomestate", {Kind::Address, nullptr, nullptr, true, kRegion}},
        {"mozillahomepostalcode", {Kind::Address, nullptr, nullptr, true, kPostalCode}},
        {"mozillahomecountryname", {Kind::Address, nullptr, nullptr, true, kCountry}},
        {"homepostaladdress", {Kind::Label, nullptr, nullptr, true}},
    };
    return known;
}

} // namespace

std::optional<LdifAttribute> ldifAttributeNamed(const QString &name)
{
    // For "cn;lang-de" bare is "cn", which differs from the whole name, so nothing is returned and
    // the value does not compete with the plain cn.
    const QString bare = name.section(u';', 0, 0).toLower();
    if (bare != name.toLower())
        return std::nullopt; // a value with options (a language) is kept as it came
    const auto found = attributes().constFind(bare);
    if (found == attributes().constEnd())
        return std::nullopt;
    return *found;
}

QString ldifKeptPropertyName(const QString &attribute)
{
    QString name = QStringLiteral("X-LDIF-");
    for (const QChar c : attribute) {
        const char16_t u = c.unicode();
        // Tested by range and not by isLetter(), so the result is ASCII: "cn;lang-de" gives
        // X-LDIF-CN-LANG-DE. Different names can meet in one property, as "a.b" and "a-b" do in
        // X-LDIF-A-B; the NAME parameter tells them apart.
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
        name.append(plain ? c.toUpper() : QChar(u'-'));
    }
    return name;
}
