// The drive list of the file chooser: a drop-down of the mounted volumes, each shown by its
// mount path. Change is raised when the user picks another volume, never by the program.
#pragma once

#include <QComboBox>

class Volumes;

class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(const Volumes &volumes, QWidget *parent = nullptr);

    // The chosen volume, as its mount path.
    QString drive() const { return currentText(); }
    // Shows `drive` as the chosen one, raising no Change; an unknown name changes nothing.
    void setDrive(const QString &drive);

signals:
    void driveChanged();

private:
    bool settingDrive_ = false;
};
