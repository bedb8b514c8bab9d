/*
 * Recognises the columns of a CSV contact export from their header cells, in several languages. A
 * header is first reduced to its lower-case letters and digits, then looked up whole in a hash
 * built from the name table. Only when that fails is it searched for words that mark a mail or
 * phone column, and for others that give its type, such as work or home. What matches nothing
 * comes back as a default column, and a separate function can turn any header into an X- property
 * name for a card.
 */
#include "contacts/csv_columns.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <initializer_list>

namespace {

// One row of the table: what a column is, and the header names that mean it. Each name's place in
// the list becomes its rank, so a new name goes where its closeness puts it, not simply at the
// end.
struct KindNames {
    CsvColumn::Kind kind;
    // Index among the entry's five values: 0 first name, 1 last name, 2 street, 3 city, 4 state or
    // region. Rows of another kind write 0 here, which namedColumns does not copy.
    std::size_t field;
    // Tells apart the home, business and other address in one file. Rows that are no part of an
    // address, such as names and notes, write Work as a filler.
    CsvColumn::AddressSet address;
    std::initializer_list<const char *> names; // closest first, in the form normalised() gives
};

using Set = CsvColumn::AddressSet;

// Each language's names after English. An address part comes in three sets, as the common
// desktop mail program's exports have them: home ("Home Street", "Straße privat", "Rue
// (domicile)", "Calle del domicilio", "Via (ab.)", "Huisadres, straat"), business, which the
// generic names ("Street", "Address 1 - Street", "Ort") join, and other.
const KindNames kNames[] = {
    {CsvColumn::Kind::Field,
     0,
     Set::Work,
     {"firstname", "givenname", "first", "given", "forename", "vorname", "prénom", "prenom", "nombre", "nome",
      "voornaam"}},
    {CsvColumn::Kind::Field,
     1,
     Set::Work,
     {"lastname", "familyname", "surname", "last", "family", "nachname", "familienname", "nom", "nomdefamille",
      "apellidos", "apellido", "cognome", "achternaam"}},

    {CsvColumn::Kind::Field,
     2,
     Set::Home,
     {"homestreet", "homeaddress", "straßeprivat", "strasseprivat", "privatstraße", "privatadresse", "ruedomicile",
      "adressedomicile", "calledeldomicilio", "domicilio", "viaab", "viaabitazione", "huisadresstraat", "straatthuis",
      "huisadres"}},
    {CsvColumn::Kind::Extended,
     0,
     Set::Home,
     {"homestreet2", "straßeprivat2", "strasseprivat2", "ruedomicile2", "calledeldomicilio2", "viaab2",
      "huisadresstraat2"}},
    {CsvColumn::Kind::Field,
     3,
     Set::Home,
     {"homecity", "ortprivat", "privatort", "villedomicile", "ciudadderesidencia", "ciudaddeldomicilio", "cittàab",
      "cittàabitazione", "huisadresplaats", "plaatsthuis"}},
    {CsvColumn::Kind::Field,
     4,
     Set::Home,
     {"homestate", "homeregion", "bundeslandkantonprivat", "bundeslandprivat", "privatbundesland", "regionprivat",
      "étatprovdomicile", "régiondomicile", "départementdomicile", "provinciaoestadoderesidencia",
      "estadooprovinciadeldomicilio", "provinciaab", "provinciaabitazione", "huisadresprovincie", "provinciethuis"}},
    {CsvColumn::Kind::PostalCode,
     0,
     Set::Home,
     {"homepostalcode", "homezip", "homezipcode", "postleitzahlprivat", "plzprivat", "privatplz", "codepostaldomicile",
      "códigopostaldesudomicilio", "códigopostaldeldomicilio", "capab", "capabitazione", "huisadrespostcode",
      "postcodethuis"}},
    {CsvColumn::Kind::Country,
     0,
     Set::Home,
     {"homecountry", "homecountryregion", "landregionprivat", "landprivat", "privatland", "paysrégiondomicile",
      "paysdomicile", "paísoregióndeldomicilio", "paeseab", "paeseabitazione", "huisadreslandregio", "landthuis"}},

    {CsvColumn::Kind::Field,
     2,
     Set::Work,
     {"address",
      "street",
      "streetaddress",
      "addressline1",
      "address1street",
      "straße",
      "strasse",
      "adresse",
      "rue",
      "calle",
      "dirección",
      "direccion",
      "via",
      "indirizzo",
      "straat",
      "adres",
      "businessstreet",
      "workaddress",
      "workstreet",
      "straßegeschäftlich",
      "ruebureau",
      "calledeltrabajo",
      "viauff",
      "werkadresstraat"}},
    {CsvColumn::Kind::Extended,
     0,
     Set::Work,
     {"addressline2", "street2", "address1extendedaddress", "address2", "straße2", "adresse2", "rue2", "calle2", "via2",
      "straat2", "businessstreet2", "straßegeschäftlich2", "ruebureau2", "calledeltrabajo2", "viauff2",
      "werkadresstraat2"}},
    {CsvColumn::Kind::Field,
     3,
     Set::Work,
     {"city", "locality", "town", "address1city", "ort", "stadt", "ville", "ciudad", "localidad", "città", "citta",
      "plaats", "woonplaats", "businesscity", "workcity", "ortgeschäftlich", "villebureau", "cittàuff",
      "werkadresplaats"}},
    {CsvColumn::Kind::Field,
     4,
     Set::Work,
     {"stateorprovince",
      "state",
      "region",
      "province",
      "stateprovince",
      "address1region",
      "bundesland",
      "kanton",
      "région",
      "étatprovince",
      "provincia",
      "estado",
      "región",
      "provinciaoestado",
      "regione",
      "provincie",
      "businessstate",
      "workstate",
      "regiongeschäftlich",
      "bundeslandkantongeschäftlich",
      "étatprovbureau",
      "provinciauff",
      "werkadresprovincie"}},
    {CsvColumn::Kind::PostalCode,
     0,
     Set::Work,
     {"zip", "zipcode", "postalcode", "postcode", "address1postalcode", "plz", "postleitzahl", "codepostal", "cp",
      "códigopostal", "codigopostal", "cap", "codicepostale", "businesspostalcode", "postleitzahlgeschäftlich",
      "codepostalbureau", "capuff", "werkadrespostcode"}},
    {CsvColumn::Kind::Country,
     0,
     Set::Work,
     {"country", "countryregion", "address1country", "land", "pays", "país", "pais", "paese", "businesscountry",
      "businesscountryregion", "landregiongeschäftlich", "paysrégionbureau", "paísoregión", "paeseuff",
      "werkadreslandregio"}},

    {CsvColumn::Kind::Field,
     2,
     Set::Other,
     {"otherstreet", "weiterestraße", "rueautre", "otracalle", "altravia", "anderadresstraat"}},
    {CsvColumn::Kind::Extended,
     0,
     Set::Other,
     {"otherstreet2", "weiterestraße2", "rueautre2", "otracalle2", "altravia2", "anderadresstraat2"}},
    {CsvColumn::Kind::Field,
     3,
     Set::Other,
     {"othercity", "weitererort", "villeautre", "otraciudad", "altracittà", "anderadresplaats"}},
    {CsvColumn::Kind::Field,
     4,
     Set::Other,
     {"otherstate", "weiteresrbundeslandkanton", "weiteresbundesland", "weitereregion", "étatprovautre",
      "otraprovinciaoestado", "altraprovincia", "anderadresprovincie"}},
    {CsvColumn::Kind::PostalCode,
     0,
     Set::Other,
     {"otherpostalcode", "weiterepostleitzahl", "codepostalautre", "otrocódigopostal", "altrocap",
      "anderadrespostcode"}},
    {CsvColumn::Kind::Country,
     0,
     Set::Other,
     {"othercountry", "othercountryregion", "weiteresrlandregion", "weiteresland", "paysrégionautre", "otropaísoregión",
      "altropaese", "anderadreslandregio"}},

    {CsvColumn::Kind::DisplayName,
     0,
     Set::Work,
     {"displayname", "name", "fullname", "anzeigename", "nomcomplet", "nomaffiché", "nombrecompleto",
      "nomevisualizzato", "weergavenaam", "volledigenaam"}},
    {CsvColumn::Kind::Org,
     0,
     Set::Work,
     {"company", "organization", "organisation", "organizationname", "organization1name", "firma", "unternehmen",
      "société", "entreprise", "organisme", "empresa", "compañía", "organización", "società", "azienda", "bedrijf",
      "organisatie"}},
    {CsvColumn::Kind::Note,
     0,
     Set::Work,
     {"notes", "note", "comments", "notizen", "notiz", "anmerkungen", "remarques", "notas", "nota", "opmerkingen",
      "notities"}},
};

// Drops spaces, punctuation and case, so "Address 1 - Street" gives "address1street" and "Via
// (ab.)" gives "viaab". Digits stay, because "Street 2" is a different column from "Street".
// Accented letters stay as well, which is why the table lists both "prénom" and "prenom". A name
// added to the table must already have this form, or no header can reach it.
QString normalised(const QString &header)
{
    QString name;
    for (const QChar c : header) {
        if (c.isLetterOrNumber())
            name.append(c.toLower());
    }
    return name;
}

// Every name of kNames with what it names, built once: each header cell looks here.
const QHash<QString, CsvColumn> &namedColumns()
{
    static const QHash<QString, CsvColumn> columns = [] {
        QHash<QString, CsvColumn> built;
        for (const KindNames &entry : kNames) {
            int rank = 0;
            for (const char *known : entry.names) {
                CsvColumn column;
                column.kind = entry.kind;
                // Counts from 0 within one row: "First Name" gets 0, "Given Name" 1 and "First" 2.
                // A lower rank is the closer match when several columns of a file name the same
                // thing.
                column.rank = rank++;
                column.address = entry.address;
                // Other kinds keep the column's default field, so the index means something only
                // when the kind is Field.
                if (entry.kind == CsvColumn::Kind::Field)
                    column.field = entry.field;
                built.insert(QString::fromUtf8(known), column);
            }
        }
        return built;
    }();
    return columns;
}

// Matches anywhere inside the name, so "geschäft" is found in "telefongeschäftlich". The name must
// come from normalised(), since the words are in lower case and the comparison is exact.
bool containsAny(const QString &name, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), [&name](const QString &word) { return name.contains(word); });
}

const QStringList kCellWords{"mobil", "cell", "handy", "portable", "móvil", "movil", "cellulare"};
const QStringList kWorkWords{"business", "work",   "geschäft", "dienst", "travail", "bureau",
                             "trabajo",  "lavoro", "ufficio",  "werk",   "zakelijk"};
const QStringList kHomeWords{"home", "privat", "domicile", "casa", "personal", "abitazione", "thuis", "prive"};
// Repeats every cell word and "fax", because a header such as "Handy" or "Fax" is a phone column
// with no other word to say so. A new cell word belongs in this list too.
const QStringList kPhoneWords{"phone", "tel",      "mobil", "fax",   "handy",
                              "cell",  "portable", "móvil", "movil", "cellulare"};

// The order decides when a header holds several of the words: "Business Fax" is "fax" and not
// "work", and "Mobile Phone (Home)" is "cell" and not "home". The result is empty when no word
// fits, as for "Other Phone", and the column then has no type.
QString phoneOrMailType(const QString &name)
{
    if (containsAny(name, kCellWords))
        return QStringLiteral("cell");
    if (name.contains(u"fax"))
        return QStringLiteral("fax");
    if (containsAny(name, kWorkWords))
        return QStringLiteral("work");
    if (containsAny(name, kHomeWords))
        return QStringLiteral("home");
    return {};
}

} // namespace

CsvColumn csvColumnNamed(const QString &header)
{
    const QString name = normalised(header);
    CsvColumn column;
    // Compared whole, not searched for, since many ordinary words contain these two letters.
    if (name == u"id") {
        column.kind = CsvColumn::Kind::Id;
        column.isId = true;
        return column;
    }
    // The table goes before the word search, so a listed name keeps its exact meaning whatever
    // words it contains. The caller gets a copy and the shared table stays unchanged.
    if (const auto known = namedColumns().constFind(name); known != namedColumns().constEnd())
        return *known;
    // Phones and mail addresses come in many columns: each one goes into the card.
    if (name.contains(u"mail")) {
        // Mail is tested before phones because a mail header may hold a phone word too: "Mobile
        // Email" becomes a mail column of type "cell", not a phone number.
        column.kind = CsvColumn::Kind::Email;
    } else if (containsAny(name, kPhoneWords)) {
        column.kind = CsvColumn::Kind::Phone;
    } else {
        // An empty header ends here as well, with the defaults and no type.
        return column;
    }
    column.type = phoneOrMailType(name);
    return column;
}

// Keeps only ASCII letters and digits, since a vCard property name allows nothing else but the
// hyphen: "Web Page" gives "X-WEBPAGE" and "Größe" gives "X-GRE". Different headers can therefore
// share one name, as "Web Page" and "web-page" do, so the result does not identify a column.
QString csvOtherPropertyName(const QString &header)
{
    QString name = QStringLiteral("X-");
    for (const QChar c : header) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            name.append(c.toUpper());
    }
    // A size of 2 means only the "X-" is there: the header was empty or had no ASCII letter or
    // digit, as one written wholly in Cyrillic or Japanese script.
    return name.size() == 2 ? QStringLiteral("X-COLUMN") : name;
}
