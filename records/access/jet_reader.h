// Read access to an Access (Jet) file through libmdb: which tables it holds and the rows of one
// table as texts, with Null kept apart from the empty text. Nothing here is written to the file.
// Only the record source uses this; no other part of the program knows about Jet.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct JetCatalogObject;

class JetReader {
public:
    // A value as libmdb renders it in UTF-8, or Null.
    using Value = std::optional<QByteArray>;
    using Row = std::vector<Value>;

    enum class ColumnKind { Text, Integer, Other };
    struct Column {
        QString name;
        ColumnKind kind;
    };

    // A value as text (Null reads as the empty text) and as a whole number (nullopt for Null or
    // anything that is not one).
    static QString textOf(const Value &value);
    static std::optional<std::int64_t> integerOf(const Value &value);

    // True when these first bytes of a file are those of a Jet or ACE database.
    static bool hasJetHeader(const QByteArray &head);

    // Opens the file read-only; throws Failure naming it when libmdb cannot read it.
    explicit JetReader(const QString &path);
    ~JetReader();
    JetReader(const JetReader &) = delete;
    JetReader &operator=(const JetReader &) = delete;

    // True when the file has a table (system tables included) of exactly this name.
    bool hasTable(const QString &name) const;
    // The columns of table `name`, in the table's order; throws Failure when it cannot be read.
    std::vector<Column> columns(const QString &name) const;
    // Every row of table `name` in the file's order, holding the columns named in `wanted` in
    // that order. Throws Failure when the table, a column or a row cannot be read whole.
    std::vector<Row> rows(const QString &name, const std::vector<QString> &wanted) const;

private:
    std::vector<Row> readRows(const JetCatalogObject &object, const std::vector<QString> &wanted) const;
    const JetCatalogObject *findTable(const QString &name) const;

    struct Handle;
    QString path_;
    std::unique_ptr<Handle> handle_;
};
