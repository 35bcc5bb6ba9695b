// The CSV export's bytes and the Save As naming rules, without a window.
#include "documents/CsvExport.h"
#include "documents/SaveAsTarget.h"
#include "localisation/Progcontrol.h"
#include "platform/CodePage.h"
#include "TdrBytes.h"

#include <QTest>

namespace {
// A document of the given samples under the test header (100 m in metres, Kuk 1.5, 25 ns,
// 6 dB, cable "RK-75", 50 ohm, 2026-12-14 05:48).
struct Document {
    RGDocData data;
    TRGParams params;

    explicit Document(const QByteArray &samples, const QByteArray &headerBytes = tdrbytes::header())
    {
        // The raw and viewed samples get the same bytes, with N as their count and Loaded set, so
        // GetParams derives params from this header and these samples as for a document that was
        // opened.
        data.Header = TRGHeader::fromBytes(headerBytes);
        data.Samples = samples;
        data.ViewSamples = samples;
        data.N = int(samples.size());
        data.Loaded = true;
        GetParams(data, params);
    }

    QByteArray csv(const QLocale &locale = QLocale::c()) const
    {
        // The two labels start the Kuk and impedance lines ("PVF;1.500", "R:;50"). The default C
        // locale gives a decimal point and no grouping separator.
        return CsvExportBytes(data.Header, params, data.Samples, {QStringLiteral("PVF"), QStringLiteral("R:")}, locale);
    }
};

QByteArray crlfLines(const QStringList &lines)
{
    // Each expected line, the empty ones included, is converted to CP1251 and ends in CRLF, so the
    // result is the exact byte sequence the export must write.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toCp1251(line) + "\r\n";
    return bytes;
}

QStringList headerLines(const QString &lengthLine, const QString &kuk, int count)
{
    // Gives twelve lines without the length line and thirteen with it: title, date, blank,
    // optional length, count, pulse, gain, averages, cable, Kuk, R:, blank, column heading. The
    // sample rows follow these.
    QStringList lines = {QStringLiteral("Рефлектограмма"), QStringLiteral("Дата/Вермя измерения:; 14-12-2026 05:48"), QString()};
    if (!lengthLine.isEmpty())
        lines << lengthLine;
    lines << QStringLiteral("Количество отсчетов;%1").arg(count)
          << QStringLiteral("Длительность зондирующего импульса, нс;25") << QStringLiteral("Усиление, дБ;6")
          << QStringLiteral("Усреднение;1") << QStringLiteral("Название кабеля;RK-75") << QStringLiteral("PVF;") + kuk
          << QStringLiteral("R:;50") << QString() << QStringLiteral("Номер отсчета;Отсчеты");
    return lines;
}
} // namespace

class CsvExportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With unit 0 the Kuk is shown as the stored factor, 1.500. The test that changes the unit
    // sets it back to 0.
    void initTestCase() { SetKukUnit(0); }

    void exactBytes_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("rangeExp");
        QTest::addColumn<QString>("lengthLine");
        // The length is 12.5 m × 2^rangeExp, so 3 gives 100 and 7 gives 1600, written without a
        // thousands separator. Unit code 2 leaves out the length line.
        QTest::newRow("metres") << 0 << 3 << QStringLiteral("Длина анализируемого участка линии, м;100.000");
        QTest::newRow("feet") << 1 << 3 << QStringLiteral("Длина анализируемого участка линии, фт;300.000");
        QTest::newRow("long range, no grouping") << 0 << 7 << QStringLiteral("Длина анализируемого участка линии, м;1600.000");
        QTest::newRow("unknown unit: no length line") << 2 << 3 << QString();
    }

    void exactBytes()
    {
        QFETCH(int, units);
        QFETCH(int, rangeExp);
        QFETCH(QString, lengthLine);
        QByteArray header = tdrbytes::header();
        // In the test header, offset 148 holds the unit code and offset 80 the range exponent.
        tdrbytes::put8(header, 148, units);
        tdrbytes::put8(header, 80, rangeExp);
        // Falling steps only: no pulse edge, so the length is the range itself.
        const Document doc(QByteArray("\xff\x80\x7f", 3), header);
        QStringList lines = headerLines(lengthLine, QStringLiteral("1.500"), 3);
        lines << QStringLiteral("0;255") << QStringLiteral("1;128") << QStringLiteral("2;127");
        const QByteArray csv = doc.csv();
        QCOMPARE(csv, crlfLines(lines));
        // There are 12 or 13 header lines plus one line for each sample, which is 3 here.
        QCOMPARE(csv.count("\r\n"), (lengthLine.isEmpty() ? 12 : 13) + 3);
        QVERIFY(!csv.contains("\n\n") && !csv.contains("\r\r"));
    }

    void russianLocaleWritesDecimalComma()
    {
        QByteArray header = tdrbytes::header();
        tdrbytes::put8(header, 80, 7);   // 1600 m: a grouping separator would show here
        const Document doc(QByteArray(120, '\x7f'), header);
        const QByteArray csv = doc.csv(QLocale(QLocale::Russian, QLocale::Russia));
        // Splitting at LF leaves each line ending in its CR. Index 3 is the length line, index 9
        // the Kuk line, and sample i is at index 13 + i.
        const QList<QByteArray> lines = csv.split('\n');
        QCOMPARE(lines[3], toCp1251(QStringLiteral("Длина анализируемого участка линии, м;1600,000\r")));
        QCOMPARE(lines[9], QByteArray("PVF;1,500\r"));
        // Integers are never localised: sample numbers stay plain.
        QCOMPARE(lines[13 + 119], QByteArray("119;127\r"));
    }

    void velocityFactorAsDisplayed()
    {
        // Unit 1 is in force only while the Document is built and is reset before export, yet the
        // line reads 0.667 (1 / 1.5). So GetParams fixes the shown value in params.
        SetKukUnit(1);
        const Document doc(QByteArray(120, '\x7f'));
        SetKukUnit(0);
        QVERIFY(doc.csv().contains("\r\nPVF;0.667\r\n"));
    }

    void listsOnlyTheCountedSamples()
    {
        // The live document's buffer is longer than its trace.
        Document doc(QByteArray(200, '\x7f'));
        // The buffer keeps all 200 bytes, but Count 120 limits the rows to 13 header lines plus
        // 120 samples, the last being sample 119.
        doc.params.Count = 120;
        const QByteArray csv = doc.csv();
        QCOMPARE(csv.count("\r\n"), 13 + 120);
        QVERIFY(csv.endsWith("\r\n119;127\r\n"));
    }

    void saveAsTargets_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("csv");
        QTest::newRow("tdr") << "/d/a.tdr" << 1 << "/d/a.tdr" << false;
        // Type 2 always writes CSV. The last extension, in any case, is replaced by ".csv", and
        // ".csv" is added when the name has no extension. A dot in the folder name is not taken as
        // an extension.
        QTest::newRow("csv type, tdr name") << "/d/data.tdr" << 2 << "/d/data.csv" << true;
        QTest::newRow("csv type, csv name") << "/d/data.csv" << 2 << "/d/data.csv" << true;
        QTest::newRow("csv type, upper-case CSV") << "/d/data.CSV" << 2 << "/d/data.csv" << true;
        QTest::newRow("csv type, two dots") << "/d/line.3.tdr" << 2 << "/d/line.3.csv" << true;
        QTest::newRow("csv type, no extension") << "/d.x/data" << 2 << "/d.x/data.csv" << true;
    }

    void saveAsTargets()
    {
        QFETCH(QString, chosen);
        QFETCH(int, type);
        QFETCH(QString, written);
        QFETCH(bool, csv);
        const SaveAsTarget target = saveAsTarget(chosen, type);
        QCOMPARE(target.csv, csv);
        QCOMPARE(target.writtenFile, written);
    }
};

QTEST_GUILESS_MAIN(CsvExportTest)
#include "tst_csv_export.moc"
