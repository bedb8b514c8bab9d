// The command line of addressbook-tool, read strictly: a command word, its options (before,
// between or after its operands, "--" ending them) and its operands.
//
//   addressbook-tool export [--format vcard|csv|ldif] BOOK [FILE]
//   addressbook-tool import [--format vcard|csv|ldif] [--charset NAME] [--skip-bad] [--dry-run] BOOK [FILE]
//   addressbook-tool copy FROM TO
//   addressbook-tool --help | --version
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

enum class ContactFormat { VCard, Csv, Ldif };

struct ToolCommand {
    enum class Kind { Help, Version, Export, Import, Copy };
    Kind kind = Kind::Help;
    ContactFormat format = ContactFormat::VCard;
    bool dryRun = false;
    QString charset;      // import: the file's character set, or empty to tell it from the bytes
    bool skipBad = false; // import: store the good cards and list the bad ones
    QString book;         // export and import: the book; copy: FROM
    QString file;         // export and import: the file, "-" for standard input or output; copy: TO
};

// Bad usage: the command line asks for something the tool does not do.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    const QString &message() const noexcept { return message_; }

private:
    QString message_;
};

// `arguments` without the program's name. Without --format the file's extension decides
// (.csv is CSV, anything else vCard). Throws UsageError.
ToolCommand parseCommandLine(const QStringList &arguments);

// Throws UsageError, without showing it, when `book` is a libpq connection string of keywords.
void refuseKeywordConnectionString(const QString &book);

// The --help text.
QString usageText();
