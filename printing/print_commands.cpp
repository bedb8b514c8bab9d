#include "printing/print_commands.h"

#include "base/failure.h"
#include "records/entry_fields.h"
#include "records/record_failures.h"

namespace {

bool confirmed(MessageBox &messages)
{
    return messages.show(QStringLiteral("Are you sure you want to print?"), MessageBox::Buttons::YesNo,
                         QStringLiteral("Print"))
           == MessageBox::Answer::Yes;
}

void applyPrintFont(const PrintFontChooser &fontChooser, Printer &printer)
{
    printer.setFontName(fontChooser.fontName);
    printer.setFontItalic(fontChooser.fontItalic);
    printer.setFontSize(fontChooser.fontSize);
}

// A command that fails half-way leaves no begun document behind: the next print starts afresh
// instead of handing over the remains of this one with its own lines.
template <typename Lines>
void oneDocument(Printer &printer, Lines lines)
{
    try {
        lines();
        printer.endDoc();
    } catch (...) {
        printer.abortDoc();
        throw;
    }
}

// A failure of the record source during the walk says that nothing reached the printer.
template <typename Operation>
auto fromRecords(Operation operation)
{
    try {
        return operation();
    } catch (const Failure &failure) {
        rethrowPrefixed(failure, QStringLiteral("Nothing was printed. "));
    }
}

QString dataField(std::size_t field)
{
    return QString::fromLatin1(kEntryFields[field].dataField);
}

} // namespace

void runPrintFont(PrintFontChooser &fontChooser, Printer &printer)
{
    fontChooser.fontListFlags = 3;
    fontChooser.showDialog();
    printer.setFontName(fontChooser.fontName);
    printer.setFontSize(fontChooser.fontSize);
    printer.setFontItalic(fontChooser.fontItalic);
    printer.setFontSize(fontChooser.fontSize);
}

void runPrintEntry(MessageBox &messages, const PrintFontChooser &fontChooser, Printer &printer, const BoxText &boxText)
{
    if (!confirmed(messages))
        return;
    applyPrintFont(fontChooser, printer);
    oneDocument(printer, [&] {
        for (std::size_t i = 0; i < kFieldCount; ++i)
            printer.printLine(boxText(i));
    });
}

void runPrintAllEntries(MessageBox &messages, const PrintFontChooser &fontChooser, Printer &printer, Recordset &records)
{
    if (!confirmed(messages))
        return;
    applyPrintFont(fontChooser, printer);
    oneDocument(printer, [&] {
        // An empty book fails here, before anything is printed.
        fromRecords([&] { records.moveFirst(); });
        // The walk ends only on EOF's true value, -1.
        while (!records.atEnd()) {
            // An entry's lines and the empty line after it are never parted by a page break.
            printer.keepTogether(kFieldCount + 1);
            for (std::size_t i = 0; i < kFieldCount; ++i) {
                const FieldValue value = fromRecords([&] { return records.fieldValue(dataField(i)); });
                printer.printLine(value.value_or(QStringLiteral("Null")));
            }
            printer.printLine(QString());
            fromRecords([&] { records.moveNext(); });
        }
    });
}
