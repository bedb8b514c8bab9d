#include "application_style.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

void applyApplicationStyle(QApplication &app)
{
    // The pictures live in this static library, so they are registered by hand.
    Q_INIT_RESOURCE(resources);
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/addressbook.png")));
    app.setApplicationName(QStringLiteral("addressbook"));
}
