/*
 * Builds the texts of the single-reflectogram and comparison reports from a reflectogram's header
 * and decoded parameters, and works out where their graph pictures go. Numbers are formatted with
 * fixed printf widths, and words are fetched through GetMsg by message number. Headers of the old
 * form (isNewForm false) carry no date, cable or impedance, so those fields get the "unknown"
 * messages or "---". Each marker set gives two positions measured from an origin and a third text
 * with their absolute distance.
 */
#include "documents/PrintTexts.h"

#include "localisation/Localize.h"

#include <QLocale>
#include <cmath>

namespace {
QString impedanceText(const TRGHeader &header)
{
    // Any impedance other than 75 prints as 50, so the text is always "75 " or "50 " followed by
    // message 3.
    return QString::fromLatin1(header.Impedance == 75 ? "75 " : "50 ") + GetMsg(QStringLiteral("Ом"), 3);
}

QString markerText(double distance, const QString &unit)
{
    // Six characters wide with two decimals, then a space and the unit: 12.5 gives " 12.50 " and
    // the unit.
    return QString::asprintf("%6.2f ", distance) + unit;
}

QString comparisonLength(double value, const QString &unit)
{
    // Width and precision are passed as arguments, giving a five-wide, two-decimal field: 3.14159
    // gives " 3.14 " and the unit.
    return QString::asprintf("%*.*f ", 5, 2, value) + unit;
}
} // namespace

QChar systemDateSeparator()
{
    // The first character that is not a letter, a quote or a space wins. Letters are the day,
    // month and year fields, and quotes enclose literal text in Qt formats. "dd.MM.yyyy" yields
    // '.', while a format of only letters and spaces falls through to '/'.
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    for (const QChar c : format)
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    return u'/';
}

QString kukCaption(int kukUnit) { return kukUnit == 1 ? QStringLiteral("VOP") : QStringLiteral("PVF"); }

SingleReportTexts singleReportTexts(const RGDocData &doc, const TRGParams &params, const QString &rangeText,
                                    const QDateTime &now, QChar dateSeparator)
{
    const TRGHeader &h = doc.Header;
    const bool newForm = h.isNewForm();
    const QString unit = lengthUnitText(params.Units);
    SingleReportTexts t;
    t.caption = QStringLiteral("%1 - %2 (%3)").arg(GetMsg(QStringLiteral("Печать документа"), 9), doc.FileName, h.name());
    t.title = GetMsg(QStringLiteral("Рефлектограмма кабеля"), 10);
    t.names = QStringLiteral("%1: %2").arg(GetMsg(QStringLiteral("Название измерения"), 11), params.Name);
    // A live document, or one without a file name, gets no file-name line.
    if (!doc.FileName.isEmpty() && !doc.Live)
        t.names = QStringLiteral("%1 \n\r%2: %3").arg(t.names, GetMsg(QStringLiteral("Имя файла"), 12), doc.FileName);
    // Old-form headers leave measured empty. The stored year is shown with 2000 added, so a stored
    // 7 prints as 2007.
    if (newForm)
        t.measured = GetMsg(QStringLiteral("Дата/Вермя измерения:"), 17)
                     + QString::asprintf(" %02i-%02i-%04i %02i:%02i", h.Day, h.Month, h.Year + 2000, h.Hour, h.Minute);
    t.length = rangeText;
    t.pulse = QString::asprintf("%4.0f ", params.PulseNs) + GetMsg(QStringLiteral("нс"), 6);
    // The int cast truncates toward zero: 12.7 dB prints as "12 ".
    t.gain = QString::asprintf("%i ", int(params.GainDb)) + GetMsg(QStringLiteral("дБ"), 7);
    t.averages = QString::number(int(params.Averages));
    // The cable name is padded to 16 characters, as a fixed-width field.
    t.cableType = newForm ? QStringLiteral("%1 %2").arg(GetMsg(QStringLiteral("Тип кабеля:"), 18), h.cableName().leftJustified(16))
                          : GetMsg(QStringLiteral("Неизвестный тип"), 8);
    // Three decimals, at least four wide: 0.6666 gives "0.667".
    t.kuk = QString::asprintf("%4.3f", params.ShownKuk);
    t.impedance = newForm ? impedanceText(h) : GetMsg(QStringLiteral("Неизвестно"), 19);
    // The positions are shifted by doc.PrePulse to count from the pulse edge, but the distance is
    // not. With markers at 150 and 100 and PrePulse 20, the texts are 130.00, 80.00 and 50.00.
    t.markers[0] = markerText(params.Marker1Dist - doc.PrePulse, unit);
    t.markers[1] = markerText(params.Marker2Dist - doc.PrePulse, unit);
    t.markers[2] = markerText(std::abs(params.Marker1Dist - params.Marker2Dist), unit);
    const QString format = QStringLiteral("dd%1MM%1yyyy hh:mm").arg(dateSeparator);
    // The C locale keeps the digits Latin whatever the system locale; only the separator comes
    // from the caller.
    t.printed = QStringLiteral("%1  %2").arg(GetMsg(QStringLiteral("Дата/Вермя печати:"), 20), QLocale::c().toString(now, format));
    return t;
}

ComparisonColumnTexts comparisonColumnTexts(const TRGHeader &h, const TRGParams &p)
{
    const QString unit = lengthUnitText(p.Units);
    ComparisonColumnTexts t;
    t.name = p.Name;
    // The column shows the reflectogram's own Length, not a range text from the main window.
    t.length = comparisonLength(p.Length, unit);
    t.pulse = QString::asprintf("%3.0f ", p.PulseNs) + GetMsg(QStringLiteral("нс"), 6);
    t.gain = QString::asprintf("%i ", int(p.GainDb)) + GetMsg(QStringLiteral("дБ"), 7);
    t.averages = QString::number(int(p.Averages));
    // Here the year is printed as stored, padded to two digits, with no 2000 added.
    t.measured = QString::asprintf("%02i-%02i-%02i/\r%02i:%02i", h.Day, h.Month, h.Year, h.Hour, h.Minute);
    if (h.isNewForm()) {
        t.cable = h.cableName();
        t.kuk = QString::asprintf("%*.*f", 4, 3, p.ShownKuk);
        t.impedance = impedanceText(h);
    } else {
        t.cable = t.kuk = t.impedance = QStringLiteral("---");
    }
    return t;
}

QString comparisonFileNames(const TRGParams &reference, const TRGParams &compared)
{
    QString text;
    // Title decides whether a line appears, but Path is what is printed.
    if (!reference.Title.isEmpty())
        text = QStringLiteral("%1 %2").arg(GetMsg(QStringLiteral("Имя файла опорной рефлектограммы (РФГ№1):"), 43), reference.Path);
    if (!compared.Title.isEmpty()) {
        if (!text.isEmpty())
            text += u'\n';   // each name on a line of its own: the label has room for two
        text += QStringLiteral("%1 %2").arg(GetMsg(QStringLiteral("Имя файла сравниваемой рефлектограммы (РФГ№2):"), 44), compared.Path);
    }
    return text;
}

std::array<QString, 3> comparisonMarkerTexts(double marker1, double marker2, double origin, int units)
{
    const QString unit = lengthUnitText(units);
    return {comparisonLength(marker1 - origin, unit), comparisonLength(marker2 - origin, unit),
            comparisonLength(std::abs(marker1 - marker2), unit)};
}

QString comparisonPrintedText(const QDateTime &now)
{
    return QStringLiteral("%1  %2").arg(GetMsg(QStringLiteral("Дата/Вермя печати:"), 20),
                                        QLocale::c().toString(now, QStringLiteral("dd-MM-yyyy hh:mm")));
}

QString comparisonWarning(const std::array<int, 4> &arrowPositions)
{
    // Any of the four positions other than 10 yields message 45: {10,10,10,10} gives empty text,
    // {10,12,10,10} the warning.
    for (const int position : arrowPositions)
        if (position != 10)
            return GetMsg(QStringLiteral("Параметры отображения сравниваемой рефлектограммы были изменены!"), 45);
    return QString();
}

ComparisonPictures comparisonPictureHeights(int upperViewHeight, int lowerViewHeight, int upperTop)
{
    constexpr int Shared = 610;
    // Negative heights count as zero, and the 64-bit product keeps height × 610 from overflowing
    // int. With heights 300 and 100 the upper picture gets 457 and the lower 152 (both truncated,
    // 609 in all); with upperTop 40 the lower top is 512.
    const qint64 hU = std::max(upperViewHeight, 0);
    const qint64 hD = std::max(lowerViewHeight, 0);
    ComparisonPictures pictures;
    if (hU + hD == 0) {
        pictures.upperHeight = pictures.lowerHeight = Shared / 2;
    } else {
        pictures.upperHeight = int(hU * Shared / (hU + hD));
        pictures.lowerHeight = int(hD * Shared / (hU + hD));
    }
    pictures.lowerTop = upperTop + pictures.upperHeight + 15;
    return pictures;
}

QRect singleReportGraphPlace(int titleLeft, int titleWidth, int titleHeight, int reportHeight)
{
    // With titleHeight 60 and reportHeight 1000: top 160, height 760, width 1013. With the title
    // at left 0 and width 1000, left is 27. Each size is kept at least 1.
    const int top = titleHeight + 100;
    const int height = reportHeight - 100 - top + 20;
    const int width = height * 4 / 3;
    const int left = titleLeft + titleWidth - width + 40;
    return QRect(left, top, std::max(width, 1), std::max(height, 1));
}
