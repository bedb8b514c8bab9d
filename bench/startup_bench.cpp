// How long the main window takes to come up with a big book, against a book of ten entries.
//
// For 10 and 1,000,000 entries, in the same run: the main window made, its book named, shown and
// its events processed until the first entry stands in the boxes, as at start-up. The figure is
// the median of a few runs (the machines are noisy); target: a million entries at most 0.1 s
// more than ten.
#include "app/main_window.h"
#include "bench/bench_book.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr double kTargetMoreSeconds = 0.1;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One start of the window on `path`; false when the first entry is not what the boxes show.
bool startOnce(const QString &path, double &seconds)
{
    AnswerNo messages;
    const auto start = Clock::now();
    MainWindow form(messages);
    form.setProgramEnder([] {});
    form.navigator->setDatabaseName(path);
    form.showModeless();
    QCoreApplication::processEvents();
    const bool shown = form.entryBoxes[0]->text() == QStringLiteral("First0");
    seconds = secondsSince(start);
    return shown;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    useOffscreenPlatform(dir.path());
    QApplication app(argc, argv);
    std::vector<double> medians;
    for (const int entries : {10, 1'000'000}) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("book%1.mdb").arg(entries));
        makeGeneratedBook(path, entries, [](int i) { return QStringLiteral("City%1").arg(i % 977); });
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            double seconds = 0;
            if (!startOnce(path, seconds)) {
                std::fprintf(stderr, "the first entry of %d was not shown\n", entries);
                return 1;
            }
            times.push_back(seconds);
        }
        medians.push_back(median(times));
        std::printf("%8d entries: start-up %.3f s\n", entries, medians.back());
    }
    const double more = medians[1] - medians[0];
    std::printf("a million entries take %.3f s more than ten: %s (target at most %.1f s more)\n", more,
                more <= kTargetMoreSeconds ? "met" : "NOT met", kTargetMoreSeconds);
    return 0;
}
