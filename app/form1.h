// The main window "Address Book Database": the search frame, the record navigator, the five
// captioned entry boxes, the status panel, the editing buttons and the File menu. Controls carry
// the names the handlers use; every handler runs through run(), the one place that turns a
// Failure into a message and lets the program go on.
#pragma once

#include "app/busy_cursor.h"
#include "app/data_control.h"
#include "app/ending_messages.h"
#include "app/field_binding.h"
#include "app/status_panel.h"
#include "base/message_box.h"
#include "printing/dlg_font.h"
#include "printing/printer.h"
#include "records/entry_fields.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(MessageBox &messages, QWidget *parent = nullptr);
    ~Form1() override;

    // Shows the window modeless; the first time it loads it (the load handler), then opens the
    // record source, then shows the window with the focus on Add.
    void showModeless();
    // Loads the window without showing it: the load handler runs once.
    void ensureLoaded();
    bool isLoaded() const { return loaded_; }

    // Runs one handler; a Failure ends it with a message and the program goes on.
    void run(const std::function<void()> &handler);
    // How the program ends once the exit path has run (tests hand in their own).
    void setProgramEnder(std::function<void()> ender) { endProgram_ = std::move(ender); }
    // Where an entry that an unasked ending cannot store is kept, and where the first showing
    // looks for such entries of an earlier run to name them (none when empty, as in tests).
    void setRecoveryFolder(const QString &folder) { recoveryFolder_ = folder; }

    void Form1_Load();
    void exitPath();
    // A signal asks the program to end (form1_ending.cpp): an open question or font dialog is
    // answered No or Cancel, the handler that asked ends, then the exit path runs. From then on
    // nothing modal is shown: messages go to stderr, and a pending entry that cannot be stored
    // goes to a card in the recovery folder.
    void requestExit();
    // The desktop's session manager asks for the data before a log-out: the pending entry is
    // stored (or kept in the recovery folder) and the settings written, with nothing modal
    // shown, and the program goes on in case the log-out is called off.
    void commitSession();

    // Editing commands, the search and the help texts of the status panel.
    void Command2_Click();
    void cmdEdit_Click();
    void Command4_Click();
    void Command3_Click();
    void Combo1_GotFocus();
    void cmdSearch_Click();
    void cmdEdit_MouseMove();
    void cmdSearch_MouseMove();
    void Command2_MouseMove();
    void Command3_MouseMove();

    // The File menu's print font and print commands, and the settings file (form1_printing.cpp).
    void mnuSetup_Click();
    void mnuPrint_Click();
    void mnuPrintall_Click();
    void readSettings();
    void writeSettings();
    // The system printer, unless tests hand in another.
    Printer &printer() const { return *printer_; }
    void setPrinter(std::unique_ptr<Printer> printer) { printer_ = std::move(printer); }

    // Controls, by the names the handlers use.
    QFrame *Line1;
    QGroupBox *Frame1;
    QLabel *lblKeyword;
    QLineEdit *txtSearch;
    QLabel *lblSearch;
    QComboBox *Combo1;
    QPushButton *cmdSearch;
    DataControl *datAddressBook;
    std::array<QLabel *, kFieldCount> Label1{};
    std::array<QLineEdit *, kFieldCount> Text1{};
    QPushButton *Command4;
    QLabel *Label2;
    StatusPanel *Picture1;
    QPushButton *Command2;
    QPushButton *Command3;
    QPushButton *cmdEdit;
    QMenu *mnuFile;
    QAction *mnuSetup;
    QAction *mnuPrintall;
    QAction *mnuPrint;
    QAction *mnuExit;
    DlgFont dlgFont;

    FieldBinding *binding() const { return binding_; }
    MessageBox &messages() const { return messages_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls(QWidget *client);
    void createMenu();
    void setTabOrder();
    void centreOnScreen();
    void connectCommands();

    void connectPrinting();
    void connectEnding();
    void exitWhenNoHandlerRuns();
    void closeBook();
    // Stores the pending entry; unasked, one the book refuses goes to the recovery folder.
    bool storeOrKeepPending();
    void tellOfRecoveryCards();

    mutable EndingMessages messages_;
    QString recoveryFolder_;
    FieldBinding *binding_ = nullptr;
    bool loaded_ = false;
    bool recordSourceOpened_ = false;
    bool exiting_ = false;
    bool exitRequested_ = false;
    bool insisting_ = false;
    // Handlers running now, nested through the modal dialogs they open.
    int handlerDepth_ = 0;
    QTimer *answering_ = nullptr;
    std::function<void()> endProgram_;
    std::unique_ptr<Printer> printer_;
    BusyCursorDuringLongWaits busyCursor_;
};
