// The record navigator and record source of the main window: a caption between four arrow
// buttons (first, previous, next, last), with their keys (Page Up and Down, with Ctrl for the
// first and last), and the recordset it opens from DatabaseName.
#pragma once

#include "base/handler_runner.h"
#include "base/message_box.h"
#include "records/open/record_source.h"
#include "records/recordset.h"

#include <QWidget>

#include <memory>

class QAbstractButton;

class DataControl : public QWidget {
    Q_OBJECT
public:
    enum class Step { First, Previous, Next, Last };

    // A step of the arrow buttons, and a failure reported later, run through `runner`: the
    // window's failure path.
    explicit DataControl(HandlerRunner runner, QWidget *parent = nullptr);
    ~DataControl() override;

    // Shows a failure met outside any handler (while the boxes paint or take a key) once the
    // current event is over.
    void reportLater(const QString &message);
    // What opening asks the user through (whether to convert an Access file).
    void setMessageBox(MessageBox *messages) { messages_ = messages; }

    QString caption() const { return caption_; }
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString &name) { databaseName_ = name; }

    // Opens the record source on DatabaseName, closing one that is open. When that fails the
    // control holds no book (every later operation says so) and the Failure is rethrown.
    void openRecordSource();
    bool isOpen() const { return opened_; }
    // The record source for a command (a step, Add, Edit, Done, Delete, Search, Print All,
    // typing into a box): a book that was in use is tried again first, and a failure to open
    // it is the command's failure. Never called while the window paints.
    Recordset &recordsetForCommand();
    Recordset &recordset() { return *recordset_; }
    const Recordset &recordset() const { return *recordset_; }
    // Stores a pending entry into which something was typed and closes the file.
    void closeRecordSource();

    // One click of an arrow button: leaving the entry stores it; a step before the first entry
    // keeps the first, a step past the last keeps the last.
    void step(Step step);
    QAbstractButton *button(Step step) const;

signals:
    void recordsetReplaced();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();
    // Opens a book that was in use at the last try; true when it did so now.
    bool reopenIfWaiting();
    void serve(std::unique_ptr<Recordset> recordset, bool opened);
    // The conversion question through the window's message box; none without one.
    AskToConvert askToConvert() const;

    QString caption_ = QStringLiteral("Address Book");
    QString databaseName_ = QStringLiteral("Addresses.mdb");
    std::unique_ptr<Recordset> recordset_;
    bool opened_ = false;
    bool inUse_ = false; // the book was in use by another program at the last try
    HandlerRunner runner_;
    MessageBox *messages_ = nullptr;
    QAbstractButton *buttons_[4] = {};
};
