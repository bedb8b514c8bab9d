#include "app/application_style.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>

void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

void applyApplicationStyle(QApplication &app)
{
    registerResources();
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    QApplication::setFont(font);
    // While browsing, the entry boxes are disabled but still show the entry the user is reading:
    // keep their text dark enough to read, while disabled buttons stay greyed out.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x3c, 0x3c, 0x3c));
    QApplication::setPalette(palette);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/addressbook.png")));
    app.setApplicationName(QStringLiteral("addressbook"));
}
