/*
 * Runs poppler's command-line tools on a PDF and turns their output into lists that tests can
 * compare. Every query goes through one helper that returns the tool's standard output or throws,
 * so a missing tool or a damaged PDF does not pass for an empty result.
 */
#include "tests/support/pdf_text.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <stdexcept>

namespace {

QString runTool(const char *tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
    if (program.isEmpty())
        throw std::runtime_error(std::string(tool) + " is not installed (poppler-utils)");
    QProcess process;
    process.start(program, arguments);
    // A program that did not start, ran past 60 seconds, crashed or returned non-zero ends here,
    // with its error output in the message.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(std::string(tool) + " failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QList<QStringList> pdfPages(const QString &pdf)
{
    const QString text = runTool("pdftotext", {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                               QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QStringList pages = text.split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed.
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    QList<QStringList> result;
    for (const QString &page : pages) {
        // Normalising comes before trimming because NFKC also turns no-break spaces into plain
        // ones, which the loop below can then cut. A line of spaces only becomes empty and can be
        // dropped at the page's end.
        QStringList lines = page.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n'));
        for (QString &line : lines) {
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
        }
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        result.append(lines);
    }
    return result;
}

QStringList pdfLines(const QString &pdf)
{
    QStringList all;
    for (const QStringList &page : pdfPages(pdf))
        all += page;
    return all;
}

QList<double> pdfLineStarts(const QString &pdf)
{
    const QString layout = runTool("pdftotext", {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    // Matches the opening of each line element: xMin="72.000000" gives 72.0.
    static const QRegularExpression line(QStringLiteral("<line xMin=\"([0-9.]+)\""));
    QList<double> starts;
    for (auto match = line.globalMatch(layout); match.hasNext();)
        starts << match.next().captured(1).toDouble();
    return starts;
}

QStringList pdfFonts(const QString &pdf)
{
    const QStringList lines = runTool("pdffonts", {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList fonts;
    // Two heading lines, then one font a line, its name first (after a subset tag like ABCDEF+).
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QString name = lines[i].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        // ABCDEF+DejaVuSerif becomes DejaVuSerif; a name without exactly six capitals and a plus
        // stays as it is.
        name.remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
        fonts << name;
    }
    return fonts;
}
