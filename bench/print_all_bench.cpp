// How Print All Entries compares with drawing the same lines straight from SQLite.
//
// Over 10,000 entries (60,000 lines) printed to a PDF file: the whole command (confirmation
// answered Yes, print font, walk through the record source, one document) as a ratio against
// the baseline of the same run: one plain scan of the five fields through the same view, each
// line drawn at once onto the same kind of QPrinter in the same font, a new page when one is
// full. Each is the best of a few runs, as the machines are noisy.
#include "bench/bench_book.h"
#include "printing/print_commands.h"
#include "printing/print_font_chooser.h"
#include "printing/qt_printer.h"
#include "records/entry_fields.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kEntries = 10'000;
constexpr int kRuns = 3;

const PrintFont kFont{QStringLiteral("DejaVu Sans"), false, 10.5f};

// The baseline: every line drawn as the scan yields it.
double drawnStraight(const QString &book, const QString &pdf, int &lines)
{
    const auto start = Clock::now();
    SqliteDb db = openRaw(book);
    Statement select(db.get(), R"(SELECT FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query")");
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(pdf);
    QFont font(kFont.name);
    font.setItalic(kFont.italic);
    font.setPointSizeF(static_cast<double>(kFont.size));
    QPainter painter(&device);
    painter.setFont(font);
    const QFontMetricsF fm(font, &device);
    const qreal pageHeight = device.height();
    qreal y = 0;
    auto line = [&](const QString &text) {
        if (y > 0 && y + fm.ascent() + fm.descent() > pageHeight) {
            device.newPage();
            y = 0;
        }
        if (!text.isEmpty())
            painter.drawText(QPointF(0, y + fm.ascent()), text);
        y += fm.lineSpacing();
        ++lines;
    };
    while (select.step()) {
        for (int column = 0; column < static_cast<int>(kFieldCount); ++column) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), column));
            line(text ? QString::fromUtf8(text, sqlite3_column_bytes(select.get(), column)) : QStringLiteral("Null"));
        }
        line(QString());
    }
    painter.end();
    return secondsSince(start);
}

class AlwaysYes final : public MessageBox {
public:
    Answer show(const QString &, Buttons, const std::optional<QString> &) override { return Answer::Yes; }
};

double printAllEntries(const QString &book, const QString &folder, std::size_t &lines)
{
    auto records = SqliteRecordset::open(book);
    auto printer = QtPrinter::pdfFiles(folder);
    PrintFontChooser fontChooser;
    fontChooser.fontName = kFont.name;
    fontChooser.fontItalic = kFont.italic;
    fontChooser.fontSize = kFont.size;
    AlwaysYes yes;
    const auto start = Clock::now();
    runPrintAllEntries(yes, fontChooser, *printer, *records);
    const double seconds = secondsSince(start);
    lines = printer->lastDocumentLineCount();
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    useOffscreenPlatform(dir.path());
    QApplication app(argc, argv);
    const QString book = QDir(dir.path()).filePath(QStringLiteral("Addresses.mdb"));
    makeGeneratedBook(book, kEntries, [](int i) { return QStringLiteral("City%1").arg(i % 977); });

    double straight = 1e9;
    double command = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        int straightLines = 0;
        std::size_t commandLines = 0;
        straight = std::min(straight, drawnStraight(book, QDir(dir.path()).filePath("straight.pdf"), straightLines));
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("run%1").arg(run));
        QDir().mkpath(folder);
        command = std::min(command, printAllEntries(book, folder, commandLines));
        if (straightLines != kEntries * 6 || commandLines != static_cast<std::size_t>(kEntries) * 6) {
            std::fprintf(stderr, "the two printed other line counts: %d and %zu\n", straightLines, commandLines);
            return 1;
        }
    }
    std::printf("%-8s %-8s %12s %14s %8s\n", "entries", "lines", "straight s", "Print All s", "ratio");
    std::printf("%-8d %-8d %12.3f %14.3f %8.2f\n", kEntries, kEntries * 6, straight, command, command / straight);
    return 0;
}
