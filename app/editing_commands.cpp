#include "app/editing_commands.h"

void addEntry(Recordset &rs, EditingSurface &surface)
{
    surface.setEditable(true);
    rs.addNew();
}

void editEntry(Recordset &rs, EditingSurface &surface)
{
    surface.setEditable(true);
    rs.edit();
}

void finishEntry(Recordset &rs, EditingSurface &surface)
{
    // Comes before the boxes are disabled, so a store that throws skips that step.
    rs.moveLast();
    surface.setEditable(false);
    rs.moveLast();
}

void deleteEntry(Recordset &rs)
{
    if (rs.beforeStart())
        return;
    rs.deleteCurrent();
    rs.moveNext();
    // After removing entry 3 of 3 nothing follows, so this steps back to entry 2.
    if (rs.atEnd())
        rs.movePrevious();
}
