// addressbook-tool sync: its command line and its run.
//
//   addressbook-tool sync [OPTIONS] BOOK [URL]
//   addressbook-tool sync --list [OPTIONS] URL
//
// The pairing of BOOK and an address book is kept in the book, so later syncs need no URL.
#pragma once

#include "tool/tool_run.h"

#include <QString>
#include <QStringList>

struct SyncCommand {
    bool list = false;
    QString book;
    QString url;
    QString collection;
    bool preferLocal = false;
    bool dryRun = false;
    QString user;
    bool storePassword = false;
    QString caFile;
    bool insecureHttp = false;
    bool etagsOnly = false;   // compares ETags even where the server keeps sync tokens
    bool forceDelete = false; // goes on where one side holds none of what the last sync left there
    int timeoutSeconds = 30;
};

// `arguments` after the word "sync". Throws UsageError.
SyncCommand parseSyncCommand(const QStringList &arguments);

// Runs the sync and writes its summary to `err`; returns the exit status.
int runSync(const SyncCommand &command, const ToolStreams &streams);
