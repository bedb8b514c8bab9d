// The four editing commands: Add, Edit, Done and Delete. The editing cycle keeps no variable of
// its own; browsing, adding and editing are the enabled state of the five entry boxes and of
// Done, together with the record source's pending entry. What happens to a pending entry when
// another command comes first is the record source's rule (see records/keyset_cursor.h):
// a second Add or an Edit stores what was typed, Delete removes what the boxes show.
#pragma once

#include "records/recordset.h"

// The controls whose enabled state is the editing cycle: the five entry boxes and Done. The
// window hands in its own; the rules here never see a widget.
class EditingSurface {
public:
    virtual ~EditingSurface() = default;
    // Enables or disables the five boxes and Done together.
    virtual void setEditable(bool editable) = 0;
};

// Add: enables the boxes and Done, then begins a new entry.
void addEntry(Recordset &rs, EditingSurface &surface);
// Edit: enables the boxes and Done, then begins editing the current entry.
void editEntry(Recordset &rs, EditingSurface &surface);
// Done: stores the pending entry by moving to the last one, disables the boxes and Done, and
// moves to the last entry again. A failed store leaves the boxes, Done and the typed text.
void finishEntry(Recordset &rs, EditingSurface &surface);
// Delete: unless the cursor is before the first entry, removes the current entry without a
// question and shows the one after it, or the new last one when it was the last.
void deleteEntry(Recordset &rs);
