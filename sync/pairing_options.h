// What a pairing needs besides the address book's URL, kept in the sync state beside it, so
// that later syncs (and the timer's) need no options: the user, the CA given with --ca (its
// file's name and the certificates read from it), whether plain http to another machine was
// allowed, and the --collection chosen.
#pragma once

#include <QByteArray>
#include <QString>

struct PairingOptions {
    QString user;
    QString caFile;            // as given, made absolute
    QByteArray caCertificates; // the PEM text read from it at pairing, used from then on
    bool insecureHttp = false;
    QString collectionName;
};

class PairingOptionsStore {
public:
    virtual ~PairingOptionsStore() = default;
    // The options kept with the pairing; empty ones when none are (a book paired before they
    // were kept, or not paired).
    virtual PairingOptions pairingOptions() = 0;
    // Keeps `options` with the current pairing. Throws Failure.
    virtual void keepPairingOptions(const PairingOptions &options) = 0;
};
