#include "records/editing_commands.h"

#include "base/failure.h"

namespace {

// A read-only book refuses at once, before the boxes open for text that could never be stored.
void refuseWhenReadOnly(const Recordset &rs, const char *done)
{
    const QString why = rs.readOnlyReason();
    if (why.isEmpty())
        return;
    throw Failure(QStringLiteral("The entry cannot be %1: %2%3")
                      .arg(QLatin1String(done), why, why.endsWith(u'.') ? QString() : QStringLiteral(".")));
}

} // namespace

void addEntry(Recordset &rs, EditingSurface &surface)
{
    refuseWhenReadOnly(rs, "added");
    surface.setEditable(true);
    rs.AddNew();
}

void editEntry(Recordset &rs, EditingSurface &surface)
{
    refuseWhenReadOnly(rs, "edited");
    surface.setEditable(true);
    rs.Edit();
}

void finishEntry(Recordset &rs, EditingSurface &surface)
{
    rs.MoveLast();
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
