// The attributes of LDIF (RFC 2849) address books, as desktop mail programs export them and LDAP
// directories hold them (inetOrgPerson and the mail programs' own), and the card property each
// one is read into and written from:
//
//   cn                      FN            mail, mozillaSecondEmail   EMAIL (the first, the second)
//   givenName, sn           N             telephoneNumber            TEL;TYPE=work
//   mozillaNickname         NICKNAME      homePhone, mobile          TEL;TYPE=home, TEL;TYPE=cell
//   o, ou                   ORG           facsimileTelephoneNumber   TEL;TYPE=fax
//   title                   TITLE         pager                      TEL;TYPE=pager
//   description             NOTE          mozillaHomeUrl, ...WorkUrl URL;TYPE=home, URL;TYPE=work
//   jpegPhoto               PHOTO (a data: URI)
//   street, mozillaWorkStreet2, l, st, postalCode, c         ADR;TYPE=work (street, extended part,
//                                                            locality, region, postal code, country)
//   mozillaHomeStreet, mozillaHomeStreet2, mozillaHomeLocalityName, mozillaHomeState,
//   mozillaHomePostalCode, mozillaHomeCountryName             ADR;TYPE=home, the same parts
//   postalAddress, homePostalAddress                          that ADR's LABEL ("$" between lines)
//
// Any other attribute, objectClass included, and the record's dn are kept in the card as
// X-LDIF-<NAME> with the attribute's own spelling in the NAME parameter, and written back as
// they came.
#pragma once

#include <QString>

#include <optional>

struct LdifAttribute {
    enum class Kind { Text, Name, Org, Address, Label, Photo };
    Kind kind = Kind::Text;
    const char *property = nullptr; // for Text: FN, EMAIL, TEL, ...
    const char *type = nullptr;     // its TYPE, or null
    bool home = false;              // for Address and Label: the home address, else the work one
    int component = 0;              // for Name, Org and Address: the component of N, ORG or ADR
};

// What the attribute named (in any letter case, options such as ";lang-de" aside) is read into;
// nothing for one kept as X-LDIF-.
std::optional<LdifAttribute> ldifAttributeNamed(const QString &name);

// The property an attribute that is not read into a field goes into: "X-LDIF-" and its name in
// upper case, any character but letters, digits and "-" as "-"; the NAME parameter keeps it.
QString ldifKeptPropertyName(const QString &attribute);
inline constexpr const char *kLdifDnProperty = "X-LDIF-DN";
