#include "app/frm_open.h"

#include "app/dir_list_box.h"
#include "app/drive_list_box.h"
#include "app/file_list_box.h"
#include "app/folder_listing.h"
#include "app/form1.h"
#include "app/run_handler.h"
#include "app/twips.h"
#include "base/failure.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

FrmOpen::FrmOpen(Form1 &form1, MessageBox &messages, Volumes::Source volumes, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
    , form1_(form1)
    , messages_(messages)
    , volumes_(std::move(volumes))
{
    setObjectName(QStringLiteral("frmOpen"));
    setWindowTitle(QStringLiteral("Form2"));
    // Sizable, with the toolkit's close, minimize and maximize buttons; the size is the area
    // inside the frame, so OK and Cancel are whole.
    resize(twipsSize(6525, 5955));
    endProgram_ = [] { QCoreApplication::exit(0); };

    Drive1 = new DriveListBox(volumes_, this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(twipsRect(360, 360, 1455, 315));
    Drive1->setAccessibleName(QStringLiteral("Drive"));
    Dir1 = new DirListBox(
        volumes_, [this](const std::function<void()> &handler) { run(handler); }, this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(twipsRect(360, 720, 2775, 3465));
    Dir1->setAccessibleName(QStringLiteral("Folders"));
    File1 = new FileListBox(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(twipsRect(3360, 720, 2775, 3600));
    File1->setAccessibleName(QStringLiteral("Files"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(120, 4560, 6135, 375));
    Text1->setMaxLength(std::numeric_limits<int>::max());
    Text1->setAccessibleName(QStringLiteral("Path"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(1920, 5280, 1575, 495));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twipsRect(3960, 5280, 1815, 495));

    const QWidget *order[] = {Drive1, Dir1, File1, Text1, cmdOK, cmdCancel};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i]), const_cast<QWidget *>(order[i + 1]));

    openAtWorkingDirectory();
    connectHandlers();
}

void FrmOpen::openAtWorkingDirectory()
{
    const QString working = QDir::currentPath();
    Drive1->setDrive(volumes_.volumeOf(working));
    run([this, &working] {
        Dir1->setPath(working);
        File1->setPath(Dir1->Path());
    });
}

void FrmOpen::connectHandlers()
{
    connect(Drive1, &DriveListBox::Change, this, [this] { run([this] { Drive1_Change(); }); });
    connect(Dir1, &DirListBox::Change, this, [this] { run([this] { Dir1_Change(); }); });
    connect(Dir1, &DirListBox::Click, this, [this] { run([this] { Dir1_Click(); }); });
    connect(File1, &FileListBox::Click, this, [this] { run([this] { File1_Click(); }); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { run([this] { cmdOK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { run([this] { cmdCancel_Click(); }); });
}

void FrmOpen::showModeless()
{
    show();
    activateWindow();
    Drive1->setFocus();
}

void FrmOpen::run(const std::function<void()> &handler)
{
    runHandler(messages_, handler);
}

void FrmOpen::Drive1_Change()
{
    // 1. The folder list opens the drive's current folder. A drive that cannot be read stops
    //    the handler here, and the drive list goes back to the drive of the folder still open,
    //    so the three lists keep agreeing.
    try {
        Dir1->setPath(Drive1->Drive());
    } catch (const Failure &) {
        Drive1->setDrive(volumes_.volumeOf(Dir1->Path()));
        throw;
    }
    // 2.
    File1->setPath(Dir1->Path());
    // 3.
    Text1->setText(Dir1->Path());
}

void FrmOpen::Dir1_Change()
{
    // 1.
    File1->setPath(Dir1->Path());
    // 2.
    Text1->setText(Dir1->Path());
}

void FrmOpen::Dir1_Click()
{
    // The same steps as a change, with the folder the list has open.
    Dir1_Change();
}

void FrmOpen::File1_Click()
{
    Text1->setText(joinPath(File1->Path(), File1->FileName()));
}

void FrmOpen::cmdOK_Click()
{
    // 1. Reaching the main window's record source loads the main window first; the name is
    //    passed on as typed, and the record source judges it when it opens.
    form1_.ensureLoaded();
    form1_.datAddressBook->setDatabaseName(Text1->text());
    // 2.
    hide();
    // 3. Showing the main window the first time opens its record source on that name.
    form1_.showModeless();
}

void FrmOpen::cmdCancel_Click()
{
    hide();
    form1_.showModeless();
}

void FrmOpen::closeEvent(QCloseEvent *event)
{
    // Nothing else is on screen and the main window never loaded: the program ends here, and
    // no settings are written.
    event->accept();
    endProgram_();
}
