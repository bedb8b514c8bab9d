// The memory a read of a contact file takes, against the file's own size.
//
// Each file is read by the strict reader, as an import reads it, in a child process of its own;
// the child's peak resident size (from wait4) less that of a child that only holds the same bytes
// is the read's own cost, printed as a multiple of the file's size. The files: 100,000 five-field
// vCards, the same with a phone, an e-mail and a note in each, 100,000 CSV rows, and one jCard of
// 100,000 properties and the same card as xCard. Target: at most a small multiple (5x) of the file.
#include "tool/book_transfer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kEntries = 100'000;
constexpr double kReadOfFile = 5.0;

// The peak resident size in bytes of a child that runs `work`.
long long childPeak(const std::function<void()> &work)
{
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the child that reads failed\n");
        std::exit(1);
    }
    return static_cast<long long>(usage.ru_maxrss) * 1024;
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
    std::printf("%-11s %12s %12s %12s %10s   target: read/file <= %.1f\n", "file", "bytes", "held MB", "read MB",
                "read/file", kReadOfFile);
    for (const Case &c : cases) {
        // A forked child starts with its parent's pages, the files among them: the baseline is that.
        const long long held = childPeak([&c] {
            if (c.file.isEmpty())
                std::_Exit(1);
        });
        const long long read = childPeak([&c] {
            if (readContacts(c.file, c.format).entries.empty())
                std::_Exit(1);
        });
        const double ratio = static_cast<double>(read - held) / static_cast<double>(c.file.size());
        std::printf("%-11s %12lld %12.1f %12.1f %10.2f %s\n", c.name, static_cast<long long>(c.file.size()),
                    static_cast<double>(held) / 1e6, static_cast<double>(read) / 1e6, ratio,
                    ratio <= kReadOfFile ? "met" : "NOT met");
    }
    return 0;
}
