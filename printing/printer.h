// The system printer as the print commands use it: a current font (name, italic, size), lines
// printed one below the other, and endDoc, which hands the document over. The first line since
// the last endDoc begins a new document. Every failure throws Failure with a plain message.
#pragma once

#include <QString>

#include <cstddef>

class Printer {
public:
    virtual ~Printer() = default;

    // The font of the lines printed from now on. A face the system lacks is replaced by a similar
    // one when the lines are drawn, as the toolkit does; that is no failure.
    virtual void setFontName(const QString &name) = 0;
    virtual void setFontItalic(bool italic) = 0;
    virtual void setFontSize(float points) = 0;
    virtual QString fontName() const = 0;
    virtual bool fontItalic() const = 0;
    virtual float fontSize() const = 0;

    // Writes one line at the print position and moves to the start of the next line; a full page
    // goes on to a new one. The first line since the last endDoc begins a document.
    virtual void printLine(const QString &text) = 0;
    // The next `lineCount` lines stay on one page: when they do not fit in what is left of the
    // page they begin the next one. Only lines that are more than a whole page break.
    virtual void keepTogether(std::size_t lineCount) = 0;
    // Ends the document and hands it over for printing. Without a begun document it does nothing.
    virtual void endDoc() = 0;
    // Throws away a document that was begun but not ended, so nothing half-printed is left pending.
    virtual void abortDoc() = 0;
    virtual bool documentOpen() const = 0;
};
