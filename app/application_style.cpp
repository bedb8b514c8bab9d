#include "application_style.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/addressbook.png")));
    app.setApplicationName(QStringLiteral("addressbook"));
}
