// addressbook-tool's commands over the record core, with the exit status of conventional
// Unix tools: 0 done, 1 bad input (a file that is not what its format says, a book that
// refuses), 2 bad usage. Every message goes to the error stream, naming the file and line.
#pragma once

#include <QIODevice>
#include <QStringList>

struct ToolStreams {
    QIODevice &in;
    QIODevice &out;
    QIODevice &err;
};

enum ToolStatus { kToolDone = 0, kToolBadInput = 1, kToolBadUsage = 2 };

// `arguments` without the program's name.
int runTool(const QStringList &arguments, const ToolStreams &streams);
