/*
 * Pairs each editing command's recordset moves with switching the surface between editable and
 * locked.
 */
#include "records/editing_commands.h"

void addEntry(Recordset &rs, EditingSurface &surface)
{
    surface.setEditable(true);
    rs.AddNew();
}

void editEntry(Recordset &rs, EditingSurface &surface)
{
    surface.setEditable(true);
    rs.Edit();
}

void finishEntry(Recordset &rs, EditingSurface &surface)
{
    rs.MoveLast();
    // Reached only if the move did not throw; otherwise the surface stays editable.
    surface.setEditable(false);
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
