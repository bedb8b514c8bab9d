// Reads xCard (RFC 6351): <vcards xmlns="urn:ietf:params:xml:ns:vcard-4.0"> with <vcard>
// elements, each property an element named after it (in a <group name="..."> or not) holding
// <parameters> and its value in an element named for the value's type (<text>, <uri>, ...), or,
// for a structured value, in elements named for the components (<surname>, <street>, ...).
// Elements of other namespaces are left out and counted in the report.
#pragma once

#include "contacts/contacts_read.h"

#include <QByteArray>

// Throws InputError naming the line when the XML is broken or is not xCard; with `skipBad` a
// card that is not of xCard's shape is listed and the next one read (broken XML still ends it).
ContactsRead readXcardFile(const QByteArray &bytes, const ReadOptions &options);
