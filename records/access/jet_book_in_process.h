// Reading a Jet book in this very process, private to the Access library and its tests. libmdb
// trusts the file, so a damaged one can make it read out of bounds: everything else goes
// through readJetBookInChild, whose child process runs this.
#pragma once

#include "records/access/jet_book.h"

JetBook readJetBook(const QString &path);
