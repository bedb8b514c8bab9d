// The printer over Qt's QPrinter: the system's default printer (CUPS on Linux), or PDF files in
// a folder for tests and benchmarks.
//
// The lines of a document are kept until endDoc and drawn then, in one go, so a document that
// is thrown away (abortDoc, after a failure half-way through a command) never reaches the printer.
// Whether a printer is there, and takes jobs, is checked when the first line begins the
// document, so a command fails before anything is drawn. Lines start at the left edge of the
// printable area, a full page goes on to a new page (lines kept together all go on to it), and a
// line wider than the page is cut after its last whole character that fits: nothing is wrapped.
#pragma once

#include "printing/cups_queue.h"
#include "printing/print_font.h"
#include "printing/printer.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QtPrinter final : public Printer {
public:
    // The name of the printer to print on, or empty when the system has none.
    using PrinterLookup = std::function<QString()>;
    // Whether that printer takes new jobs; nothing when the system cannot tell.
    using AcceptanceCheck = std::function<std::optional<bool>(const QString &printer)>;

    // The system's default printer (or its only printer when none is marked default).
    static QString systemPrinterName();
    static std::unique_ptr<QtPrinter> systemPrinter(PrinterLookup lookup = systemPrinterName,
                                                    AcceptanceCheck accepting = cupsAcceptsJobs);
    // Each document a PDF file in `folder`: document-1.pdf, document-2.pdf, ...
    static std::unique_ptr<QtPrinter> pdfFiles(const QString &folder);

    void setFontName(const QString &name) override;
    void setFontItalic(bool italic) override;
    void setFontSize(float points) override;
    QString fontName() const override { return font_.name; }
    bool fontItalic() const override { return font_.italic; }
    float fontSize() const override { return font_.size; }

    void printLine(const QString &text) override;
    void keepTogether(std::size_t lineCount) override;
    void endDoc() override;
    void abortDoc() override;
    bool documentOpen() const override { return documentOpen_; }

    // The PDF file of the last document ended (PDF files only), and how many lines it took,
    // empty ones at its end included, which leave no trace on the page.
    QString lastDocument() const { return lastDocument_; }
    std::size_t lastDocumentLineCount() const { return lastDocumentLineCount_; }

private:
    struct Line {
        QString text;
        std::size_t font;         // index into fonts_
        std::size_t keptWith = 1; // this line and the ones after it that stay on its page
    };

    QtPrinter(PrinterLookup lookup, AcceptanceCheck accepting, std::optional<QString> pdfFolder);
    QString printerForDocument() const;
    void render(const std::vector<Line> &lines, const std::vector<PrintFont> &fonts);

    PrinterLookup lookup_;
    AcceptanceCheck accepting_;
    std::optional<QString> pdfFolder_;
    PrintFont font_;
    bool documentOpen_ = false;
    QString documentPrinter_;
    std::vector<Line> lines_;
    std::size_t keepNext_ = 1; // how many lines the next one keeps together
    std::vector<PrintFont> fonts_;
    int documentsEnded_ = 0;
    QString lastDocument_;
    std::size_t lastDocumentLineCount_ = 0;
};
