// A content line of a 3.0 or 4.0 card that the card the book keeps (card.h) would hold exactly
// as the file wrote it: the whole way (vcard_card_property.h) would make a property of it and
// write that property back byte for byte. Such lines are copied into the kept card straight from
// the file, without a property or any text being made of them: an import keeps a card for every
// entry that has a phone or an e-mail address.
#pragma once

#include "contacts/vcard_content_line.h"

#include <QByteArrayView>

#include <optional>

// The property's name (without its group), when `line` (one physical line, not folded) is such a
// line: it follows the content-line grammar with a group or none, parameters each written as
// NAME=VALUE[,VALUE...] without quotes, none of them CHARSET or ENCODING and, in 3.0, no TYPE
// value "pref" (which the whole way writes as PREF=1); the line is valid UTF-8 with no control
// character but tab. Nothing otherwise, and for the names FN, N, ADR, VERSION, BEGIN and END in
// any letter case, which the five fields and the card's frame read in their own ways.
std::optional<QByteArrayView> verbatimLineName(QByteArrayView line, VcardVersion version);
