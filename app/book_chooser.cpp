#include "app/book_chooser.h"

#include "app/control_names.h"
#include "app/dir_list_box.h"
#include "app/drive_list_box.h"
#include "app/file_list_box.h"
#include "app/folder_listing.h"
#include "app/main_window.h"
#include "app/run_handler.h"
#include "app/twips.h"
#include "base/failure.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

BookChooser::BookChooser(MainWindow &mainWindow, MessageBox &messages, Volumes::Source volumes, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
    , mainWindow_(mainWindow)
    , messages_(messages)
    , volumes_(std::move(volumes))
{
    setWindowTitle(QStringLiteral("Form2"));
    // Sizable, with the toolkit's close, minimize and maximize buttons; the size is the area
    // inside the frame, so OK and Cancel are whole.
    resize(twipsSize(6525, 5955));
    endProgram_ = [] { QCoreApplication::exit(0); };

    driveList = new DriveListBox(volumes_, this);
    driveList->setGeometry(twipsRect(360, 360, 1455, 315));
    driveList->setAccessibleName(QStringLiteral("Drive"));
    folderList = new DirListBox(
        volumes_, [this](const std::function<void()> &handler) { run(handler); }, this);
    folderList->setGeometry(twipsRect(360, 720, 2775, 3465));
    folderList->setAccessibleName(QStringLiteral("Folders"));
    fileList = new FileListBox(this);
    fileList->setGeometry(twipsRect(3360, 720, 2775, 3600));
    fileList->setAccessibleName(QStringLiteral("Files"));
    pathBox = new QLineEdit(this);
    pathBox->setGeometry(twipsRect(120, 4560, 6135, 375));
    pathBox->setMaxLength(std::numeric_limits<int>::max());
    pathBox->setAccessibleName(QStringLiteral("Path"));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setGeometry(twipsRect(1920, 5280, 1575, 495));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setGeometry(twipsRect(3960, 5280, 1815, 495));

    const QWidget *order[] = {driveList, folderList, fileList, pathBox, okButton, cancelButton};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i]), const_cast<QWidget *>(order[i + 1]));

    nameControls(*this);
    openAtWorkingDirectory();
    connectHandlers();
}

void BookChooser::openAtWorkingDirectory()
{
    const QString working = QDir::currentPath();
    driveList->setDrive(volumes_.volumeOf(working));
    run([this, &working] {
        folderList->setPath(working);
        fileList->setPath(folderList->path());
    });
}

void BookChooser::connectHandlers()
{
    connect(driveList, &DriveListBox::driveChanged, this, [this] { run([this] { onDriveChanged(); }); });
    connect(folderList, &DirListBox::folderChanged, this, [this] { run([this] { onFolderChanged(); }); });
    connect(folderList, &DirListBox::folderClicked, this, [this] { run([this] { onFolderClicked(); }); });
    connect(fileList, &FileListBox::fileClicked, this, [this] { run([this] { onFileClicked(); }); });
    connect(okButton, &QPushButton::clicked, this, [this] { run([this] { onOkClicked(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { run([this] { onCancelClicked(); }); });
}

void BookChooser::showModeless()
{
    show();
    activateWindow();
    driveList->setFocus();
}

void BookChooser::run(const std::function<void()> &handler)
{
    runHandler(messages_, handler);
}

void BookChooser::onDriveChanged()
{
    // 1. The folder list opens the drive's current folder. A drive that cannot be read stops
    //    the handler here, and the drive list goes back to the drive of the folder still open,
    //    so the three lists keep agreeing.
    try {
        folderList->setPath(driveList->drive());
    } catch (const Failure &) {
        driveList->setDrive(volumes_.volumeOf(folderList->path()));
        throw;
    }
    // 2.
    fileList->setPath(folderList->path());
    // 3.
    pathBox->setText(folderList->path());
}

void BookChooser::onFolderChanged()
{
    // 1.
    fileList->setPath(folderList->path());
    // 2.
    pathBox->setText(folderList->path());
}

void BookChooser::onFolderClicked()
{
    // The same steps as a change, with the folder the list has open.
    onFolderChanged();
}

void BookChooser::onFileClicked()
{
    pathBox->setText(joinPath(fileList->path(), fileList->fileName()));
}

void BookChooser::onOkClicked()
{
    // 1. Reaching the main window's record source loads the main window first; the name is
    //    passed on as typed, and the record source judges it when it opens.
    mainWindow_.ensureLoaded();
    mainWindow_.navigator->setDatabaseName(pathBox->text());
    // 2.
    hide();
    // 3. Showing the main window the first time opens its record source on that name.
    mainWindow_.showModeless();
}

void BookChooser::onCancelClicked()
{
    hide();
    mainWindow_.showModeless();
}

void BookChooser::closeEvent(QCloseEvent *event)
{
    // Nothing else is on screen and the main window never loaded: the program ends here, and
    // no settings are written.
    event->accept();
    endProgram_();
}
