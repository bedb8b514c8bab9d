// What a printed PDF shows, read back with poppler's pdftotext and pdffonts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The lines of each page, top to bottom, as laid out on the page: an empty line printed between
// two others shows as an empty string; empty lines at the end of a page leave no trace. Text is
// NFKC-normalised, since ligatures such as "fi" come back as one character.
QList<QStringList> pdfPages(const QString &pdf);
// All pages' lines in one list.
QStringList pdfLines(const QString &pdf);
// Where each printed line starts, in points from the page's left edge, top to bottom.
QList<double> pdfLineStarts(const QString &pdf);
// The names of the fonts embedded, as pdffonts gives them ("DejaVuSerif-Italic").
QStringList pdfFonts(const QString &pdf);
