// Finding the address books behind a URL (RFC 6764 and RFC 6352 section 7): the URL itself when
// it is an address book; otherwise its principal (current-user-principal, asked of the URL
// and then of /.well-known/carddav), the principal's addressbook-home-set, and the address
// books in that home.
#pragma once

#include "sync/dav_client.h"

#include <QString>
#include <QUrl>

#include <vector>

struct AddressBookFound {
    QUrl url;
    QString name; // its displayname, or the last part of its path
};

// Throws Failure when the server answers nothing a CardDAV server would.
std::vector<AddressBookFound> findAddressBooks(DavClient &client, const QUrl &start);
