// What a CSV column holds, by its header: our own column names, and the names that mail
// programs and web address books write in English, German, French, Spanish, Italian and Dutch
// ("First Name", "Given Name", "Vorname", "Prénom", "Nombre", "Nome", "Voornaam", "Home Street",
// "Straße privat", "Address 1 - City", "PLZ", "Code postal", ...). Letter case, spaces and
// punctuation do not count: "first_name" and "First Name" are the same header.
//
// Besides the five fields a column may hold a part of the address the boxes join (the extended
// part, the postal code, the country), of the home, business or other address, or what goes into the entry's card: the
// display name (FN), the organisation (ORG), phones (TEL), e-mail addresses (EMAIL) and notes (NOTE). Any other column
// goes into the card as an X- property named after its header.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>

struct CsvColumn {
    enum class Kind { Other, Id, Field, Extended, PostalCode, Country, DisplayName, Org, Phone, Email, Note };
    // Which of a row's addresses a part of the address belongs to; the generic names are
    // business ones. The first of these with any part is the one the boxes show.
    enum class AddressSet { Home, Work, Other };
    Kind kind = Kind::Other;
    AddressSet address = AddressSet::Work;
    std::optional<std::size_t> field; // the entry field, for Kind::Field
    int rank = 0;                     // lower is a closer name, when several columns hold one thing
    QString type;                     // for a phone or e-mail: "home", "work", "cell", "fax" or empty
    bool isId = false;                // our own ID column: read, never stored (entries get new IDs)
};

CsvColumn csvColumnNamed(const QString &header);

// The X- property name a column of Kind::Other goes into: "X-" and its header's letters and
// digits, upper case ("Spouse's Name" is X-SPOUSESNAME); "X-COLUMN" when it has none.
QString csvOtherPropertyName(const QString &header);
