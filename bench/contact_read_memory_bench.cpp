// The memory a read of a contact file takes, against the file's own size.
//
// Each file is read by the strict reader, as an import reads it, in a child process of its own;
// the child's peak resident size (from wait4) less that of a child that only holds the same bytes
// is the read's own cost, printed as a multiple of the file's size. The files: 100,000 five-field
// vCards, the same with a phone, an e-mail and a note in each, 100,000 CSV rows, and one jCard of
// 100,000 properties and the same card as xCard. Target: at most a small multiple (5x) of the file.
//
// What is read is held as QStrings (UTF-16, each with its own header and allocation), which can
// take more than the file itself: the size of the result alone (the heap in use once the read has
// returned, less the baseline's) is printed beside the peak, and read/result says what the read
// takes beyond what it hands back.
#include "tool/book_transfer.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kEntries = 100'000;
constexpr double kReadOfFile = 5.0;

struct ChildMemory {
    long long peak = 0;  // the peak resident size in bytes
    long long inUse = 0; // the bytes of heap in use once `work` has made what it keeps
};

// The heap in use in this process now, in bytes, free pieces not counted.
long long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
}

// The memory of a child that runs `work`, which keeps what it made until the child has measured it.
ChildMemory childMemory(const std::function<void(const std::function<void()> &measured)> &work)
{
    // Heap the parent freed would be resident already in the child, and used again there unseen.
    malloc_trim(0);
    int report[2];
    if (pipe(report) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        close(report[0]);
        work([&report] {
            const long long inUse = heapInUse();
            if (write(report[1], &inUse, sizeof inUse) != sizeof inUse)
                std::_Exit(1);
        });
        std::_Exit(0);
    }
    close(report[1]);
    ChildMemory memory;
    if (read(report[0], &memory.inUse, sizeof memory.inUse) != sizeof memory.inUse)
        memory.inUse = 0;
    close(report[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the child that reads failed\n");
        std::exit(1);
    }
    memory.peak = static_cast<long long>(usage.ru_maxrss) * 1024;
    return memory;
}

QByteArray fiveFieldCards(bool withPhone)
{
    QByteArray file;
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        file += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last" + n + ";First" + n + ";;;\r\nFN:First" + n + " Last" + n
                + "\r\nADR:;;" + n + " Main Street;City" + QByteArray::number(i % 977) + ";State"
                + QByteArray::number(i % 50) + ";;\r\n";
        if (withPhone)
            file += "TEL;TYPE=cell:+1 555 " + QByteArray::number(i % 10000) + "\r\nEMAIL:p" + n
                    + "@example.com\r\nNOTE:met at the fair\r\n";
        file += "END:VCARD\r\n";
    }
    return file;
}

QByteArray csvRows()
{
    QByteArray file = "First Name,Last Name,Address,City,State\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        file += "First" + n + ",Last" + n + ',' + n + " Main Street,City" + QByteArray::number(i % 977) + ",State"
                + QByteArray::number(i % 50) + '\n';
    }
    return file;
}

QByteArray jcardOfManyProperties()
{
    QByteArray file =
        R"([["vcard",[["version",{},"text","4.0"],["fn",{},"text","X"],["n",{},"text",["X","","","",""]])";
    for (int i = 0; i < kEntries; ++i)
        file += R"(,["note",{},"text","note number )" + QByteArray::number(i) + "\"]";
    file += "]]]";
    return file;
}

// The card of jcardOfManyProperties as xCard.
QByteArray xcardOfManyProperties()
{
    QByteArray file = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      "\n"
                      R"(<vcards xmlns="urn:ietf:params:xml:ns:vcard-4.0"><vcard><fn><text>X</text></fn>)"
                      "<n><surname>X</surname><given/><additional/><prefix/><suffix/></n>";
    for (int i = 0; i < kEntries; ++i)
        file += "<note><text>note number " + QByteArray::number(i) + "</text></note>";
    file += "</vcard></vcards>";
    return file;
}

} // namespace

int main()
{
    struct Case {
        const char *name;
        QByteArray file;
        ContactFormat format;
    };
    const Case cases[] = {
        {"vCard", fiveFieldCards(false), ContactFormat::VCard},
        {"phone vCard", fiveFieldCards(true), ContactFormat::VCard},
        {"CSV", csvRows(), ContactFormat::Csv},
        {"jCard", jcardOfManyProperties(), ContactFormat::VCard},
        {"xCard", xcardOfManyProperties(), ContactFormat::VCard},
    };
    std::printf("%-11s %12s %9s %9s %10s %11s %11s   target: read/file <= %.1f\n", "file", "bytes", "held MB",
                "read MB", "read/file", "result/file", "read/result", kReadOfFile);
    for (const Case &c : cases) {
        // A forked child starts with its parent's pages, the files among them: the baseline is that.
        const ChildMemory held = childMemory([&c](const std::function<void()> &measured) {
            if (c.file.isEmpty())
                std::_Exit(1);
            measured();
        });
        const ChildMemory read = childMemory([&c](const std::function<void()> &measured) {
            const ContactsRead result = readContacts(c.file, c.format);
            if (result.entries.empty())
                std::_Exit(1);
            measured();
        });
        const auto file = static_cast<double>(c.file.size());
        const auto readCost = static_cast<double>(read.peak - held.peak);
        const auto resultCost = static_cast<double>(read.inUse - held.inUse);
        std::printf("%-11s %12lld %9.1f %9.1f %10.2f %11.2f %11.2f %s\n", c.name, static_cast<long long>(c.file.size()),
                    static_cast<double>(held.peak) / 1e6, static_cast<double>(read.peak) / 1e6, readCost / file,
                    resultCost / file, readCost / resultCost, readCost / file <= kReadOfFile ? "met" : "NOT met");
    }
    return 0;
}
