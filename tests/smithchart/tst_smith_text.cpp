// Number texts with SI prefixes, shared by the chart's read-outs and the frequency field.
#include "smithchart/SmithText.h"

#include <QTest>

// Checks SmithText's number formatting, prefix reduction, prefix key lookup and plain-number
// parsing against fixed data rows.
class TstSmithText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paramToString_data();
    void paramToString();
    void paramReduce_data();
    void paramReduce();
    void prefixKeys();
    void plainNumbers();
};

void TstSmithText::paramToString_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("showPoint");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("expected");

    // With four digits the mantissa keeps four significant figures: 1.5e6 is reduced by the M
    // prefix to 1.5 and printed as 1.500.
    QTest::newRow("mega") << "" << 1.5e6 << 4 << true << false << "1.500 MHz";
    QTest::newRow("zero") << "" << 0.0 << 4 << true << false << "0.000 Hz";
    QTest::newRow("negative milli") << "" << -2.5e-3 << 4 << true << false << "-2.500 mHz";
    // With showPoint off, trailing zeros go, so the same 1.5e6 prints as 1.5.
    QTest::newRow("without point") << "" << 1.5e6 << 4 << false << false << "1.5 MHz";
    // 5e21 is past the largest prefix, so the mantissa stays 5000; that is still below 10^4, so it
    // prints plainly, with a bare trailing point because showPoint is on.
    QTest::newRow("largest prefix, mantissa 5000") << "" << 5e21 << 4 << true << false
                                                   << "5000. EHz";
    // 5e22 leaves a mantissa of 50000, which reaches 10^digits (10^4 here), so the number switches
    // to exponent form.
    QTest::newRow("mantissa of 10^digits in exponent form")
        << "" << 5e22 << 4 << true << false << "5.000e+04 EHz";
    // 1e-19 is below the smallest prefix, so it is printed as zero with no prefix rather than with
    // a tiny mantissa.
    QTest::newRow("below the smallest prefix is zero") << "" << 1e-19 << 4 << true << false
                                                       << "0.000 Hz";
    QTest::newRow("micro") << "" << 0.0005 << 4 << true << false << QStringLiteral("500.0 \u00B5Hz");
    QTest::newRow("no prefix below 1000") << "" << 999.0 << 4 << true << false << "999.0 Hz";
    QTest::newRow("russian") << "" << 1.5e6 << 4 << true << true << QStringLiteral("1.500 МГц");
    QTest::newRow("russian micro") << "" << 2e-6 << 4 << true << true
                                   << QStringLiteral("2.000 мкГц");
    // When a text is appended to, a positive value is set off by two spaces and a negative one by
    // one, so the minus sign takes the second space's place.
    QTest::newRow("appended positive: two spaces") << "Start" << 1e6 << 4 << false << false
                                                   << "Start  1 MHz";
    QTest::newRow("appended negative: one space") << "x" << -1.0 << 4 << true << false
                                                  << "x -1.000 Hz";
}

void TstSmithText::paramToString()
{
    QFETCH(QString, start);
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(bool, showPoint);
    QFETCH(bool, russian);
    QFETCH(QString, expected);
    // The locale picks both the unit caption passed in and the prefixes that ParamToString adds.
    const TscLocale locale = russian ? TscLocale::Russian : TscLocale::English;
    QString s = start;
    // ParamToString appends to s rather than replacing it, which the rows with a non-empty start
    // show.
    ParamToString(s, value, digits, showPoint, SmithCaptionText(SmithCaption::Hz, locale), locale);
    QCOMPARE(s, expected);
}

void TstSmithText::paramReduce_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("micro") << 0.0005 << "500.0" << 1e-6 << QStringLiteral("\u00B5");
    QTest::newRow("plain") << 999.0 << "999.0" << 1.0 << "";
    QTest::newRow("tiny") << 1e-19 << "0.000" << 1.0 << "";
    QTest::newRow("giga") << -2.5e9 << "-2.500" << 1e9 << "G";
}

void TstSmithText::paramReduce()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, multiplier);
    QFETCH(QString, prefix);
    // s and mult start with values that no row expects, so the checks prove ParamReduce overwrites
    // both, even when the multiplier is 1.
    QString s = QStringLiteral("old");
    double mult = 0;
    // ParamReduce returns the prefix; the mantissa text and the multiplier come back through s and
    // mult.
    QCOMPARE(ParamReduce(s, value, 4, mult, TscLocale::English), prefix);
    QCOMPARE(s, text);
    QCOMPARE(mult, multiplier);
}

void TstSmithText::prefixKeys()
{
    // A space key selects no prefix, with a multiplier of 1.
    QCOMPARE(KeyToSubMultiple(QLatin1Char(' '), TscLocale::English)->multiplier, 1.0);
    QVERIFY(KeyToSubMultiple(QLatin1Char(' '), TscLocale::English)->prefix.isEmpty());
    QCOMPARE(KeyToSubMultiple(QLatin1Char('m'), TscLocale::English)->multiplier, 1e-3);
    QCOMPARE(KeyToSubMultiple(QLatin1Char('M'), TscLocale::English)->multiplier, 1e6);
    QCOMPARE(KeyToSubMultiple(QLatin1Char('u'), TscLocale::Russian)->prefix, QStringLiteral("мк"));
    QCOMPARE(KeyToSubMultiple(QLatin1Char('E'), TscLocale::Russian)->prefix, QStringLiteral("Э"));
    // Keys with no entry give a null result, which the caller must check before dereferencing.
    QVERIFY(!KeyToSubMultiple(QLatin1Char('x'), TscLocale::English));
    QVERIFY(!KeyToSubMultiple(QLatin1Char('K'), TscLocale::English));
}

void TstSmithText::plainNumbers()
{
    // A leading or trailing point alone is accepted: "1." is 1 and ".5" is 0.5.
    QCOMPARE(ReadPlainNumber(QStringLiteral("1.")), std::optional<double>(1.0));
    QCOMPARE(ReadPlainNumber(QStringLiteral("-1.5")), std::optional<double>(-1.5));
    QCOMPARE(ReadPlainNumber(QStringLiteral(".5")), std::optional<double>(0.5));
    // Each of these is rejected: empty text, a lone point or sign, a second point, an exponent, a
    // comma, a leading space, inf and nan, and a doubled sign.
    for (const char *bad : {"", ".", "-", "1.5.", "1e5", "1,5", " 1", "inf", "nan", "--1"})
        QVERIFY2(!ReadPlainNumber(QString::fromLatin1(bad)), bad);
}

// The tests run without a QApplication, since none of them needs an event loop.
QTEST_APPLESS_MAIN(TstSmithText)
#include "tst_smith_text.moc"
