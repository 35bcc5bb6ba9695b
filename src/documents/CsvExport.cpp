/*
 * Builds the whole spreadsheet export in memory as code-page-1251 bytes. Each header line is a
 * caption and a value joined by ";", in a fixed order. The captions come from GetMsg, the label
 * texts from the caller, and the values from the header and the parameters. The sample rows follow
 * the header lines.
 */
#include "documents/CsvExport.h"

#include "localisation/Localize.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cmath>

namespace {
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

// A CSV value: always three decimals, with the user's decimal separator and no thousands
// grouping, so a spreadsheet in the same locale reads it as one number.
QString threeDecimals(double value, QLocale locale)
{
    // Without grouping, 1234.5 in a locale such as Russian prints as "1234,500" and not "1
    // 234,500", so a spreadsheet keeps it as one number.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 3);
}

void addLine(QByteArray &out, const QString &text)
{
    // Each line is encoded on its own before its CR LF is added.
    out += toCp1251(text);
    out += LineEnd;
}

QString field(const QString &name, const QString &value) { return name + u';' + value; }
} // namespace

QByteArray CsvExportBytes(const TRGHeader &header, const TRGParams &params, QByteArrayView samples,
                          const CsvLabels &labels, const QLocale &locale)
{
    // A Count above the bytes given lists only those bytes; a negative Count lists none.
    const qsizetype count = std::clamp<qsizetype>(params.Count, 0, samples.size());
    QByteArray out;
    out.reserve(600 + count * 10);

    addLine(out, GetMsg(QStringLiteral("Рефлектограмма"), 102));
    addLine(out, field(GetMsg(QStringLiteral("Дата/Вермя измерения:"), 105),
                       QString::asprintf(" %02i-%02i-%04i %02i:%02i", header.Day, header.Month,
                                         2000 + header.Year, header.Hour, header.Minute)));
    addLine(out, QString());
    const QString unit = readoutUnitText(params.Units);
    // readoutUnitText gives an empty text for any unit other than metres or feet, and the length
    // line is then left out.
    if (!unit.isEmpty())
        addLine(out, field(GetMsg(QStringLiteral("Длина анализируемого участка линии"), 13) + QStringLiteral(", ") + unit,
                           threeDecimals(params.Length, locale)));
    addLine(out, field(GetMsg(QStringLiteral("Количество отсчетов"), 106), QString::number(params.Count)));
    addLine(out, field(GetMsg(QStringLiteral("Длительность зондирующего импульса"), 15) + QStringLiteral(", ")
                           + GetMsg(QStringLiteral("нс"), 6),
                       QString::number(truncToInt32(params.PulseNs))));
    addLine(out, field(GetMsg(QStringLiteral("Усиление"), 14) + QStringLiteral(", ") + GetMsg(QStringLiteral("дБ"), 7),
                       QString::number(params.GainDb)));
    addLine(out, field(GetMsg(QStringLiteral("Усреднение"), 16), QString::number(header.Averages)));
    addLine(out, field(GetMsg(QStringLiteral("Название кабеля"), 18), header.cableName()));
    addLine(out, field(labels.kukLabel, threeDecimals(params.ShownKuk, locale)));
    addLine(out, field(labels.impedanceLabel, QString::number(header.Impedance)));
    addLine(out, QString());
    addLine(out, field(GetMsg(QStringLiteral("Номер отсчета"), 103), GetMsg(QStringLiteral("Отсчеты"), 104)));

    for (qsizetype i = 0; i < count; ++i) {
        out += QByteArray::number(i);
        out += ';';
        // The byte is read as unsigned: 0xC8 prints as 200, not -56.
        out += QByteArray::number(std::uint8_t(samples[i]));
        out += LineEnd;
    }
    return out;
}
