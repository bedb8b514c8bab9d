#include "contacts/jcard_reader.h"

#include "contacts/input_error.h"
#include "contacts/jcard_xcard_value.h"

#include "contacts/json_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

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

// Reads the file a card at a time and each card a property at a time, so that what is held is
// the cards built so far and one property, never a tree of the whole file. A card is taken as a
// whole read of the JSON would take it: the first fault the JSON has anywhere is reported before
// any fault of a card, and a card that is not ["vcard", [properties]] is reported as that before
// any fault of its properties.
class JcardStream {
public:
    JcardStream(const QByteArray &bytes, const ReadOptions &options)
        : bytes_(bytes)
        , tokens_(bytes)
        , options_(options)
    {
    }

    ContactsRead read()
    {
        try {
            readTop();
            if (tokens_.next() != Kind::End)
                throw JsonSyntaxError{tokens_.offset(), QStringLiteral("more follows the end of the JSON")};
        } catch (const JsonSyntaxError &error) {
            throw InputError(lineAt(bytes_, error.offset),
                             QStringLiteral("this is not a jCard file: the JSON is broken (%1)").arg(error.reason));
        }
        if (failure_)
            throw *failure_;
        return std::move(read_);
    }

private:
    using Kind = JsonTokens::Kind;

    void readTop()
    {
        const Kind top = tokens_.next();
        Kind first = top == Kind::BeginArray ? tokens_.next() : top;
        if (top != Kind::BeginArray || first == Kind::EndArray) {
            if (top != Kind::BeginArray)
                skipJsonValue(tokens_, top);
            failure_ = InputError(1, QStringLiteral("this is not a jCard file: it holds no [\"vcard\", ...] array"));
            return;
        }
        if (first == Kind::String) { // a single card: the top array is the card
            takeCard([&] { cardInside(1, first); });
            return;
        }
        qsizetype number = 1;
        for (; first != Kind::EndArray; first = tokens_.next(), ++number) {
            if (failure_) {
                skipJsonValue(tokens_, first);
                continue;
            }
            takeCard([&] {
                if (first != Kind::BeginArray) {
                    skipJsonValue(tokens_, first);
                    badShape(number, kNotACard);
                }
                cardInside(number, tokens_.next());
            });
        }
    }

    // Runs `readCard`, which reads one card whole and adds it; a card that fails is listed under
    // --skip-bad and otherwise kept as the failure, the rest of the JSON only checked.
    template <typename ReadCard>
    void takeCard(ReadCard readCard)
    {
        try {
            readCard();
        } catch (const InputError &failure) {
            if (!options_.skipBad)
                failure_ = failure;
            else
                read_.report.skipped.push_back({failure.line(), failure.reason()});
        }
    }

    // The rest of an array whose elements are not wanted, its end included.
    void skipRestOfArray()
    {
        for (Kind kind = tokens_.next(); kind != Kind::EndArray; kind = tokens_.next())
            skipJsonValue(tokens_, kind);
    }

    // The card whose array is open and whose first element begins with `first`.
    void cardInside(qsizetype number, Kind first)
    {
        if (first == Kind::EndArray)
            badShape(number, kNotACard);
        const bool named = first == Kind::String && tokens_.text().compare(u"vcard", Qt::CaseInsensitive) == 0;
        skipJsonValue(tokens_, first);
        const Kind list = named ? tokens_.next() : Kind::End;
        if (list != Kind::BeginArray) {
            if (list != Kind::EndArray) {
                if (named)
                    skipJsonValue(tokens_, list);
                skipRestOfArray();
            }
            badShape(number, kNotACard);
        }
        const JsonTokens atProperties = tokens_;
        std::optional<InputError> propertyFailure;
        Card card = properties(tokens_, number, propertyFailure);
        if (const Kind third = tokens_.next(); third != Kind::EndArray) { // more than two elements
            skipJsonValue(tokens_, third);
            skipRestOfArray();
            badShape(number, kNotACard);
        }
        if (propertyFailure)
            throw *propertyFailure;
        // The check reads the card's text back as the vCard reader does, which takes as much
        // again as the card: the card is let go meanwhile and read from the JSON once more.
        QByteArray text;
        card.appendTo(text);
        card = {};
        requireVcardRules(text, 1);
        text = {};
        JsonTokens again = atProperties;
        card = properties(again, number, propertyFailure);
        read_.addCard(std::move(card), 1);
    }

    // The properties of a card, from the one after the list's "[" to its "]"; after the first
    // property that fails, kept in `failure`, the rest are only checked as JSON.
    Card properties(JsonTokens &tokens, qsizetype number, std::optional<InputError> &failure) const
    {
        Card card;
        for (Kind kind = tokens.next(); kind != Kind::EndArray; kind = tokens.next()) {
            const qsizetype begin = tokens.offset();
            skipJsonValue(tokens, kind);
            if (failure)
                continue;
            try {
                addProperty(card, propertyOf(propertyJson(kind, begin, tokens.offset() + 1), number), number);
            } catch (const InputError &error) {
                failure = error;
            }
        }
        return card;
    }

    // The property whose JSON the tokens have passed over, from `begin` to `end`: an array is
    // read by QJsonDocument, in place (the tokens took it, so it takes it too); anything else is
    // no property, whatever it holds.
    QJsonValue propertyJson(Kind first, qsizetype begin, qsizetype end) const
    {
        if (first != Kind::BeginArray)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromRawData(bytes_.constData() + begin, end - begin)).array();
    }

    static void addProperty(Card &card, CardProperty property, qsizetype number)
    {
        if (property.is(u"VERSION")) {
            if (property.value != u"4.0")
                badShape(number, QStringLiteral("its version is \"%1\", not 4.0").arg(property.value));
            return;
        }
        card.properties.push_back(std::move(property));
    }

    inline static const QString kNotACard = QStringLiteral("it is not [\"vcard\", [properties]]");

    const QByteArray &bytes_;
    JsonTokens tokens_;
    const ReadOptions &options_;
    ContactsRead read_;
    std::optional<InputError> failure_; // the first card that failed, without --skip-bad
};

} // namespace

ContactsRead readJcardFile(const QByteArray &bytes, const ReadOptions &options)
{
    return JcardStream(bytes, options).read();
}
