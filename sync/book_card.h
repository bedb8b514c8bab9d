// The card a book keeps for a card that came from, or went to, the server: the server's card of
// any version (2.1, 3.0, 4.0) read by the same reader as an import, so the book's card (vCard 4.0)
// holds every property the server has, and an export or copy of the book gives them back.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// None when the card says no more than its five fields (the book makes it again from them), or
// when it cannot be read as a vCard at all (the sync state keeps it as the server sent it).
std::optional<QString> bookCardOf(const QByteArray &serverCard);

// `card` with its REV set to `when`, written as vCard 3.0 and 4.0 both read it
// (20270102T142552Z); a REV it held is replaced, else one goes after VERSION.
QByteArray cardWithRev(const QByteArray &card, const QString &when);
// The moment now, as cardWithRev writes it.
QString revNow();
