// The Click handlers of Add, Edit, Done and Delete.
#include "form1.h"

#include "editing_commands.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

EditingSurface surfaceOf(Form1 &form)
{
    EditingSurface surface{};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        surface.boxes[i] = form.Text1[i];
    surface.done = form.Command4;
    return surface;
}

} // namespace

void Form1::Command2_Click()
{
    addEntry(datAddressBook->recordset(), surfaceOf(*this));
}

void Form1::cmdEdit_Click()
{
    editEntry(datAddressBook->recordset(), surfaceOf(*this));
}

void Form1::Command4_Click()
{
    finishEntry(datAddressBook->recordset(), surfaceOf(*this));
}

void Form1::Command3_Click()
{
    deleteEntry(datAddressBook->recordset());
}
