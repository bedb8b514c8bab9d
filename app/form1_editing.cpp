// The Click handlers of Add, Edit, Done and Delete.
#include "app/form1.h"

#include "app/widget_editing_surface.h"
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

} // namespace

void Form1::Command2_Click()
{
    WidgetEditingSurface surface = surfaceOf(*this);
    addEntry(datAddressBook->recordsetForCommand(), surface);
}

void Form1::cmdEdit_Click()
{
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
    deleteEntry(datAddressBook->recordsetForCommand());
}
