// What the printed reports say: the single report's filled labels for new- and old-form
// headers, files and the control-mode document, metres and feet; the comparison report's
// columns, file names, markers, warning and picture heights; the graph's place.
#include "documents/PrintTexts.h"

#include <QTest>

namespace {
// The header is dated 5 March, year byte 15, at 09:07. The single report prints the date as
// 05-03-2015 and the comparison as 05-03-15.
TRGHeader measuredOn5March2015(bool newForm, int impedance, const char *cable = "RK-75")
{
    TRGHeader h;
    h.setNameText(QStringLiteral("Linia 4"));
    h.Flags = newForm ? TRGHeader::NewFormFlag : 0;
    h.Day = 5;
    h.Month = 3;
    h.Year = 15;
    h.Hour = 9;
    h.Minute = 7;
    h.Impedance = std::uint8_t(impedance);
    const QByteArray name(cable);
    // Only the cable name's own bytes are written, starting at CableName's first byte; the rest of
    // the field keeps TRGHeader's defaults.
    std::copy(name.begin(), name.end(), h.CableName.begin());
    return h;
}

// Units 0 print metres and 1 print feet. Markers at 120.5 and 20.5 with PrePulse 20.5 give the
// marker texts 100.00, 0.00 and 100.00.
TRGParams block(int units)
{
    TRGParams p;
    p.Name = QStringLiteral("Linia 4");
    p.PulseNs = 25.0;
    p.GainDb = 12;
    p.Averages = 4;
    p.ShownKuk = 1.5;
    p.Length = 1000.0;
    p.Marker1Dist = 120.5;
    p.Marker2Dist = 20.5;
    p.Units = std::uint8_t(units);
    return p;
}
} // namespace

class PrintTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void singleReport_data()
    {
        QTest::addColumn<bool>("newForm");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("impedance");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("cableType");
        QTest::addColumn<QString>("impedanceText");
        QTest::addColumn<QString>("marker1");

        const QString nameLine = QStringLiteral("Название измерения: Linia 4");
        // The file-name line follows the name line after a space, "\n" and "\r".
        const QString withFile = nameLine + QStringLiteral(" \n\rИмя файла: /data/linia4.tdr");
        QTest::newRow("new form from a file, 75 ohm")
            << true << false << 75 << 0 << withFile << QStringLiteral("Дата/Вермя измерения: 05-03-2015 09:07")
            << QStringLiteral("Тип кабеля: RK-75           ") << QStringLiteral("75 Ом") << QStringLiteral("100.00 м");
        QTest::newRow("new form, 50 ohm, feet")
            << true << false << 50 << 1 << withFile << QStringLiteral("Дата/Вермя измерения: 05-03-2015 09:07")
            << QStringLiteral("Тип кабеля: RK-75           ") << QStringLiteral("50 Ом") << QStringLiteral("100.00 фт");
        // With the new-form flag clear, the date is empty and the cable and impedance read as
        // unknown, even though 75 is passed.
        QTest::newRow("old form: no date, unknown cable and impedance")
            << false << false << 75 << 0 << withFile << QString() << QStringLiteral("Неизвестный тип")
            << QStringLiteral("Неизвестно") << QStringLiteral("100.00 м");
        // A live document from control mode has a file name set, yet its names text stops after
        // the name line.
        QTest::newRow("control-mode document: no file-name line")
            << true << true << 75 << 0 << nameLine << QStringLiteral("Дата/Вермя измерения: 05-03-2015 09:07")
            << QStringLiteral("Тип кабеля: RK-75           ") << QStringLiteral("75 Ом") << QStringLiteral("100.00 м");
    }

    void singleReport()
    {
        QFETCH(bool, newForm);
        QFETCH(bool, live);
        QFETCH(int, impedance);
        QFETCH(int, units);
        RGDocData doc;
        doc.Header = measuredOn5March2015(newForm, impedance);
        doc.FileName = QStringLiteral("/data/linia4.tdr");
        doc.Live = live;
        doc.PrePulse = 20.5;
        // The print time and the date separator are passed in, so "14.12.2026 13:05" is fixed for
        // the test. u'.' puts the dots into the date.
        const SingleReportTexts t = singleReportTexts(doc, block(units), QStringLiteral("100 м"),
                                                      QDateTime(QDate(2026, 12, 14), QTime(13, 5)), u'.');
        QTEST(t.names, "names");
        QTEST(t.measured, "measured");
        QTEST(t.cableType, "cableType");
        QTEST(t.impedance, "impedanceText");
        QTEST(t.markers[0], "marker1");
        const QString unit = units == 1 ? QStringLiteral("фт") : QStringLiteral("м");
        // Marker texts are right-aligned in a 6-character number field: "  0.00" and then
        // "100.00".
        QCOMPARE(t.markers[1], QStringLiteral("  0.00 ") + unit);
        QCOMPARE(t.markers[2], QStringLiteral("100.00 ") + unit);
        QCOMPARE(t.caption, QStringLiteral("Печать документа - /data/linia4.tdr (Linia 4)"));
        QCOMPARE(t.title, QStringLiteral("Рефлектограмма кабеля"));
        QCOMPARE(t.length, QStringLiteral("100 м"));
        // The single report pads the pulse to four characters; the comparison column pads it to
        // three (" 25 нс").
        QCOMPARE(t.pulse, QStringLiteral("  25 нс"));
        QCOMPARE(t.gain, QStringLiteral("12 дБ"));
        QCOMPARE(t.averages, QStringLiteral("4"));
        QCOMPARE(t.kuk, QStringLiteral("1.500"));
        QCOMPARE(t.printed, QStringLiteral("Дата/Вермя печати:  14.12.2026 13:05"));
    }

    void longCableNameIsNotCut()
    {
        RGDocData doc;
        doc.Header = measuredOn5March2015(true, 75, "A cable name of 24 chars");
        const SingleReportTexts t = singleReportTexts(doc, block(0), QString(), QDateTime::currentDateTime(), u'/');
        // A 24-character name comes out whole, with no padding or truncation.
        QCOMPARE(t.cableType, QStringLiteral("Тип кабеля: A cable name of 24 chars"));
    }

    void comparisonColumns_data()
    {
        QTest::addColumn<bool>("newForm");
        QTest::addColumn<int>("impedance");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("cable");
        QTest::addColumn<QString>("kuk");
        QTest::addColumn<QString>("impedanceText");
        QTest::newRow("new form, 50 ohm") << true << 50 << 0 << QStringLiteral("1000.00 м") << QStringLiteral("RK-75")
                                          << QStringLiteral("1.500") << QStringLiteral("50 Ом");
        QTest::newRow("new form, 75 ohm, feet") << true << 75 << 1 << QStringLiteral("1000.00 фт")
                                                << QStringLiteral("RK-75") << QStringLiteral("1.500") << QStringLiteral("75 Ом");
        // An old-form header prints "---" for cable, kuk and impedance, while the length still
        // follows the units.
        QTest::newRow("old form") << false << 75 << 0 << QStringLiteral("1000.00 м") << QStringLiteral("---")
                                  << QStringLiteral("---") << QStringLiteral("---");
    }

    void comparisonColumns()
    {
        QFETCH(bool, newForm);
        QFETCH(int, impedance);
        QFETCH(int, units);
        const ComparisonColumnTexts t = comparisonColumnTexts(measuredOn5March2015(newForm, impedance), block(units));
        QCOMPARE(t.name, QStringLiteral("Linia 4"));
        QTEST(t.length, "length");
        QCOMPARE(t.pulse, QStringLiteral(" 25 нс"));
        QCOMPARE(t.gain, QStringLiteral("12 дБ"));
        QCOMPARE(t.averages, QStringLiteral("4"));
        QCOMPARE(t.measured, QStringLiteral("05-03-15/\r09:07"));
        QTEST(t.cable, "cable");
        QTEST(t.kuk, "kuk");
        QTEST(t.impedance, "impedanceText");
    }

    void comparisonFileNamesSkipReflectogramsWithoutFile_data()
    {
        QTest::addColumn<QString>("referenceTitle");
        QTest::addColumn<QString>("comparedTitle");
        QTest::addColumn<QString>("expected");
        const QString first = QStringLiteral("Имя файла опорной рефлектограммы (РФГ№1): /d/a.tdr");
        const QString second = QStringLiteral("Имя файла сравниваемой рефлектограммы (РФГ№2): /d/b.tdr");
        // Each reference with a non-empty title gets one line, and two lines are joined by '\n'.
        // An empty title, as a trace read from the device has, drops that reference's line.
        QTest::newRow("both files, a line each") << "a" << "b" << first + u'\n' + second;
        QTest::newRow("reference from the device") << "" << "b" << second;
        QTest::newRow("compared from the device") << "a" << "" << first;
        QTest::newRow("neither") << "" << "" << QString();
    }

    void comparisonFileNamesSkipReflectogramsWithoutFile()
    {
        QFETCH(QString, referenceTitle);
        QFETCH(QString, comparedTitle);
        TRGParams reference;
        reference.Title = referenceTitle;
        reference.Path = QStringLiteral("/d/a.tdr");
        TRGParams compared;
        compared.Title = comparedTitle;
        compared.Path = QStringLiteral("/d/b.tdr");
        QTEST(comparisonFileNames(reference, compared), "expected");
    }

    void comparisonMarkersCountFromTheOrigin()
    {
        const std::array<QString, 3> m = comparisonMarkerTexts(120.5, 20.5, 20.5, 0);
        QCOMPARE(m[0], QStringLiteral("100.00 м"));
        QCOMPARE(m[1], QStringLiteral(" 0.00 м"));
        QCOMPARE(m[2], QStringLiteral("100.00 м"));
        // With arguments 5.0, 1.0 and 0.0, the third text is 5.0 - 1.0 = 4.00, and units 1 switch
        // the suffix to feet.
        QCOMPARE(comparisonMarkerTexts(5.0, 1.0, 0.0, 1)[2], QStringLiteral(" 4.00 фт"));
    }

    void comparisonWarningOnAnyMovedArrow_data()
    {
        QTest::addColumn<int>("arrow");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("warned");
        // 10 is the middle position of every arrow, so no warning appears; 11 and 9 on any single
        // arrow each warn.
        QTest::newRow("all in the middle") << 0 << 10 << false;
        for (int arrow = 0; arrow < 4; ++arrow) {
            QTest::addRow("arrow %d one step up", arrow + 1) << arrow << 11 << true;
            QTest::addRow("arrow %d one step down", arrow + 1) << arrow << 9 << true;
        }
    }

    void comparisonWarningOnAnyMovedArrow()
    {
        QFETCH(int, arrow);
        QFETCH(int, position);
        std::array<int, 4> arrows{10, 10, 10, 10};
        // Only one of the four arrows leaves the middle in each row.
        arrows[size_t(arrow)] = position;
        const QString warning = comparisonWarning(arrows);
        QFETCH(bool, warned);
        QCOMPARE(warning, warned ? QStringLiteral("Параметры отображения сравниваемой рефлектограммы были изменены!") : QString());
    }

    void comparisonPictureHeights_data()
    {
        QTest::addColumn<int>("upperView");
        QTest::addColumn<int>("lowerView");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("lowerTop");
        // The two pictures share 610 pixels in the views' height ratio, and 0 by 0 counts as
        // equal. lowerTop is 100 + upper + 15: for example, 100 + 406 + 15 = 521.
        QTest::newRow("equal views") << 240 << 240 << 305 << 305 << 420;
        QTest::newRow("upper twice the lower") << 400 << 200 << 406 << 203 << 521;
        QTest::newRow("minimised window: equal pictures") << 0 << 0 << 305 << 305 << 420;
        QTest::newRow("a hidden lower view") << 300 << 0 << 610 << 0 << 725;
    }

    void comparisonPictureHeights()
    {
        QFETCH(int, upperView);
        QFETCH(int, lowerView);
        // Qualified with :: because this slot has the same name as the free function.
        const ComparisonPictures pictures = ::comparisonPictureHeights(upperView, lowerView, 100);
        QTEST(pictures.upperHeight, "upper");
        QTEST(pictures.lowerHeight, "lower");
        QTEST(pictures.lowerTop, "lowerTop");
    }

    void graphPlaceOfTheSingleReport()
    {
        // The title label (-4, 1043 wide, 25 high) on the 794-pixel page.
        QCOMPARE(singleReportGraphPlace(-4, 1043, 25, 794), QRect(294, 125, 785, 589));
    }

    void kukCaptions()
    {
        // Index 0 gives "PVF", the caption the comparison printout shows for the measured copies.
        QCOMPARE(kukCaption(0), QStringLiteral("PVF"));
        QCOMPARE(kukCaption(1), QStringLiteral("VOP"));
    }
};

// The functions tested here only build texts and rectangles, so no widget application is needed.
QTEST_GUILESS_MAIN(PrintTextsTest)
#include "tst_print_texts.moc"
