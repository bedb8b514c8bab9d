/*
 * Finds the entry field a CSV header names by reducing the header to lower-case letters and digits
 * and looking that up in a table of known names. A name's place in its list becomes its rank, by
 * which a caller can choose among several columns for one field.
 */
#include "tool/csv_columns.h"

#include <array>
#include <initializer_list>

namespace {

struct FieldNames {
    std::size_t field;
    std::initializer_list<const char *> names; // closest first, in the form normalised() gives
};

// Generic names first, then the home address, then the first numbered address, then work.
const std::array<FieldNames, 5> kNames{{
    {0, {"firstname", "givenname", "first", "given", "forename"}},
    {1, {"lastname", "familyname", "surname", "last", "family"}},
    {2,
     {"address", "street", "streetaddress", "addressline1", "homestreet", "homeaddress", "address1street",
      "businessstreet", "workaddress", "workstreet"}},
    {3, {"city", "locality", "town", "homecity", "address1city", "businesscity", "workcity"}},
    {4,
     {"stateorprovince", "state", "region", "province", "stateprovince", "homestate", "homeregion", "address1region",
      "businessstate", "workstate"}},
}};

QString normalised(const QString &header)
{
    QString name;
    for (const QChar c : header) {
        // "Address 1 - City" becomes "address1city". A table name holding a space, a hyphen or a
        // capital would never match.
        if (c.isLetterOrNumber())
            name.append(c.toLower());
    }
    return name;
}

} // namespace

CsvColumn csvColumnNamed(const QString &header)
{
    const QString name = normalised(header);
    if (name == u"id")
        return {std::nullopt, 0, true};
    for (const FieldNames &entry : kNames) {
        // "Home Street" is the fifth name of field 2 and gets rank 4, behind "Street" with rank 1.
        int rank = 0;
        for (const char *known : entry.names) {
            if (name == QLatin1String(known))
                return {entry.field, rank, false};
            ++rank;
        }
    }
    return {};
}
