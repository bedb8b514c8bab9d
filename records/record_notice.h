// A notice of the record source, as facts.
#pragma once

#include <QString>

// What the record source tells beside an operation that did succeed, though not as asked; the
// caller words it (the window's sentences are app/'s).
struct RecordNotice {
    enum class About {
        Opening,                // what opening found (a damaged book): `text` is the whole sentence
        EditedEntryStoredAgain, // others had deleted the edited entry; it is a new one at the end now:
                                // `text` names the others, "another copy of the program"
    };
    About about;
    QString text;
    // The notice in the record core's own plain words.
    QString fact() const;
};
