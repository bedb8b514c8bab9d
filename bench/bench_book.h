// What every benchmark needs: a clock, a raw SQLite handle for the baselines, a generated book
// of the size it measures, and an offscreen platform for those that drive Qt windows or printers.
#pragma once

#include "base/message_box.h"
#include "records/sqlite/sqlite_handle.h"

#include <QString>

#include <chrono>
#include <functional>

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// A plain handle, without the record source's settings, for the baseline scans.
SqliteDb openRaw(const QString &path);

// A new book with `entries` generated entries; `cityOf(i)` is the City of entry i, so each
// benchmark chooses how often a City repeats.
void makeGeneratedBook(const QString &path, int entries, const std::function<QString(int)> &cityOf);

// Before the QApplication: the offscreen platform unless one is chosen, and a runtime folder.
void useOffscreenPlatform(const QString &runtimeDir);

// Answers every question No, so a click on Search ends after the counting pass; keeps the last
// prompt, whose text names the count.
class AnswerNo final : public MessageBox {
public:
    Answer show(const QString &prompt, Buttons, const std::optional<QString> &) override
    {
        lastPrompt = prompt;
        return Answer::No;
    }
    QString lastPrompt;
};
