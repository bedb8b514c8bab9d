// The Click handlers of Add, Edit, Done and Delete.
#include "app/form1.h"

#include "app/widget_editing_surface.h"
#include "base/failure.h"
#include "records/book_name.h"
#include "records/editing_commands.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

WidgetEditingSurface surfaceOf(Form1 &form)
{
    std::array<QWidget *, kFieldCount> boxes{};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        boxes[i] = form.Text1[i];
    return WidgetEditingSurface(boxes, form.Command4);
}

// A book open read-only refuses Add, Edit and Delete at once, before the boxes open for text
// that could never be stored. With no book open the command itself says why there is none.
void refuseWhenReadOnly(Form1 &form, const char *done)
{
    const Recordset &rs = form.datAddressBook->recordsetForCommand(); // a book that was in use is tried first
    if (!form.datAddressBook->isOpen())
        return;
    if (!rs.isReadOnly() || rs.editMode() != Recordset::EditMode::None)
        return;
    const QString reason = rs.readOnlyReason();
    throw Failure(QStringLiteral("The entry cannot be %1: the address book %2 is open read-only%3.")
                      .arg(QLatin1String(done), quoted(shownBookName(form.datAddressBook->DatabaseName())),
                           reason.isEmpty() ? QString() : QStringLiteral(", ") + reason));
}

} // namespace

void Form1::Command2_Click()
{
    refuseWhenReadOnly(*this, "added");
    WidgetEditingSurface surface = surfaceOf(*this);
    addEntry(datAddressBook->recordsetForCommand(), surface);
}

void Form1::cmdEdit_Click()
{
    refuseWhenReadOnly(*this, "edited");
    WidgetEditingSurface surface = surfaceOf(*this);
    editEntry(datAddressBook->recordsetForCommand(), surface);
}

void Form1::Command4_Click()
{
    WidgetEditingSurface surface = surfaceOf(*this);
    finishEntry(datAddressBook->recordsetForCommand(), surface);
}

void Form1::Command3_Click()
{
    refuseWhenReadOnly(*this, "deleted");
    deleteEntry(datAddressBook->recordsetForCommand());
}
