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

void applyPrintFont(const DlgFont &dlgFont, Printer &printer)
{
    printer.setFontName(dlgFont.FontName);
    printer.setFontItalic(dlgFont.FontItalic);
    printer.setFontSize(dlgFont.FontSize);
}

// A command that fails half-way leaves no begun document behind: the next print starts afresh
// instead of handing over the remains of this one with its own lines.
template <typename Lines>
void oneDocument(Printer &printer, Lines lines)
{
    try {
        lines();
        printer.EndDoc();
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

void runPrintFont(DlgFont &dlgFont, Printer &printer)
{
    dlgFont.Flags = 3;
    dlgFont.ShowFont();
    printer.setFontName(dlgFont.FontName);
    printer.setFontSize(dlgFont.FontSize);
    printer.setFontItalic(dlgFont.FontItalic);
    printer.setFontSize(dlgFont.FontSize);
}

void runPrintEntry(MessageBox &messages, const DlgFont &dlgFont, Printer &printer, const BoxText &boxText)
{
    if (!confirmed(messages))
        return;
    applyPrintFont(dlgFont, printer);
    oneDocument(printer, [&] {
        for (std::size_t i = 0; i < kFieldCount; ++i)
            printer.printLine(boxText(i));
    });
}

void runPrintAllEntries(MessageBox &messages, const DlgFont &dlgFont, Printer &printer, Recordset &records)
{
    if (!confirmed(messages))
        return;
    applyPrintFont(dlgFont, printer);
    oneDocument(printer, [&] {
        // An empty book fails here, before anything is printed.
        fromRecords([&] { records.MoveFirst(); });
        // The walk ends only on EOF's true value, -1.
        while (static_cast<std::int16_t>(~records.EOF_()) != 0) {
            for (std::size_t i = 0; i < kFieldCount; ++i) {
                const FieldValue value = fromRecords([&] { return records.Fields(dataField(i)); });
                printer.printLine(value.value_or(QStringLiteral("Null")));
            }
            printer.printLine(QString());
            fromRecords([&] { records.MoveNext(); });
        }
    });
}
