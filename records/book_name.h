// A book's name is a file path or a PostgreSQL connection URI. A URI may carry a password,
// which the program never shows or writes: every message, title and log line shows the name
// through shownBookName.
#pragma once

#include <QString>

// True for "postgresql://..." and "postgres://...", libpq's two URI prefixes.
bool isServerBookName(const QString &name);
// True for a libpq connection string of keywords ("host=db dbname=office password=..."), which
// is no book name: the programs refuse it without showing it, rather than take it for a file's.
bool isKeywordConnectionString(const QString &name);
// The name as the user may see it: a URI with its password (in the user part or as a
// "password" parameter) replaced by asterisks; a path unchanged.
QString shownBookName(const QString &name);

// Blanks the password of every URI among the process's own arguments, in place, as database
// clients do, so that `ps` and /proc/PID/cmdline show the name as shownBookName shows it. Read
// the arguments before: what Qt reads from argv afterwards holds the asterisks.
void blankPasswordsInArguments(int argc, char **argv);
