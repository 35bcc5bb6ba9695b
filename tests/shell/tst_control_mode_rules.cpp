// The control-mode panels' tables: the offset step of a click at each gain with its clamp at
// +-2048, the range list in metres and feet, the pulse list, the read-outs, and the texts the
// lists show for a stored reflectogram.
#include "documents/RGHeader.h"
#include "documents/RGParams.h"
#include "shell/ControlModeRules.h"

#include <QTest>

// Checks the control-mode text and arithmetic helpers without any window, so the test runs under a
// GUI-less main.
class ControlModeRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offsetClick_data()
    {
        QTest::addColumn<int>("gainDb");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("after");
        // 512 codes is a quarter of the 2048 clamp, hence 25 %. Down from 100 gives 100 - 512 =
        // -412.
        QTest::newRow("0 dB up: 512 codes, 25 %") << 0 << 0 << 1 << 512;
        QTest::newRow("0 dB down") << 0 << 100 << -1 << -412;
        // 512 / 10^0.6 is about 128.6, and the expected 128 shows the fraction is dropped. At 15
        // dB, 204.8 / 1.413 is about 144.98, which gives 144.
        QTest::newRow("12 dB: 25 x 20.48 / 10^0.6") << 12 << 0 << 1 << 128;
        QTest::newRow("15 dB: 10 x 20.48 / 10^0.15") << 15 << 0 << 1 << 144;
        QTest::newRow("57 dB: step 1.15") << 57 << 0 << 1 << 1;
        QTest::newRow("57 dB toward zero") << 57 << -5 << 1 << -3;
        // At 60 dB the computed step is below 1, yet each click still moves the code by 1 in
        // either direction, so the offset never sticks.
        QTest::newRow("60 dB: a step below 1 is 1") << 60 << 0 << 1 << 1;
        QTest::newRow("60 dB away from zero moves") << 60 << 7 << 1 << 8;
        QTest::newRow("60 dB toward zero") << 60 << 7 << -1 << 6;
        // Direction 0 leaves the code as it is, whatever the gain.
        QTest::newRow("no direction") << 0 << 300 << 0 << 300;
        // 2000 + 512 = 2512 is cut to 2048, and -2000 - 512 is cut to -2048.
        QTest::newRow("clamped above") << 0 << 2000 << 1 << 2048;
        QTest::newRow("clamped below") << 0 << -2000 << -1 << -2048;
    }
    void offsetClick()
    {
        QFETCH(int, gainDb);
        QFETCH(int, offset);
        QFETCH(int, direction);
        QFETCH(int, after);
        QCOMPARE(controlmode::offsetAfterClick(offset, direction, gainDb), after);
    }

    // However many clicks, the code stays within the clamp, and at the top gain it can still
    // be brought back to zero.
    void offsetStaysWithinItsRange()
    {
        // Four clicks of 512 reach the clamp. The other sixteen must leave the code at 2048, which
        // reads as 100.00%.
        int offset = 0;
        for (int i = 0; i < 20; ++i)
            offset = controlmode::offsetAfterClick(offset, 1, 0);
        QCOMPARE(offset, 2048);
        QCOMPARE(controlmode::offsetText(controlmode::offsetPercent(offset)), QStringLiteral("100.00%"));
        for (int i = 0; i < 20; ++i)
            offset = controlmode::offsetAfterClick(offset, -1, 0);
        QCOMPARE(offset, -2048);
        // Three clicks of 1 at 60 dB take 3 to exactly 0, not past it.
        offset = 3;
        for (int i = 0; i < 3; ++i)
            offset = controlmode::offsetAfterClick(offset, -1, 60);
        QCOMPARE(offset, 0);
    }

    void rangeTexts_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("metres") << 0
                                << QStringList{" 12.5 м", "   25 м", "   50 м", "  100 м",
                                               "  200 м", "  400 м", "  800 м", " 1600 м"};
        // Each feet entry is three times the metres entry at the same index, and every number is
        // right-aligned to five characters.
        QTest::newRow("feet") << 1
                              << QStringList{" 37.5 фт", "   75 фт", "  150 фт", "  300 фт",
                                             "  600 фт", " 1200 фт", " 2400 фт", " 4800 фт"};
        // Any unit other than 1 falls back to the metres list.
        QTest::newRow("an unknown unit is metres") << 7
                                                   << QStringList{" 12.5 м", "   25 м", "   50 м", "  100 м",
                                                                  "  200 м", "  400 м", "  800 м", " 1600 м"};
    }
    void rangeTexts()
    {
        QFETCH(int, unit);
        QFETCH(QStringList, texts);
        QCOMPARE(controlmode::rangeListTexts(unit), texts);
    }

    void pulseAndReadoutTexts()
    {
        QCOMPARE(controlmode::pulseListTexts(), (QStringList{"7 нс", "25 нс", "100 нс", "500 нс"}));
        QCOMPARE(controlmode::gainText(27), QStringLiteral("27 дБ"));
        // Averaging is padded to two characters, so 128 is shown with no padding.
        QCOMPARE(controlmode::averagingText(1), QStringLiteral(" 1"));
        QCOMPARE(controlmode::averagingText(128), QStringLiteral("128"));
        QCOMPARE(controlmode::offsetText(-25.0), QStringLiteral("-25.00%"));
        QCOMPARE(controlmode::impedanceListTexts(), (QStringList{"50 Ом", "75 Ом"}));
    }

    void storedReflectogramTexts()
    {
        TRGHeader header;
        // The cable name is used only when NewFormFlag is set. It is then shown as 16 characters,
        // with the unused ones as spaces.
        header.Flags = TRGHeader::NewFormFlag;
        const QByteArray name("RG58");
        std::copy(name.begin(), name.end(), header.CableName.begin());
        // The impedance item indexes impedanceListTexts: 75 is item 1, 50 is item 0, and -1 means
        // none once the flag is cleared.
        header.Impedance = 75;
        QCOMPARE(controlmode::storedCableText(header), QStringLiteral("RG58            "));
        QCOMPARE(controlmode::storedImpedanceItem(header), 1);
        header.Impedance = 50;
        QCOMPARE(controlmode::storedImpedanceItem(header), 0);
        header.Flags = 0;
        QCOMPARE(controlmode::storedCableText(header), QStringLiteral("Неизвестный тип"));
        QCOMPARE(controlmode::storedImpedanceItem(header), -1);

        TRGParams params;
        params.RangeMul = 1;
        params.Units = 0;
        params.PulseNs = 25.0;
        // Stored texts are one character wider than the list's. RangeMul 1 gives 12.5 m, and
        // RangeMul 16 in feet gives 12.5 x 16 x 3 = 600.
        QCOMPARE(controlmode::storedRangeText(params), QStringLiteral("  12.5 м"));
        QCOMPARE(controlmode::storedPulseText(params), QStringLiteral("  25 нс"));
        params.RangeMul = 16;
        params.Units = 1;
        QCOMPARE(controlmode::storedRangeText(params), QStringLiteral("   600 фт"));
    }
};

QTEST_GUILESS_MAIN(ControlModeRulesTest)
#include "tst_control_mode_rules.moc"
