#include "contacts/jcard_reader.h"

#include "contacts/input_error.h"
#include "contacts/jcard_xcard_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

qsizetype lineAt(const QByteArray &bytes, qsizetype offset)
{
    return bytes.left(offset).count('\n') + 1;
}

QString scalarText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == static_cast<double>(static_cast<qint64>(number)) ? QString::number(static_cast<qint64>(number))
                                                                          : QString::number(number, 'g', 17);
    }
    return {};
}

[[noreturn]] void badShape(qsizetype card, const QString &what)
{
    throw InputError(1, QStringLiteral("card %1 of the jCard file is not a jCard: %2").arg(card).arg(what));
}

CardProperty propertyOf(const QJsonValue &json, qsizetype cardNumber)
{
    const QJsonArray parts = json.toArray();
    if (!json.isArray() || parts.size() < 4 || !parts[0].isString() || !parts[1].isObject() || !parts[2].isString())
        badShape(cardNumber, QStringLiteral("a property is not [name, {parameters}, type, value]"));
    CardProperty property;
    property.name = parts[0].toString().toUpper();
    if (!isCardName(property.name))
        badShape(cardNumber, QStringLiteral("a property name is not letters, digits and \"-\""));
    const QJsonObject params = parts[1].toObject();
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it.key().compare(u"group", Qt::CaseInsensitive) == 0) {
            property.group = scalarText(it.value());
            if (!property.group.isEmpty() && !isCardName(property.group))
                badShape(cardNumber, QStringLiteral("a group is not letters, digits and \"-\""));
            continue;
        }
        CardParam param{it.key().toUpper(), {}};
        if (!isCardName(param.name))
            badShape(cardNumber, QStringLiteral("a parameter name is not letters, digits and \"-\""));
        if (it.value().isArray()) {
            for (const QJsonValue value : it.value().toArray())
                param.values.append(caretEncoded(scalarText(value)));
        } else {
            param.values.append(caretEncoded(scalarText(it.value())));
        }
        property.params.push_back(std::move(param));
    }
    const QString type = parts[2].toString();
    addValueType(property, type);
    if (parts.size() == 4 && parts[3].isArray()) {
        QStringList components;
        for (const QJsonValue component : parts[3].toArray()) {
            QStringList items;
            if (component.isArray()) {
                for (const QJsonValue item : component.toArray())
                    items.append(scalarText(item));
            } else {
                items.append(scalarText(component));
            }
            components.append(cardValueOfItems(items, type));
        }
        property.value = components.join(u';');
        return property;
    }
    QStringList items;
    for (qsizetype i = 3; i < parts.size(); ++i)
        items.append(scalarText(parts[i]));
    property.value = cardValueOfItems(items, type);
    return property;
}

Card cardOf(const QJsonValue &json, qsizetype number)
{
    const QJsonArray vcard = json.toArray();
    if (!json.isArray() || vcard.size() != 2 || vcard[0].toString().compare(u"vcard", Qt::CaseInsensitive) != 0
        || !vcard[1].isArray())
        badShape(number, QStringLiteral("it is not [\"vcard\", [properties]]"));
    Card card;
    for (const QJsonValue entry : vcard[1].toArray()) {
        CardProperty property = propertyOf(entry, number);
        if (property.is(u"VERSION")) {
            if (property.value != u"4.0")
                badShape(number, QStringLiteral("its version is \"%1\", not 4.0").arg(property.value));
            continue;
        }
        card.properties.push_back(std::move(property));
    }
    return card;
}

} // namespace

ContactsRead readJcardFile(const QByteArray &bytes, const ReadOptions &options)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw InputError(lineAt(bytes, error.offset),
                         QStringLiteral("this is not a jCard file: the JSON is broken (%1)").arg(error.errorString()));
    const QJsonArray top = document.array();
    if (!document.isArray() || top.isEmpty())
        throw InputError(1, QStringLiteral("this is not a jCard file: it holds no [\"vcard\", ...] array"));
    QJsonArray cards;
    if (top[0].isString())
        cards.append(top); // a single card
    else
        cards = top;
    ContactsRead read;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        try {
            Card card = cardOf(cards[i], i + 1);
            requireVcardRules(card, 1);
            read.addCard(std::move(card), 1);
        } catch (const InputError &failure) {
            if (!options.skipBad)
                throw;
            read.report.skipped.push_back({failure.line(), failure.reason()});
        }
    }
    return read;
}
