#include "contacts/csv_columns.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <initializer_list>

namespace {

struct KindNames {
    CsvColumn::Kind kind;
    std::size_t field;
    std::initializer_list<const char *> names; // closest first, in the form normalised() gives
};

// Generic names first, then the home address, then the first numbered address, then work; each
// language's after English.
const KindNames kNames[] = {
    {CsvColumn::Kind::Field,
     0,
     {"firstname", "givenname", "first", "given", "forename", "vorname", "prénom", "prenom", "nombre", "nome",
      "voornaam"}},
    {CsvColumn::Kind::Field,
     1,
     {"lastname", "familyname", "surname", "last", "family", "nachname", "familienname", "nom", "nomdefamille",
      "apellidos", "apellido", "cognome", "achternaam"}},
    {CsvColumn::Kind::Field,
     2,
     {"address",
      "street",
      "streetaddress",
      "addressline1",
      "homestreet",
      "homeaddress",
      "address1street",
      "businessstreet",
      "workaddress",
      "workstreet",
      "straße",
      "strasse",
      "adresse",
      "straßeprivat",
      "strasseprivat",
      "privatstraße",
      "privatadresse",
      "straßegeschäftlich",
      "rue",
      "ruedomicile",
      "adressedomicile",
      "calle",
      "dirección",
      "direccion",
      "calledeldomicilio",
      "domicilio",
      "via",
      "indirizzo",
      "viaabitazione",
      "straat",
      "adres",
      "straatthuis",
      "huisadres"}},
    {CsvColumn::Kind::Field, 3, {"city",         "locality",           "town",       "homecity",      "address1city",
                                 "businesscity", "workcity",           "ort",        "stadt",         "ortprivat",
                                 "privatort",    "ortgeschäftlich",    "ville",      "villedomicile", "ciudad",
                                 "localidad",    "ciudaddeldomicilio", "città",      "citta",         "cittàabitazione",
                                 "plaats",       "woonplaats",         "plaatsthuis"}},
    {CsvColumn::Kind::Field,
     4,
     {"stateorprovince",
      "state",
      "region",
      "province",
      "stateprovince",
      "homestate",
      "homeregion",
      "address1region",
      "businessstate",
      "workstate",
      "bundesland",
      "bundeslandprivat",
      "privatbundesland",
      "regionprivat",
      "kanton",
      "région",
      "étatprovince",
      "régiondomicile",
      "départementdomicile",
      "provincia",
      "estado",
      "región",
      "provinciaoestado",
      "estadooprovinciadeldomicilio",
      "regione",
      "provinciaabitazione",
      "provincie",
      "provinciethuis"}},
    {CsvColumn::Kind::Extended,
     0,
     {"addressline2", "street2", "homestreet2", "address1extendedaddress", "address2", "straße2", "straßeprivat2",
      "adresse2", "rue2", "calle2", "via2", "straat2"}},
    {CsvColumn::Kind::PostalCode,
     0,
     {"zip",
      "zipcode",
      "postalcode",
      "postcode",
      "homepostalcode",
      "homezip",
      "homezipcode",
      "address1postalcode",
      "businesspostalcode",
      "plz",
      "postleitzahl",
      "plzprivat",
      "privatplz",
      "postleitzahlprivat",
      "codepostal",
      "codepostaldomicile",
      "cp",
      "códigopostal",
      "codigopostal",
      "códigopostaldeldomicilio",
      "cap",
      "codicepostale",
      "capabitazione",
      "postcodethuis"}},
    {CsvColumn::Kind::Country,
     0,
     {"country", "countryregion", "homecountry", "homecountryregion", "address1country", "land", "landprivat",
      "privatland", "pays", "paysdomicile", "país", "pais", "paísoregióndeldomicilio", "paese", "paeseabitazione",
      "landthuis"}},
    {CsvColumn::Kind::DisplayName,
     0,
     {"displayname", "name", "fullname", "anzeigename", "nomcomplet", "nomaffiché", "nombrecompleto",
      "nomevisualizzato", "weergavenaam", "volledigenaam"}},
    {CsvColumn::Kind::Org,
     0,
     {"company", "organization", "organisation", "organizationname", "organization1name", "firma", "unternehmen",
      "société", "entreprise", "organisme", "empresa", "compañía", "organización", "società", "azienda", "bedrijf",
      "organisatie"}},
    {CsvColumn::Kind::Note,
     0,
     {"notes", "note", "comments", "notizen", "notiz", "anmerkungen", "remarques", "notas", "nota", "opmerkingen",
      "notities"}},
};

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
                column.rank = rank++;
                if (entry.kind == CsvColumn::Kind::Field)
                    column.field = entry.field;
                built.insert(QString::fromUtf8(known), column);
            }
        }
        return built;
    }();
    return columns;
}

bool containsAny(const QString &name, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), [&name](const QString &word) { return name.contains(word); });
}

const QStringList kCellWords{"mobil", "cell", "handy", "portable", "móvil", "movil", "cellulare"};
const QStringList kWorkWords{"business", "work",   "geschäft", "dienst", "travail", "bureau",
                             "trabajo",  "lavoro", "ufficio",  "werk",   "zakelijk"};
const QStringList kHomeWords{"home", "privat", "domicile", "casa", "personal", "abitazione", "thuis", "prive"};
const QStringList kPhoneWords{"phone", "tel",      "mobil", "fax",   "handy",
                              "cell",  "portable", "móvil", "movil", "cellulare"};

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
    if (name == u"id") {
        column.kind = CsvColumn::Kind::Id;
        column.isId = true;
        return column;
    }
    if (const auto known = namedColumns().constFind(name); known != namedColumns().constEnd())
        return *known;
    // Phones and mail addresses come in many columns: each one goes into the card.
    if (name.contains(u"mail")) {
        column.kind = CsvColumn::Kind::Email;
    } else if (containsAny(name, kPhoneWords)) {
        column.kind = CsvColumn::Kind::Phone;
    } else {
        return column;
    }
    column.type = phoneOrMailType(name);
    return column;
}

QString csvOtherPropertyName(const QString &header)
{
    QString name = QStringLiteral("X-");
    for (const QChar c : header) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            name.append(c.toUpper());
    }
    return name.size() == 2 ? QStringLiteral("X-COLUMN") : name;
}
