/*
 * Reads PDF files back by running poppler's command-line tools as child processes and parsing what
 * they print. Each query starts its own process through run(), so nothing is cached between calls.
 * Every failure of a tool, whether a timeout, a crash or a nonzero exit, becomes an empty result:
 * 0 pages, an empty size, empty text or a null image.
 */
#include "support/PdfPages.h"

#include "support/ChildProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
// Gives back only standard output. It is empty when the tool runs longer than 60 s, crashes or
// exits with a nonzero code.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    startOnThreadOfItsOwn(process, [&] { process.start(program, arguments); });
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString info(const QString &pdf, const char *field)
{
    // The expression builds, for field "Pages", the pattern ^Pages:\s*(.*)$ run over every line.
    // Output "Pages:          3" then yields "3", and a missing field yields an empty string.
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    return line.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).trimmed();
}
} // namespace

namespace pdfpages {
int pageCount(const QString &pdf) { return info(pdf, "Pages").toInt(); }

QSizeF pageSizePoints(const QString &pdf)
{
    // For "612 x 792 pts (letter)" this gives QSizeF(612, 792). Text that does not match gives an
    // empty size.
    static const QRegularExpression size(QStringLiteral("([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = size.match(info(pdf, "Page size"));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

// The "-" argument sends the text to standard output, which run() collects.
QString text(const QString &pdf) { return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}); }

QImage pageImage(const QString &pdf, int dpi)
{
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("page"));
    // With -singlefile and -f 1 the tool writes only the first page, as stem.png with no page
    // number in the name. That is the file read below; when the tool failed, no such file exists
    // and the image is null.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), pdf, stem});
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

bool inked(const QImage &page, int x, int y, int threshold)
{
    // Coordinates outside the page count as no ink rather than failing.
    if (!page.valid(x, y))
        return false;
    const QRgb p = page.pixel(x, y);
    return qRed(p) < threshold && qGreen(p) < threshold && qBlue(p) < threshold;
}
} // namespace pdfpages
