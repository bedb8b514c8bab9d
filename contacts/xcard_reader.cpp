/*
 * Turns the bytes of an XML contacts file into cards in one forward pass over a pull parser. The
 * bytes are first brought to valid UTF-8, which both the XML parser and the line counter then use,
 * so that a parser position can be named as a line of the text. read() walks the cards and
 * descends through card() and property() to parameters() and text(), each consuming the element it
 * was called on. Failures travel up as InputError to read(), which alone decides between ending
 * the import and listing the card as skipped.
 */
#include "contacts/xcard_reader.h"

#include "contacts/input_error.h"
#include "contacts/jcard_xcard_value.h"

#include <QXmlStreamReader>

#include <map>

namespace {

const QLatin1String kNamespace("urn:ietf:params:xml:ns:vcard-4.0");

// The components of the structured properties, in their order in the vCard value.
const std::map<QString, QStringList> &componentNames()
{
    // The keys are upper case because property() looks them up after toUpper(); the component
    // names are compared as the file writes them, so their letter case counts.
    static const std::map<QString, QStringList> names{
        {QStringLiteral("N"), {"surname", "given", "additional", "prefix", "suffix"}},
        {QStringLiteral("ADR"), {"pobox", "ext", "street", "locality", "region", "code", "country"}},
        {QStringLiteral("GENDER"), {"sex", "identity"}},
        {QStringLiteral("CLIENTPIDMAP"), {"sourceid", "uri"}},
    };
    return names;
}

bool isValueType(QStringView name)
{
    static const QStringList types{"text",      "uri",     "date",    "time",  "date-time",  "date-and-or-time",
                                   "timestamp", "boolean", "integer", "float", "utc-offset", "language-tag",
                                   "unknown"};
    return types.contains(name.toString());
}

// The bytes as the XML reader would have them from their text: the bytes themselves when
// decoding changes nothing (valid UTF-8, no byte order mark), so that no copy of the file is made;
// otherwise the text, bad sequences replaced, encoded again.
QByteArray utf8OfText(const QByteArray &bytes)
{
    if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF"))
        return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

// Where the XML reader is, as a line: what ends in a line feed, as for the other readers (the XML
// reader counts a lone carriage return too). It walks on from where it was last asked, so that
// asking once per card costs one walk of the file.
class LineCounter {
public:
    explicit LineCounter(const QByteArray &utf8)
        : utf8_(utf8)
    {
    }

    // The line of the character (in UTF-16 units) at `offset`.
    qsizetype lineAt(qsizetype offset)
    {
        // The walk only goes forward, so an earlier offset starts again from the first byte.
        if (offset < units_)
            units_ = byte_ = breaks_ = 0;
        while (units_ < offset && byte_ < utf8_.size()) {
            const auto lead = static_cast<unsigned char>(utf8_[byte_]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            breaks_ += lead == '\n' ? 1 : 0;
            units_ += length == 4 ? 2 : 1;
            byte_ += length;
        }
        return breaks_ + 1;
    }

private:
    const QByteArray &utf8_;
    qsizetype units_ = 0;
    qsizetype byte_ = 0;
    qsizetype breaks_ = 0;
};

// A descent with one rule between its methods: each is entered with the parser on a start tag and,
// unless it throws, leaves it on the matching end tag or at the end of the input. nextElementIn()
// depends on this, since it knows the parent's end by name only. An object reads once, as read()
// moves the result out.
class XcardReader {
public:
    // The reader takes the bytes as UTF-8 whatever the XML declaration names, as it takes a text.
    XcardReader(const QByteArray &bytes, const ReadOptions &options)
        : utf8_(utf8OfText(bytes))
        , lines_(utf8_)
        , options_(options)
    {
        xml_.addData(QString()); // fixes the encoding as UTF-8
        xml_.addData(utf8_);
    }

    ContactsRead read()
    {
        if (!nextElement() || xml_.name() != u"vcards" || xml_.namespaceUri() != kNamespace)
            fail(QStringLiteral("this is not an xCard file: it does not begin with <vcards> of the vCard 4.0 "
                                "namespace"));
        while (nextElementIn(u"vcards")) {
            if (!isOurs()) {
                leftOut();
                continue;
            }
            // Taken before card() moves the parser on, so that the report names where the card
            // starts rather than where it failed.
            const qsizetype line = lineNow();
            try {
                if (xml_.name() != u"vcard")
                    fail(QStringLiteral("<%1> stands where a <vcard> belongs").arg(xml_.name()));
                Card read = card();
                // Checked before the card is added, so that one breaking the rules never reaches
                // the result.
                requireVcardRules(read, line);
                read_.addCard(std::move(read), line);
            } catch (const InputError &error) {
                // After an XML error the parser cannot go on to the next card, so the exception
                // leaves even with skipBad.
                if (!options_.skipBad || xml_.hasError())
                    throw;
                read_.report.skipped.push_back({line, error.reason()});
                skipToEndOf(u"vcard");
            }
        }
        // Broken XML makes the loops end as if their parent had closed. A card cut short that way
        // may have been added by now; throwing here discards it with the rest.
        if (xml_.hasError())
            fail(QStringLiteral("this is not an xCard file: the XML is broken (%1)").arg(xml_.errorString()));
        if (leftOut_ > 0)
            read_.report.leftOut.append(
                QStringLiteral("%1 elements of other namespaces than xCard's, which no vCard holds").arg(leftOut_));
        return std::move(read_);
    }

private:
    qsizetype lineNow() { return lines_.lineAt(xml_.characterOffset()); }

    [[noreturn]] void fail(const QString &reason) { throw InputError(lineNow(), reason); }

    bool isOurs() const { return xml_.namespaceUri() == kNamespace; }

    void leftOut()
    {
        // Counts the outermost foreign element once, whatever it holds, since its content is
        // skipped with it.
        ++leftOut_;
        xml_.skipCurrentElement();
    }

    bool nextElement()
    {
        while (!xml_.atEnd()) {
            if (xml_.readNext() == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }

    // The next child element of the element `parent` now open; false at its end.
    bool nextElementIn(QStringView parent)
    {
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement && xml_.name() == parent)
                return false;
            // Indentation between elements passes, as do comments and processing instructions;
            // other text is refused rather than lost silently.
            if (token == QXmlStreamReader::Characters && !xml_.isWhitespace())
                fail(QStringLiteral("text stands inside <%1>, where only elements belong").arg(parent));
        }
        return false;
    }

    void skipToEndOf(QStringView name)
    {
        // Tests before it reads: when the card was refused only after its end tag was reached, the
        // parser stays put and the next card is not skipped.
        while (!xml_.atEnd() && !(xml_.tokenType() == QXmlStreamReader::EndElement && xml_.name() == name))
            xml_.readNext();
    }

    QString text()
    {
        QString value = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            fail(QStringLiteral("a value holds an element (%1)").arg(xml_.errorString()));
        return value;
    }

    Card card()
    {
        Card card;
        while (nextElementIn(u"vcard")) {
            if (!isOurs()) {
                leftOut();
                continue;
            }
            if (xml_.name() == u"group") {
                // A group without a name gives an empty string, and its properties are then read
                // as ungrouped.
                const QString group = xml_.attributes().value(QStringLiteral("name")).toString();
                while (nextElementIn(u"group")) {
                    if (!isOurs()) {
                        leftOut();
                        continue;
                    }
                    card.properties.push_back(property(group));
                }
                continue;
            }
            CardProperty added = property({});
            // VERSION is dropped only after property() has read it, so a malformed one still fails
            // the card.
            if (!added.is(u"VERSION"))
                card.properties.push_back(std::move(added));
        }
        return card;
    }

    void parameters(CardProperty &property)
    {
        while (nextElementIn(u"parameters")) {
            CardParam param{xml_.name().toString().toUpper(), {}};
            if (!isCardName(param.name))
                fail(QStringLiteral("the parameter <%1> has a name no vCard can hold").arg(xml_.name()));
            // A copy, because the view name() returns does not outlast the next read, while
            // nextElementIn() needs the name until the end tag.
            const QString paramName = xml_.name().toString();
            while (nextElementIn(paramName))
                param.values.append(caretEncoded(text()));
            property.params.push_back(std::move(param));
        }
    }

    CardProperty property(const QString &group)
    {
        CardProperty property;
        property.group = group;
        const QString element = xml_.name().toString();
        property.name = element.toUpper();
        if (!isCardName(property.name) || (!group.isEmpty() && !isCardName(group)))
            fail(QStringLiteral("the property <%1> has a name no vCard can hold").arg(element));
        const auto structure = componentNames().find(property.name);
        std::map<QString, QStringList> components;
        QStringList values;
        QString type;
        while (nextElementIn(element)) {
            const QString child = xml_.name().toString();
            if (!isOurs()) {
                leftOut();
            } else if (child == u"parameters") {
                parameters(property);
            } else if (structure != componentNames().end() && structure->second.contains(child)) {
                // Components are tried before value types because CLIENTPIDMAP's <uri> is both. A
                // repeated component, such as two <given>, gathers its items in one list.
                components[child].append(text());
                type = QStringLiteral("text");
            } else if (isValueType(child)) {
                // Several values of one type are a list, so two <text> pass, but <text> followed
                // by <uri> fails: the property has room for one type only.
                if (!type.isEmpty() && type != child)
                    fail(QStringLiteral("<%1> holds values of two types").arg(element));
                type = child;
                values.append(text());
            } else {
                fail(QStringLiteral("<%1> is no value of <%2>").arg(child, element));
            }
        }
        addValueType(property, type);
        if (structure != componentNames().end() && values.isEmpty()) {
            QStringList parts;
            // Follows the table, not the file: <given> before <surname> still puts the surname
            // first. Absent components keep their place, so N always joins five parts with four
            // semicolons.
            for (const QString &name : structure->second)
                parts.append(cardValueOfItems(components[name], QStringLiteral("text")));
            property.value = parts.join(u';');
        } else if (property.is(u"ORG")) {
            QStringList parts; // each <text> of ORG is a component
            for (const QString &value : values)
                parts.append(cardValueOfItems({value}, type));
            property.value = parts.join(u';');
        } else {
            property.value = cardValueOfItems(values, type);
        }
        return property;
    }

    // Declared before lines_, which keeps a reference to it and is initialised after it.
    QByteArray utf8_;
    LineCounter lines_;
    QXmlStreamReader xml_;
    const ReadOptions &options_;
    ContactsRead read_;
    int leftOut_ = 0;
};

} // namespace

ContactsRead readXcardFile(const QByteArray &bytes, const ReadOptions &options)
{
    return XcardReader(bytes, options).read();
}
