// Making a new, empty address book so that a crash at any moment leaves either no book or a whole
// one: the schema is written into a new file beside the name, committed to the disk, and only
// then does that file take the name, in one rename. A name that holds an empty (0-byte) regular
// file is taken as free, since nothing in it can be lost.
#pragma once

#include <QString>

// True when `path` names an empty regular file (not through a link).
bool isEmptyRegularFile(const QString &path);

// Makes the book `path` names, which holds nothing or an empty regular file. When another
// program makes the file meanwhile, that file is kept and nothing is made. Throws Failure, with
// the name as it was and nothing left beside it, when the book cannot be made.
void makeNewBook(const QString &path);
