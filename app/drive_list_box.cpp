/*
 * Fills a combo box with the volumes' paths and reports index changes, except those setDrive
 * makes.
 */
#include "app/drive_list_box.h"

#include "app/volumes.h"

DriveListBox::DriveListBox(const Volumes &volumes, QWidget *parent)
    : QComboBox(parent)
{
    // Filled before connecting, as the first item becomes current here and would raise
    // driveChanged.
    addItems(volumes.paths());
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!settingDrive_)
            emit driveChanged();
    });
}

void DriveListBox::setDrive(const QString &drive)
{
    const int index = findText(drive, Qt::MatchExactly);
    if (index < 0)
        return;
    settingDrive_ = true;
    setCurrentIndex(index);
    settingDrive_ = false;
}
