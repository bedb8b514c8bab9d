#include "contacts/vcard_plain_card.h"

namespace {

// True when `raw` is the text cardOfEntry writes for its own unescaping: every comma,
// semicolon and backslash escaped, line breaks as "\n", no other escape and no control character.
bool isCanonical(QByteArrayView raw)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == ',' || c == ';' || (u < 0x20 && c != '\t') || u == 0x7F)
            return false;
        if (c == '\\') {
            if (i + 1 == raw.size())
                return false;
            const char next = raw[++i];
            if (next != '\\' && next != ',' && next != ';' && next != 'n')
                return false;
        }
    }
    return true;
}

// The components of a canonical structured value, or nothing when `raw` has not `count` of
// them or one is not canonical.
std::optional<QList<QByteArrayView>> canonicalParts(QByteArrayView raw, qsizetype count)
{
    QList<QByteArrayView> parts = valueComponents(raw);
    if (parts.size() != count)
        return std::nullopt;
    for (const QByteArrayView part : parts) {
        if (!isCanonical(part))
            return std::nullopt;
    }
    return parts;
}

bool isPlainLine(const VcardContentLine &line, const char *name)
{
    return line.name == name && line.group.isEmpty() && line.params.empty();
}

} // namespace

std::optional<PlainCard> plainCardOf(const std::vector<VcardContentLine> &content, VcardVersion version,
                                     const DefaultCharset &fallback)
{
    if (version == VcardVersion::V21 || fallback.always)
        return std::nullopt;
    // VERSION, FN, N and ADR, in cardOfEntry's order; VERSION may stand anywhere.
    const VcardContentLine *lines[3] = {nullptr, nullptr, nullptr};
    std::size_t next = 0;
    const char *const names[3] = {"FN", "N", "ADR"};
    for (const VcardContentLine &line : content) {
        if (line.name == "VERSION" && line.group.isEmpty() && line.params.empty())
            continue;
        while (next < 3 && !isPlainLine(line, names[next]))
            ++next;
        if (next == 3)
            return std::nullopt;
        lines[next++] = &line;
    }
    if (!lines[0] || !lines[1])
        return std::nullopt;
    const QByteArray fn = decodedValue(*lines[0], &fallback);
    const QByteArray n = decodedValue(*lines[1], &fallback);
    const std::optional<QList<QByteArrayView>> name = canonicalParts(n, 5);
    if (!name || !(*name)[2].isEmpty() || !(*name)[3].isEmpty() || !(*name)[4].isEmpty() || !isCanonical(fn))
        return std::nullopt;
    const QByteArrayView family = (*name)[0];
    const QByteArrayView given = (*name)[1];
    if (given.isEmpty() && family.isEmpty())
        return std::nullopt;
    // FN is the given and family name with a space between (or the one of them there is).
    const qsizetype gap = given.isEmpty() || family.isEmpty() ? 0 : 1;
    if (fn.size() != given.size() + gap + family.size() || !fn.startsWith(given) || !fn.endsWith(family)
        || (gap == 1 && fn[given.size()] != ' '))
        return std::nullopt;
    PlainCard plain;
    plain.named = true;
    plain.values = {unescapedText(given, version), unescapedText(family, version), QString(), QString(), QString()};
    if (lines[2]) {
        const QByteArray adr = decodedValue(*lines[2], &fallback);
        const std::optional<QList<QByteArrayView>> parts = canonicalParts(adr, 7);
        if (!parts || !(*parts)[0].isEmpty() || !(*parts)[1].isEmpty() || !(*parts)[5].isEmpty()
            || !(*parts)[6].isEmpty())
            return std::nullopt;
        if ((*parts)[2].isEmpty() && (*parts)[3].isEmpty() && (*parts)[4].isEmpty())
            return std::nullopt;
        for (std::size_t f = 2; f < kFieldCount; ++f)
            plain.values[f] = unescapedText((*parts)[static_cast<qsizetype>(f)], version);
        plain.address = true;
    }
    return plain;
}
