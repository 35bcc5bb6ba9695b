#pragma once
// Reading printed PDF files back with poppler's tools, as a person checks a printout: the
// page count and size, the text on the pages, and a page as a picture at a given resolution.
#include <QImage>
#include <QSizeF>
#include <QString>

namespace pdfpages {
// The number of pages and the first page's size in points (pdfinfo); 0 and an empty size
// when the file cannot be read.
int pageCount(const QString &pdf);
QSizeF pageSizePoints(const QString &pdf);
// The text of all pages (pdftotext, reading order).
QString text(const QString &pdf);
// The first page rendered at `dpi` (pdftoppm); null when it fails.
QImage pageImage(const QString &pdf, int dpi = 96);
// Whether a pixel is darker than a light grey on every channel (ink on white paper).
bool inked(const QImage &page, int x, int y, int threshold = 128);
} // namespace pdfpages
