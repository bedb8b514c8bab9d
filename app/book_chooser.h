// The file chooser "Form2": a drive list, a folder list, a file list and a path box. OK hands
// the path in the box to the main window's record source as its database name and goes on to
// the main window; Cancel goes on without changing it. Closing it with its close box ends the
// program, since nothing else is on screen then.
#pragma once

#include "app/volumes.h"
#include "base/message_box.h"

#include <QWidget>

#include <functional>

class DirListBox;
class DriveListBox;
class FileListBox;
class MainWindow;
class QLineEdit;
class QPushButton;

class BookChooser : public QWidget {
    Q_OBJECT
public:
    BookChooser(MainWindow &mainWindow, MessageBox &messages, Volumes::Source volumes = mountedVolumePaths,
                QWidget *parent = nullptr);

    // Shows the window where the window system places new ones, the focus on the drive list.
    void showModeless();
    // Runs one handler; a Failure ends it with a message and the window goes on.
    void run(const std::function<void()> &handler);
    // How the program ends when the window is closed (tests hand in their own).
    void setProgramEnder(std::function<void()> ender) { endProgram_ = std::move(ender); }

    void onDriveChanged();
    void onFolderChanged();
    void onFolderClicked();
    void onFileClicked();
    void onOkClicked();
    void onCancelClicked();

    // Controls, named for their roles; their object names come from app/control_names.cpp.
    DriveListBox *driveList;
    DirListBox *folderList;
    FileListBox *fileList;
    QLineEdit *pathBox;
    QPushButton *okButton;
    QPushButton *cancelButton;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectHandlers();
    void openAtWorkingDirectory();

    MainWindow &mainWindow_;
    MessageBox &messages_;
    Volumes volumes_;
    std::function<void()> endProgram_;
};
