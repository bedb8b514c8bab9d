#include "printing/print_faces.h"

#include <QRawFont>

QFont printerFont(const PrintFont &font)
{
    QFont qt;
    // An empty name leaves the toolkit's default face, the one the system would print in.
    if (!font.name.isEmpty())
        qt.setFamily(font.name);
    qt.setItalic(font.italic);
    qt.setPointSizeF(static_cast<double>(font.size));
    return qt;
}

std::vector<PrintFace> printFacesOf(const QString &family)
{
    // The face the toolkit picks for the name is the one it draws and embeds when it prints.
    const QRawFont upright = QRawFont::fromFont(printerFont(PrintFont{family, false, 12.0f}));
    if (!upright.isValid() || upright.familyName().compare(family, Qt::CaseInsensitive) != 0)
        return {};
    std::vector<PrintFace> faces{{upright.styleName(), false}};
    // Without a slanted face of its own the upright one would be slanted: no italic to offer.
    const QRawFont italic = QRawFont::fromFont(printerFont(PrintFont{family, true, 12.0f}));
    if (italic.isValid() && italic.familyName().compare(family, Qt::CaseInsensitive) == 0
        && italic.styleName() != upright.styleName() && italic.style() != QFont::StyleNormal)
        faces.push_back({italic.styleName(), true});
    return faces;
}
