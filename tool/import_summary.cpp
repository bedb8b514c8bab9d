/*
 * Turns the counts and lists gathered while reading a file into lines for the user. The sources of
 * names and addresses are joined into one line and the kept properties into another, and both
 * lines appear even when there is nothing to count. What was left out, mended or skipped follows
 * with a line for each, and the character set comes last. The function only reads its arguments
 * and returns the lines for the caller to print.
 */
#include "tool/import_summary.h"

QStringList importSummary(const ContactsRead &read, const QString &file)
{
    const ReadReport &report = read.report;
    QStringList lines;
    QStringList from;
    if (report.namesFromN + report.namesFromFn + report.namesFromOrg > 0)
        from.append(QStringLiteral("names from N %1, FN %2, ORG %3")
                        .arg(report.namesFromN)
                        .arg(report.namesFromFn)
                        .arg(report.namesFromOrg));
    if (report.namesFromColumns > 0)
        from.append(QStringLiteral("names from the name columns %1").arg(report.namesFromColumns));
    if (report.addressesFromAdr > 0)
        from.append(QStringLiteral("addresses from ADR %1").arg(report.addressesFromAdr));
    if (report.addressesFromColumns > 0)
        from.append(QStringLiteral("addresses from the address columns %1").arg(report.addressesFromColumns));
    // Names are counted by source, so the entries without one are what remains of the total: 10
    // entries with 4 names from N, 3 from FN, 1 from ORG and none from columns leave 2.
    const int nameless = static_cast<int>(read.entries.size()) - report.namesFromN - report.namesFromFn
                         - report.namesFromOrg - report.namesFromColumns;
    if (nameless > 0)
        from.append(QStringLiteral("%1 without any name").arg(nameless));
    lines.append(QStringLiteral("%1: the five fields: %2")
                     .arg(file, from.isEmpty() ? QStringLiteral("nothing") : from.join(QStringLiteral("; "))));
    QStringList kept;
    for (const auto &[name, count] : report.kept)
        kept.append(QStringLiteral("%1 %2").arg(count).arg(name));
    lines.append(QStringLiteral("%1: kept in the cards: %2")
                     .arg(file, kept.isEmpty() ? QStringLiteral("nothing beyond the five fields")
                                               : kept.join(QStringLiteral(", "))));
    for (const QString &what : report.leftOut)
        lines.append(QStringLiteral("%1: left out: %2").arg(file, what));
    for (const SkippedRecord &mended : report.mended)
        lines.append(QStringLiteral("%1:%2: kept with U+FFFD for the bytes no character could be read from: %3")
                         .arg(file)
                         .arg(mended.line)
                         .arg(mended.reason));
    for (const SkippedRecord &skipped : report.skipped)
        lines.append(QStringLiteral("%1:%2: skipped: %3").arg(file).arg(skipped.line).arg(skipped.reason));
    const InputCharset &charset = report.charset;
    // A detected character set is said to be told from the bytes, one that was not detected is
    // only named, and an empty name gives no line at all.
    if (charset.detected) {
        QString line = QStringLiteral("%1: character set %2, told from the bytes").arg(file, charset.name);
        if (report.valuesInCodePage > 0)
            line += QStringLiteral(" (%1 values without CHARSET read in it)").arg(report.valuesInCodePage);
        if (charset.guessed)
            line += QStringLiteral("; a guess, as too few bytes outside ASCII tell it: if letters look wrong, name "
                                   "the file's with --charset");
        lines.append(line);
    } else if (!charset.name.isEmpty()) {
        lines.append(QStringLiteral("%1: character set %2").arg(file, charset.name));
    }
    return lines;
}
