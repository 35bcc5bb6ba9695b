// The cable dictionary's device table against the emulator: reading pages 1 to 200 (packed, in
// page order; a link failure midway leaves the table as it was), and writing the changed records
// with the exact packets, refusals, link failures, and deleted records leaving the table.
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/CableDictionary.h"
#include "device/LinkRQ624.h"

#include <QTest>

namespace {

// A device table whose contents a failed reading must leave alone.
void fillMarkers(CableDictionary &dictionary)
{
    // Only two rows count, but slot 2 is filled as well, so a failed reading that cleared slots
    // beyond the count would show as a missing KEEP-C; KEEP-A carries the changed flag 1 so a
    // reading that resets flags would also show.
    dictionary.DeviceCount = 2;
    dictionary.DeviceTable[0] = TCableRecord{QStringLiteral("KEEP-A"), 1.1, 50.0, 1, 9};
    dictionary.DeviceTable[1] = TCableRecord{QStringLiteral("KEEP-B"), 1.2, 75.0, 0, 12};
    dictionary.DeviceTable[2] = TCableRecord{QStringLiteral("KEEP-C"), 1.3, 75.0, 0, 0};
}

// Only rows below DeviceCount are collected, so names left in slots past the count never appear in
// the list.
QStringList names(const CableDictionary &dictionary)
{
    QStringList read;
    for (int row = 0; row < dictionary.DeviceCount; ++row)
        read << dictionary.DeviceTable[std::size_t(row)].Name;
    return read;
}

} // namespace

class CableDictionaryDeviceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test starts with the one-second link timeout, and cleanup drops the selected link so
    // the next test's emulator is picked up afresh.
    void init() { LinkTimeout = 1000; }
    void cleanup() { resetLinkSelection(); }

    void readPacksThePagesInOrder()
    {
        // The scenario lists page 17 before page 3; the reading must still put page 3 in row 0
        // because it walks the pages upwards.
        LinkedEmulator emulator(QStringLiteral("no-cables\ncable 17 1.6 75 RK-75\ncable 3 1.52 50 RG58\n"));
        QVERIFY(emulator.started());
        RecordedLinkHooks hooks;
        CableDictionary dictionary;
        // The markers show that a successful reading replaces the whole table, including the slot
        // beyond the old count.
        fillMarkers(dictionary);
        dictionary.ProgressBar = &hooks.bar;

        QVERIFY(dictionary.ReadFromDevice());
        QCOMPARE(dictionary.LastReadOutcome(), CableDictionary::ReadOutcome::Read);
        QCOMPARE(dictionary.DeviceCount, 2);
        QCOMPARE(names(dictionary), (QStringList{"RG58", "RK-75"}));
        QCOMPARE(dictionary.DeviceTable[0].Page, 3);
        QCOMPARE(dictionary.DeviceTable[0].R, 50.0);
        QCOMPARE(dictionary.DeviceTable[0].Kuk, 1.52);
        QCOMPARE(dictionary.DeviceTable[0].Changed, 0);
        QCOMPARE(dictionary.DeviceTable[1].Page, 17);
        QCOMPARE(dictionary.DeviceTable[1].R, 75.0);
        // Every slot beyond the count is empty and holds no stale name.
        for (int slot = 2; slot < cabledict::TableSize; ++slot) {
            QCOMPARE(dictionary.DeviceTable[std::size_t(slot)].R, cabledict::EmptySlot);
            QVERIFY(dictionary.DeviceTable[std::size_t(slot)].Name.isEmpty());
        }
        // Row 2 lies past the count, and its row texts come back as three empty strings.
        QCOMPARE(dictionary.DeviceRowTexts(2), (QStringList{"", "", ""}));
        // The check, then pages 1 to 200.
        const QStringList blocks = commandBlocksOf(emulator.requests());
        // 201 blocks are the check 01 plus one 05 request for each page from 1 up to 200, which is
        // C8 in hex.
        QCOMPARE(blocks.size(), 201);
        QCOMPARE(blocks.first(), QStringLiteral("01"));
        QCOMPARE(blocks[1], QStringLiteral("05 01"));
        QCOMPARE(blocks.last(), QStringLiteral("05 C8"));
        QCOMPARE(hooks.bar.maximum, 200);
        // The bar's positions start at 0, so page 200 is shown as position 199 of a maximum of
        // 200.
        QCOMPARE(hooks.bar.positions.last(), 199);
        QVERIFY(!hooks.bar.visible);
    }

    void failedReadingLeavesTheTable_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("exchanges");
        // Exchange 1 is the check, so a fault on exchange n hits page n-1; the exchanges column
        // counts every block sent up to and including the failed one.
        QTest::newRow("silence at page 9") << "fault 10 silence\n" << int(CableDictionary::ReadOutcome::LinkFailed) << 10;
        QTest::newRow("bad checksum at page 150") << "fault 151 checksum\n"
                                                  << int(CableDictionary::ReadOutcome::LinkFailed) << 151;
        // A silent check is reported as NoDevice rather than LinkFailed, and no page is asked for.
        QTest::newRow("no answer to the check") << "fault 1 silence\n" << int(CableDictionary::ReadOutcome::NoDevice) << 1;
    }
    void failedReadingLeavesTheTable()
    {
        QFETCH(QString, scenario);
        QFETCH(int, outcome);
        QFETCH(int, exchanges);
        LinkedEmulator emulator(scenario);
        QVERIFY(emulator.started());
        RecordedLinkHooks hooks;
        CableDictionary dictionary;
        fillMarkers(dictionary);
        dictionary.ProgressBar = &hooks.bar;

        QVERIFY(!dictionary.ReadFromDevice());
        QCOMPARE(int(dictionary.LastReadOutcome()), outcome);
        QCOMPARE(dictionary.DeviceCount, 2);
        QCOMPARE(names(dictionary), (QStringList{"KEEP-A", "KEEP-B"}));
        // The kept record's changed flag survives too, so a failed reading loses no pending edit.
        QCOMPARE(dictionary.DeviceTable[0].Changed, 1);
        QCOMPARE(dictionary.DeviceTable[2].Name, QStringLiteral("KEEP-C"));
        // Nothing more is asked after the failure, and the bar is gone.
        QCOMPARE(commandBlocksOf(emulator.requests()).size(), exchanges);
        QVERIFY(!hooks.bar.visible);
        // A link failure leaves LinkStatus non-zero; the NoDevice case is exempt from this check.
        QVERIFY(LinkStatus != 0 || outcome == int(CableDictionary::ReadOutcome::NoDevice));
    }

    void writeSendsChangedRecordsOnly()
    {
        LinkedEmulator emulator;   // pages 1 to 3: RG58, RG59, RK75-4-11
        QVERIFY(emulator.started());
        CableDictionary dictionary;
        QVERIFY(dictionary.ReadFromDevice());
        QCOMPARE(dictionary.DeviceCount, 3);
        // Row 1 is RG59 on page 2; the first argument selects the device table.
        dictionary.SetKuk(true, 1, 1.66);            // RG59 on page 2
        dictionary.SetLocalLines({{TCableRecord{QStringLiteral("NEW"), 2.0, 75.0, 0, 0}, {}}});
        // The copied local record takes page 4, the first page after the three read ones.
        QCOMPARE(dictionary.CopyLocalToDevice({0}).copied, 1);   // page 4
        // Requests are counted from here so that the reading's 201 blocks are left out of the
        // comparison.
        const int before = int(emulator.requests().size());

        const CableDictionary::WriteOutcome outcome = dictionary.WriteChangedRecords();
        QVERIFY(outcome.checked);
        QVERIFY(!outcome.linkFailed);
        QVERIFY(outcome.refused.isEmpty());
        const QStringList blocks = commandBlocksOf(emulator.requests().mid(before));
        // One check, then one 06 packet per changed record in row order: page, two value bytes,
        // the flag 01, the name's bytes and a closing 00; the unchanged RG58 and RK75-4-11 send
        // nothing.
        QCOMPARE(blocks, (QStringList{"01", "06 02 7C 06 01 52 47 35 39 00", "06 04 D0 07 01 4E 45 57 00"}));
        // A write that went through clears every changed flag.
        for (int row = 0; row < dictionary.DeviceCount; ++row)
            QCOMPARE(dictionary.DeviceTable[std::size_t(row)].Changed, 0);

        // Read back: the device holds what was written.
        CableDictionary reread;
        QVERIFY(reread.ReadFromDevice());
        QCOMPARE(names(reread), (QStringList{"RG58", "RG59", "RK75-4-11", "NEW"}));
        QCOMPARE(reread.DeviceTable[1].Kuk, 1.66);
    }

    void deletedRecordsLeaveTheTable()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        CableDictionary dictionary;
        QVERIFY(dictionary.ReadFromDevice());
        // Row 0 is RG58 on page 1.
        dictionary.DeleteDeviceRows({0});
        const int before = int(emulator.requests().size());

        QVERIFY(dictionary.WriteChangedRecords().checked);
        // A deleted record goes out as the flag 0xFF with an empty name.
        QCOMPARE(commandBlocksOf(emulator.requests().mid(before)), (QStringList{"01", "06 01 E8 03 FF 00"}));
        // The table is packed again after the write: RG59 moves to row 0 but keeps page 2, and the
        // freed last slot is reset to empty.
        QCOMPARE(dictionary.DeviceCount, 2);
        QCOMPARE(names(dictionary), (QStringList{"RG59", "RK75-4-11"}));
        QCOMPARE(dictionary.DeviceTable[0].Page, 2);
        QCOMPARE(dictionary.DeviceTable[2].R, cabledict::EmptySlot);
        QVERIFY(dictionary.DeviceTable[2].Name.isEmpty());

        CableDictionary reread;
        QVERIFY(reread.ReadFromDevice());
        QCOMPARE(names(reread), (QStringList{"RG59", "RK75-4-11"}));
    }

    void refusalGoesOnLinkFailureStops_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("linkFailed");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<int>("writes");
        // Exchange 1 is the check; 2, 3 and 4 write the three pages.
        QTest::newRow("refusal of page 2") << "fault 3 refuse\n" << false << QStringList{"B"} << 3;
        QTest::newRow("silence at page 2") << "fault 3 silence\n" << true << QStringList{} << 2;
    }
    void refusalGoesOnLinkFailureStops()
    {
        QFETCH(QString, fault);
        QFETCH(bool, linkFailed);
        QFETCH(QStringList, refused);
        QFETCH(int, writes);
        LinkedEmulator emulator(fault);
        QVERIFY(emulator.started());
        CableDictionary dictionary;
        // The table is built by hand with all three records marked changed on pages 1 to 3, so no
        // reading comes first.
        dictionary.DeviceCount = 3;
        for (int row = 0; row < 3; ++row)
            dictionary.DeviceTable[std::size_t(row)] = TCableRecord{QString(QChar(u'A' + row)), 1.5, 50.0, 1, row + 1};

        const CableDictionary::WriteOutcome outcome = dictionary.WriteChangedRecords();
        QCOMPARE(outcome.linkFailed, linkFailed);
        QCOMPARE(outcome.refused, refused);
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("06")).size(), writes);
        // The record that did not reach the device stays changed.
        QCOMPARE(dictionary.DeviceTable[1].Changed, 1);
        QCOMPARE(dictionary.DeviceTable[0].Changed, 0);
    }

    void invalidRecordsAreNotSent()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        CableDictionary dictionary;
        dictionary.DeviceCount = 2;
        // A coefficient of 50 with a resistance of 0 makes the record invalid: it is returned in
        // outcome.invalid, is not sent and stays changed.
        dictionary.DeviceTable[0] = TCableRecord{QStringLiteral("abc"), 50.0, 0.0, 1, 1};   // from "abc;50"
        dictionary.DeviceTable[1] = TCableRecord{QStringLiteral("ok"), 1.5, 75.0, 1, 2};
        const CableDictionary::WriteOutcome outcome = dictionary.WriteChangedRecords();
        QCOMPARE(outcome.invalid.size(), 1);
        QCOMPARE(outcome.invalid[0].Name, QStringLiteral("abc"));
        // The filter keeps only the 06 write packets, so only record ok on page 2 is expected.
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("06")), QStringList{"06 02 DC 05 01 6F 6B 00"});
        QCOMPARE(dictionary.DeviceTable[0].Changed, 1);
    }
};

// The tests run without a GUI application, and the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(CableDictionaryDeviceTest)
#include "tst_cable_dictionary_device.moc"
