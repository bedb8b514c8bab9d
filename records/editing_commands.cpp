#include "editing_commands.h"

#include <QWidget>

namespace {

void enableSurface(const EditingSurface &surface, bool enabled)
{
    for (QWidget *box : surface.boxes)
        box->setEnabled(enabled);
    surface.done->setEnabled(enabled);
}

} // namespace

void addEntry(Recordset &rs, const EditingSurface &surface)
{
    enableSurface(surface, true);
    rs.AddNew();
}

void editEntry(Recordset &rs, const EditingSurface &surface)
{
    enableSurface(surface, true);
    rs.Edit();
}

void finishEntry(Recordset &rs, const EditingSurface &surface)
{
    rs.MoveLast();
    enableSurface(surface, false);
    rs.MoveLast();
}

void deleteEntry(Recordset &rs)
{
    if (rs.BOF() != Recordset::kFalse)
        return;
    rs.Delete();
    rs.MoveNext();
    if (rs.EOF_() != Recordset::kFalse)
        rs.MovePrevious();
}
