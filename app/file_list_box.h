// The file list of the file chooser: every visible file in Path, sorted by name. Clicking a
// file, or moving to it or picking it with the keys, raises Click.
#pragma once

#include <QListWidget>

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString path() const { return path_; }
    // Lists the files of a folder; listing the same folder again keeps the picked file if it is
    // still there. A folder that cannot be read throws a Failure and the list stays as it was.
    void setPath(const QString &path);
    // The picked file's name, without its folder; empty when none is picked.
    QString fileName() const;

    // The listed names, in their order.
    QStringList names() const;

signals:
    void fileClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString path_;
};
