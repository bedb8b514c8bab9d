// The Click handlers of Add, Edit, Done and Delete.
#include "app/main_window.h"

#include "app/editing_commands.h"
#include "app/widget_editing_surface.h"
#include "base/failure.h"
#include "records/book_name.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

WidgetEditingSurface surfaceOf(MainWindow &form)
{
    std::array<QWidget *, kFieldCount> boxes{};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        boxes[i] = form.entryBoxes[i];
    return WidgetEditingSurface(boxes, form.doneButton);
}

// A book open read-only refuses Add, Edit and Delete at once, before the boxes open for text
// that could never be stored.
void refuseWhenReadOnly(MainWindow &form, const char *done)
{
    const Recordset &rs = form.navigator->recordsetForCommand(); // a book that was in use is tried first
    if (!form.navigator->isOpen())
        return;
    if (!rs.isReadOnly() || rs.editMode() != Recordset::EditMode::None)
        return;
    const QString reason = rs.readOnlyReason();
    throw Failure(QStringLiteral("The entry cannot be %1: the address book %2 is open read-only%3.")
                      .arg(QLatin1String(done), quoted(shownBookName(form.navigator->databaseName())),
                           reason.isEmpty() ? QString() : QStringLiteral(", ") + reason));
}

// With no book open, AddNew and Edit fail saying why there is none: tried before the boxes and
// Done open, nothing can be typed that has nowhere to go.
void refuseWithoutBook(MainWindow &form, const std::function<void(Recordset &)> &command)
{
    Recordset &rs = form.navigator->recordsetForCommand(); // a book that was in use is tried first
    if (!form.navigator->isOpen())
        command(rs);
}

} // namespace

void MainWindow::onAddClicked()
{
    refuseWithoutBook(*this, [](Recordset &rs) { rs.addNew(); });
    refuseWhenReadOnly(*this, "added");
    WidgetEditingSurface surface = surfaceOf(*this);
    addEntry(navigator->recordsetForCommand(), surface);
}

void MainWindow::onEditClicked()
{
    refuseWithoutBook(*this, [](Recordset &rs) { rs.edit(); });
    refuseWhenReadOnly(*this, "edited");
    WidgetEditingSurface surface = surfaceOf(*this);
    editEntry(navigator->recordsetForCommand(), surface);
}

void MainWindow::onDoneClicked()
{
    WidgetEditingSurface surface = surfaceOf(*this);
    finishEntry(navigator->recordsetForCommand(), surface);
}

void MainWindow::onDeleteClicked()
{
    refuseWhenReadOnly(*this, "deleted");
    deleteEntry(navigator->recordsetForCommand());
}
