// How the counting pass of a search compares with a plain scan of the same field.
//
// For 100,000 and 1,000,000 entries, of which a keyword matches 1,000 by City: the time of a
// click on Search in the real main window (the status panel and the bound boxes real, the
// results question answered No at once, so the click is the counting pass), as a ratio against
// the baseline of the same run: one scan of City through the view in plain SQLite, each value
// upper-cased and compared in C++ as the search does. Each is the best of a few runs, as the
// machines are noisy.
#include "app/form1.h"
#include "base/message_box.h"
#include "bench/bench_book.h"
#include "records/entry_fields.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kMatches = 1000;
constexpr int kRuns = 3;
const QString kKeyword = QStringLiteral("springfield7");

// The baseline: every City through the view, upper-cased and compared with the keyword.
double plainScan(const QString &path, int &matches)
{
    const auto start = Clock::now();
    SqliteDb db = openRaw(path);
    Statement select(db.get(), R"(SELECT City FROM "Addresses Query")");
    const QString upperKeyword = kKeyword.toUpper();
    matches = 0;
    while (select.step()) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0));
        if (!text)
            continue;
        const QString city = QString::fromUtf8(text, sqlite3_column_bytes(select.get(), 0));
        if (city.toUpper() == upperKeyword)
            ++matches;
    }
    return secondsSince(start);
}

// Answers the results question No, so the click ends after the counting pass.
class AnswerNo final : public MessageBox {
public:
    Answer show(const QString &prompt, Buttons, const std::optional<QString> &) override
    {
        lastPrompt = prompt;
        return Answer::No;
    }
    QString lastPrompt;
};

// One click on Search; `matches` is the count the results question names.
double countingPass(Form1 &form, AnswerNo &messages, int &matches)
{
    const auto start = Clock::now();
    form.run([&form] { form.cmdSearch_Click(); });
    const double seconds = secondsSince(start);
    matches = messages.lastPrompt.section(u' ', 2, 2).toInt();
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    useOffscreenPlatform(dir.path());
    QApplication app(argc, argv);
    std::printf("%-10s %9s %9s %11s %8s\n", "entries", "scan s", "search s", "search/scan", "matches");
    for (int entries : {100'000, 1'000'000}) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("book%1.mdb").arg(entries));
        // Cities repeat so that each one, the keyword's among them, is held by kMatches entries.
        const int cities = entries / kMatches;
        makeGeneratedBook(path, entries, [cities](int i) { return QStringLiteral("Springfield%1").arg(i % cities); });

        AnswerNo messages;
        Form1 form(messages);
        form.setProgramEnder([] {});
        form.datAddressBook->setDatabaseName(path);
        form.showModeless();
        QCoreApplication::processEvents();
        form.cmdSearch->setEnabled(true);
        form.Combo1->setCurrentIndex(3); // City
        form.txtSearch->setText(kKeyword);

        double scan = 1e9;
        double search = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            int scanMatches = 0;
            int searchMatches = 0;
            scan = std::min(scan, plainScan(path, scanMatches));
            search = std::min(search, countingPass(form, messages, searchMatches));
            QCoreApplication::processEvents(); // the panel and the boxes catch up, as between clicks
            if (scanMatches != kMatches || searchMatches != kMatches) {
                std::fprintf(stderr, "matches: scan %d, search %d, expected %d\n", scanMatches, searchMatches,
                             kMatches);
                return 1;
            }
        }
        std::printf("%-10d %9.3f %9.3f %11.2f %8d\n", entries, scan, search, search / scan, kMatches);
    }
    return 0;
}
