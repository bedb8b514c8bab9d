/*
 * Collects a document's lines in memory and draws them on a QPrinter when the document ends. The
 * first printLine checks for a printer and opens the document; each line is stored with an index
 * into the list of fonts used so far. endDoc takes both lists, resets the collecting state and
 * hands them to render, which measures the fonts, starts the job and places the lines down the
 * page. The font settings outlive a document, while its lines, fonts and pending keep count do
 * not.
 */
#include "printing/qt_printer.h"

#include "base/failure.h"
#include "printing/print_faces.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString kDocumentName = QStringLiteral("Address Book");

QString points(float size)
{
    return QString::number(static_cast<double>(size), 'g', 7);
}

// How the lines of one font sit on the page, in device pixels.
struct LineMetrics {
    QFont font;
    QFontMetricsF fm;
    qreal ascent = 0;
    qreal height = 0;   // ascent and descent: what must fit on the page
    qreal spacing = 0;  // from one line to the next
    qreal maxWidth = 0; // the widest glyph: a line shorter than the page by this measure fits
};

LineMetrics metricsOf(const PrintFont &font, QPaintDevice *device)
{
    // Measured against the device, because the pixels in a point size depend on its resolution: 12
    // points are 100 pixels at 600 dots per inch and 200 at 1200.
    const QFont qt = printerFont(font);
    const QFontMetricsF fm(qt, device);
    LineMetrics m{qt, fm};
    m.ascent = fm.ascent();
    m.height = fm.ascent() + fm.descent();
    m.spacing = fm.lineSpacing();
    m.maxWidth = fm.maxWidth();
    // Negated as a whole so that a NaN fails too. With no spacing, render would draw every line at
    // the same height.
    if (!(m.ascent > 0 && m.spacing > 0))
        throw Failure(QStringLiteral("Nothing was printed: the printer cannot take the font %1 at %2 points.")
                          .arg(quoted(font.name), points(font.size)));
    return m;
}

// The part of `text` that fits in `width`: whole characters only, so none is cut in half.
QString fitted(const QString &text, const LineMetrics &m, qreal width)
{
    if (static_cast<qreal>(text.size()) * m.maxWidth <= width)
        return text;
    const QFontMetricsF &fm = m.fm;
    if (fm.horizontalAdvance(text) <= width)
        return text;
    // The offset after each character, ascending: an "e" with a combining accent followed by "x"
    // gives 2 and 3. The finder returns -1 past the end, which stops the loop.
    std::vector<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        ends.push_back(at);
    // The longest prefix ending on a character boundary that still fits.
    std::size_t low = 0, high = ends.size();
    // low characters are known to fit, and more than high are known not to. mid rounds up so that
    // each pass narrows the range: with low 3 and high 4 it is 4, where rounding down would give 3
    // again and never finish.
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (fm.horizontalAdvance(text.left(ends[mid - 1])) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return low == 0 ? QString() : text.left(ends[low - 1]);
}

// From the top of line `first` to the bottom of the last of the `count` lines from it.
template <typename Lines>
qreal heightOf(const Lines &lines, std::size_t first, std::size_t count, const std::vector<LineMetrics> &metrics)
{
    // Needs a valid first and a count of at least 1, or there is no last line to measure. Spacing
    // counts between lines and plain height for the last: three lines of spacing 120 and height
    // 100 take 120 + 120 + 100 = 340.
    const std::size_t end = std::min(lines.size(), first + count);
    qreal height = 0;
    for (std::size_t i = first; i + 1 < end; ++i)
        height += metrics[lines[i].font].spacing;
    return height + metrics[lines[end - 1].font].height;
}

} // namespace

QString QtPrinter::systemPrinterName()
{
    // Without a default, the first name listed is taken, even when there are several.
    QString name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) {
        const QStringList names = QPrinterInfo::availablePrinterNames();
        if (!names.isEmpty())
            name = names.first();
    }
    return name;
}

std::unique_ptr<QtPrinter> QtPrinter::systemPrinter(PrinterLookup lookup, AcceptanceCheck accepting)
{
    return std::unique_ptr<QtPrinter>(new QtPrinter(std::move(lookup), std::move(accepting), std::nullopt));
}

std::unique_ptr<QtPrinter> QtPrinter::pdfFiles(const QString &folder)
{
    return std::unique_ptr<QtPrinter>(new QtPrinter({}, {}, folder));
}

QtPrinter::QtPrinter(PrinterLookup lookup, AcceptanceCheck accepting, std::optional<QString> pdfFolder)
    : lookup_(std::move(lookup))
    , accepting_(std::move(accepting))
    , pdfFolder_(std::move(pdfFolder))
{
}

void QtPrinter::setFontName(const QString &name)
{
    font_.name = name;
}

void QtPrinter::setFontItalic(bool italic)
{
    font_.italic = italic;
}

void QtPrinter::setFontSize(float points)
{
    // Checked before the assignment, so a refused size leaves the earlier one in force.
    if (!isUsableFontSize(points))
        throw Failure(QStringLiteral("The printer cannot take a font size of %1 points: it prints sizes from %2 to %3.")
                          .arg(::points(points), ::points(kSmallestFontSize), ::points(kLargestFontSize)));
    font_.size = points;
}

QString QtPrinter::printerForDocument() const
{
    if (pdfFolder_)
        return {};
    QString name = lookup_ ? lookup_() : QString();
    if (name.isEmpty())
        throw Failure(QStringLiteral("Nothing was printed: no printer is installed. Add a printer in the system's "
                                     "printer settings and try again."));
    // An empty answer does not equal false, so a system that cannot tell lets the document go on.
    if (accepting_ && accepting_(name) == false)
        throw Failure(QStringLiteral("Nothing was printed: the printer %1 is not accepting jobs. Check it in the "
                                     "system's printer settings and try again.")
                          .arg(quoted(name)));
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        throw Failure(QStringLiteral("Nothing was printed: the printer %1 was not found.").arg(quoted(name)));
    if (info.state() == QPrinter::Error)
        throw Failure(QStringLiteral("Nothing was printed: the printer %1 is stopped or reports an error. "
                                     "Check it in the system's printer settings and try again.")
                          .arg(quoted(name)));
    return name;
}

void QtPrinter::printLine(const QString &text)
{
    if (!documentOpen_) {
        // May throw, so it comes before the flag is set: a failed check leaves no document open.
        documentPrinter_ = printerForDocument();
        documentOpen_ = true;
        lines_.clear();
        fonts_.clear();
    }
    // Only the last font is compared, so a run of lines shares one entry, while changing from A to
    // B and back to A makes three.
    const bool fontChanged = fonts_.empty() || fonts_.back().name != font_.name || fonts_.back().italic != font_.italic
                             || fonts_.back().size != font_.size;
    if (fontChanged)
        fonts_.push_back(font_);
    lines_.push_back({text, fonts_.size() - 1, keepNext_});
    keepNext_ = 1;
}

void QtPrinter::keepTogether(std::size_t lineCount)
{
    // A count of 0 becomes 1, since heightOf needs a line to measure. A second call before the
    // next line replaces the first.
    keepNext_ = std::max<std::size_t>(lineCount, 1);
}

void QtPrinter::abortDoc()
{
    documentOpen_ = false;
    keepNext_ = 1;
    lines_.clear();
    fonts_.clear();
}

void QtPrinter::endDoc()
{
    if (!documentOpen_)
        return;
    // Moved out and reset before drawing, so that if render throws, the next printLine still
    // starts a new document.
    const std::vector<Line> lines = std::move(lines_);
    const std::vector<PrintFont> fonts = std::move(fonts_);
    abortDoc();
    render(lines, fonts);
}

void QtPrinter::render(const std::vector<Line> &lines, const std::vector<PrintFont> &fonts)
{
    QPrinter device(QPrinter::HighResolution);
    device.setDocName(kDocumentName);
    QString where;
    // The number counts finished documents, so one that fails leaves its file name to the next.
    if (pdfFolder_) {
        where = QDir(*pdfFolder_).filePath(QStringLiteral("document-%1.pdf").arg(documentsEnded_ + 1));
        device.setOutputFormat(QPrinter::PdfFormat);
        device.setOutputFileName(where);
    } else {
        device.setPrinterName(documentPrinter_);
        if (device.printerName() != documentPrinter_ || device.outputFormat() != QPrinter::NativeFormat)
            throw Failure(
                QStringLiteral("Nothing was printed: the printer %1 was not found.").arg(quoted(documentPrinter_)));
        where = documentPrinter_;
    }

    // Every font is measured before the job starts, so a font the printer cannot take sends nothing.
    std::vector<LineMetrics> metrics;
    metrics.reserve(fonts.size());
    for (const PrintFont &font : fonts)
        metrics.push_back(metricsOf(font, &device));

    QPainter painter;
    if (!painter.begin(&device))
        throw Failure(pdfFolder_ ? QStringLiteral("Nothing was printed: the document could not be written to %1.")
                                       .arg(quoted(QDir::toNativeSeparators(where)))
                                 : QStringLiteral("Nothing was printed: the printer %1 did not accept the document.")
                                       .arg(quoted(where)));
    const QRectF page(0, 0, device.width(), device.height());
    painter.setClipRect(page);
    qreal y = 0;
    // One past the last valid index, so the first line always sets its font.
    std::size_t current = fonts.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        const LineMetrics &m = metrics[line.font];
        if (line.font != current) {
            painter.setFont(m.font);
            current = line.font;
        }
        // Lines kept together that do not fit in what is left begin the next page; one that does
        // not fit so either breaks, then where the page ends.
        const qreal below = y + heightOf(lines, i, line.keptWith, metrics);
        // With a page of 1000, three kept lines needing 340 stay at y 600 (940) but move on from y
        // 700 (1040). At y 0 there is no break, as a new page would offer no more room.
        if (y > 0 && (y + m.height > page.height() || below > page.height())) {
            if (!device.newPage()) {
                painter.end();
                throw Failure(
                    QStringLiteral("The printer %1 stopped taking the document part way through.").arg(quoted(where)));
            }
            y = 0;
        }
        // drawText takes the baseline, hence the ascent. An empty line draws nothing but still
        // moves y on, which leaves the gap between entries.
        if (!line.text.isEmpty())
            painter.drawText(QPointF(0, y + m.ascent), fitted(line.text, m, page.width()));
        y += m.spacing;
    }
    if (!painter.end())
        throw Failure(QStringLiteral("The document could not be handed to the printer %1.").arg(quoted(where)));
    // Reached only once the painter has ended without error, so these values describe the last
    // document that succeeded.
    ++documentsEnded_;
    lastDocumentLineCount_ = lines.size();
    if (pdfFolder_)
        lastDocument_ = where;
}
