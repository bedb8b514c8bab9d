// Where the search writes its match count: a panel of lines printed one below the other.
// The main window's status panel is the real one; the search knows it only by this.
#pragma once

#include <QString>

class StatusLines {
public:
    virtual ~StatusLines() = default;

    // Erases every line; the next line prints at the top left.
    virtual void clear() = 0;
    // Prints one whole line below the last one, never wrapped.
    virtual void printLine(const QString &text) = 0;
};
