// The remembered cable choice: the reading rules of UserCDec and UserWR, the typed velocity
// factor in both display modes (with the factor a "VOP" value gives held to 3.0), and which
// list item a remembered name selects.
#include "device/CableChoice.h"
#include "platform/SettingsStore.h"

#include <QTest>

class CableChoiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows show the range 1.0 to 3.0 and the fallback 1.0; the last row stores what a VOP
    // entry of 0.333 gives without the hold (1 / 0.333 ≈ 3.003), which reads as out of range.
    void userKukReading_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("kuk");
        QTest::newRow("missing") << QString() << 1.0;
        QTest::newRow("no number") << QStringLiteral("abc") << 1.0;
        QTest::newRow("3.00000 stays") << QStringLiteral("3.00000") << 3.0;
        QTest::newRow("3.00001 is out") << QStringLiteral("3.00001") << 1.0;
        QTest::newRow("below 1") << QStringLiteral("0.99999") << 1.0;
        // Leading blanks are skipped and text after the number is ignored, so " 1.52000xyz" reads
        // 1.52.
        QTest::newRow("leading number") << QStringLiteral(" 1.52000xyz") << 1.52;
        QTest::newRow("VOP 0.333 stored before the hold") << QStringLiteral("3.00300") << 1.0;
    }
    void userKukReading()
    {
        QFETCH(QString, stored);
        QFETCH(double, kuk);
        QCOMPARE(cablechoice::readUserKuk(stored), kuk);
    }

    void userImpedanceReading_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("impedance");
        // Only 50 and 75 come back; the leading blank the padded writer adds is accepted, and any
        // other value falls back to 50.
        QTest::newRow("missing") << QString() << 50;
        QTest::newRow("blank 50 of the length window") << QStringLiteral(" 50") << 50;
        QTest::newRow("50") << QStringLiteral("50") << 50;
        QTest::newRow("blank 75") << QStringLiteral(" 75") << 75;
        // 75.9 reads as 75: the fraction is cut, not rounded.
        QTest::newRow("75 with a fraction") << QStringLiteral("75.9") << 75;
        QTest::newRow("other value") << QStringLiteral("60") << 50;
    }
    void userImpedanceReading()
    {
        QFETCH(QString, stored);
        QFETCH(int, impedance);
        QCOMPARE(cablechoice::readUserImpedance(stored), impedance);
    }

    // What is written reads back as itself, in both writers' formats.
    void writtenValuesReadBack()
    {
        // The factor is written with five decimals and the padded impedance as three characters;
        // both must pass the readers above unchanged.
        QCOMPARE(cablechoice::userKukText(1.52), QStringLiteral("1.52000"));
        QCOMPARE(cablechoice::userImpedanceTextPadded(50.0), QStringLiteral(" 50"));
        QCOMPARE(cablechoice::userImpedanceText(75), QStringLiteral("75"));
        SettingsStore settings;
        settings.writeString(QStringLiteral("LastCableName"), QStringLiteral("RG58"));
        settings.writeString(QStringLiteral("UserCDec"), cablechoice::userKukText(2.5));
        settings.writeString(QStringLiteral("UserWR"), cablechoice::userImpedanceTextPadded(75.0));
        // A second SettingsStore reads what the first one wrote.
        const StoredCableChoice read = cablechoice::readStoredChoice(SettingsStore());
        QCOMPARE(read.lastCableName, QStringLiteral("RG58"));
        QCOMPARE(read.user.Kuk, 2.5);
        QCOMPARE(read.user.R, 75.0);
    }

    void typedKuk_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("kuk");
        // Mode 0 takes the typed value as the factor; mode 1 takes its inverse, so 0.5 stores 2.0.
        QTest::newRow("PVF 1.0") << 0 << QStringLiteral("1.0") << true << 1.0;
        QTest::newRow("PVF 3.0") << 0 << QStringLiteral("3.000") << true << 3.0;
        QTest::newRow("PVF 3.001 refused") << 0 << QStringLiteral("3.001") << false << 0.0;
        QTest::newRow("PVF 0.9 refused") << 0 << QStringLiteral("0.9") << false << 0.0;
        QTest::newRow("PVF text refused") << 0 << QStringLiteral("fast") << false << 0.0;
        QTest::newRow("VOP 0.5 inverted") << 1 << QStringLiteral("0.5") << true << 2.0;
        QTest::newRow("VOP 1.0") << 1 << QStringLiteral("1") << true << 1.0;
        // 1 / 0.333 ≈ 3.003 is held to 3.0, while 1 / 0.332 ≈ 3.012 is refused, so the hold covers
        // only the rounding of a shown 0.333.
        QTest::newRow("VOP 0.333 held to 3.0") << 1 << QStringLiteral("0.333") << true << 3.0;
        QTest::newRow("VOP 0.332 refused") << 1 << QStringLiteral("0.332") << false << 0.0;
        QTest::newRow("VOP 1.5 refused") << 1 << QStringLiteral("1.5") << false << 0.0;
    }
    void typedKuk()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, kuk);
        const std::optional<double> stored = cablechoice::acceptTypedKuk(text, mode);
        QCOMPARE(stored.has_value(), accepted);
        if (accepted) {
            QCOMPARE(*stored, kuk);
            // What is stored survives the next reading.
            QCOMPARE(cablechoice::readUserKuk(cablechoice::userKukText(*stored)), kuk);
        }
    }

    void shownKuk_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<QString>("shown");
        QTest::newRow("PVF") << 0 << 1.52 << QStringLiteral("1.520");
        QTest::newRow("VOP") << 1 << 2.0 << QStringLiteral("0.500");
        // 3.0 in mode 1 shows 1 / 3 to three places, 0.333, which acceptTypedKuk holds back to
        // 3.0, so the shown value goes round without loss.
        QTest::newRow("VOP of 3.0") << 1 << 3.0 << QStringLiteral("0.333");
    }
    void shownKuk()
    {
        QFETCH(int, mode);
        QFETCH(double, kuk);
        QFETCH(QString, shown);
        QCOMPARE(cablechoice::shownKukText(kuk, mode, 3), shown);
    }

    void rememberedItem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("noMatch");
        QTest::addColumn<int>("item");
        // An empty name gives item 3, right after the three names; a non-empty name gives its last
        // exact, case-sensitive match or else noMatch.
        QTest::newRow("empty: the user type") << QString() << 0 << 3;
        QTest::newRow("a match") << QStringLiteral("RG59") << 0 << 1;
        QTest::newRow("the last match wins") << QStringLiteral("RG58") << 0 << 2;
        QTest::newRow("case matters") << QStringLiteral("rg59") << 0 << 0;
        QTest::newRow("no match keeps the given item") << QStringLiteral("X") << 2 << 2;
        // "USER TYPE" is not among the names and falls back to noMatch like any unknown name.
        QTest::newRow("the user type's internal name matches nothing") << QStringLiteral("USER TYPE") << 0 << 0;
    }
    void rememberedItem()
    {
        QFETCH(QString, name);
        QFETCH(int, noMatch);
        QFETCH(int, item);
        // RG58 stands at 0 and 2 so the "last match wins" row can tell the first match from the
        // last.
        const QStringList names{QStringLiteral("RG58"), QStringLiteral("RG59"), QStringLiteral("RG58")};
        QCOMPARE(cablechoice::itemForRememberedName(names, name, noMatch), item);
    }

    // The chosen cable is found by name, factor and impedance together; the list offers the
    // device records with all three, a deleted record (R 255, no name) none.
    void chosenCableFoundAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("item");
        QTest::newRow("moved up after a deletion") << "RK75-4-11" << 1.21 << 75.0 << 1;
        QTest::newRow("the first") << "RG58" << 1.52 << 50.0 << 0;
        QTest::newRow("same name, another factor") << "RK75-4-11" << 1.5 << 75.0 << -1;
        QTest::newRow("same name, another impedance") << "RG58" << 1.52 << 75.0 << -1;
        QTest::newRow("gone") << "A-CABLE" << 1.66 << 50.0 << -1;
    }
    void chosenCableFoundAgain()
    {
        QFETCH(QString, name);
        QFETCH(double, kuk);
        QFETCH(double, r);
        QFETCH(int, item);
        CableDictionary dictionary;
        dictionary.DeviceCount = 3;
        dictionary.DeviceTable[0] = TCableRecord{QStringLiteral("RG58"), 1.52, 50.0, 0, 2};
        // Slot 1 has no name and R EmptySlot, so offeredDeviceCables drops it and RK75-4-11 moves
        // from slot 2 to offered item 1.
        dictionary.DeviceTable[1] = TCableRecord{QString(), 1.0, cabledict::EmptySlot, 1, 3};
        dictionary.DeviceTable[2] = TCableRecord{QStringLiteral("RK75-4-11"), 1.21, 75.0, 0, 4};
        const std::vector<TCableRecord> offered = cablechoice::offeredDeviceCables(dictionary);
        QCOMPARE(offered.size(), std::size_t(2));
        // The searched record has 0 for its last two fields, unlike the offered ones, so only
        // name, factor and impedance can make the match.
        const std::optional<std::size_t> found = cablechoice::findChosenCable(offered, TCableRecord{name, kuk, r, 0, 0});
        QCOMPARE(found ? int(*found) : -1, item);
    }

    // The impedance is shown as a whole number of ohms in parentheses after the name.
    void itemText() { QCOMPARE(cablechoice::cableItemText(QStringLiteral("RG58"), 50.0), QStringLiteral("RG58 (50 Ом)")); }
};

QTEST_GUILESS_MAIN(CableChoiceTest)
#include "tst_cable_choice.moc"
