// The firmware package reader and its CRC: what a package must look like to be read, and what
// the list holds after a package that is not.
#include "PackageBytes.h"
#include "support/TestFiles.h"
#include "update/FirmwarePackage.h"

#include <QTemporaryDir>
#include <QTest>

using namespace packagebytes;

// Checks fast_crc32 against fixed values and as a running sum, then ReadInfoBSK on packages built
// in memory with the packagebytes helpers, and OpenInfoBSK on files. Rows built from body and
// passed through withCrc change one field while the checksum still matches, so each refusal comes
// from that field alone. Every read fills a TPrograms list. The tests pin both the flag returned
// and how many programs the list holds afterwards, failures included, and show that a read which
// fails on its checksum leaves an earlier list in place.
class TestFirmwarePackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void crcValues_data();
    void crcValues();
    void crcContinues();
    void reader_data();
    void reader();
    void everySingleByteChangeIsRefused();
    void recordIsReadAsWritten();
    void listIsReplacedOnlyOnceTheMagicIsAccepted();
    void fileThatCannotBeOpenedGivesFalse();
    void fileIsReadLikeMemory();
};

// Each row gives bytes, a start value and the expected result. The empty row shows that with
// nothing to add the start value comes back unchanged. The one-byte rows pin single-byte results:
// the byte 0x01 from start 0 gives 0x04C11DB7, as the row name says.
void TestFirmwarePackage::crcValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("expected");
    QTest::newRow("check value") << QByteArray("123456789") << 0u << 0x89A1897Fu;
    QTest::newRow("abc") << QByteArray("abc") << 0u << 0x2C17398Cu;
    QTest::newRow("empty keeps the start value") << QByteArray() << 0x12345678u << 0x12345678u;
    QTest::newRow("one byte of 1 is the polynomial") << QByteArray("\x01", 1) << 0u << 0x04C11DB7u;
    QTest::newRow("one byte of 255") << QByteArray("\xFF", 1) << 0u << 0xB1F740B4u;
}

void TestFirmwarePackage::crcValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint, start);
    QFETCH(uint, expected);
    QCOMPARE(fast_crc32(start, reinterpret_cast<const unsigned char *>(bytes.constData()), unsigned(bytes.size())),
             expected);
}

// Four bytes and then five, with the first result passed as the second call's start, give the
// value of the nine bytes at once in the "check value" row. The start argument therefore carries
// the running state, so a file can be summed in pieces.
void TestFirmwarePackage::crcContinues()
{
    const QByteArray bytes("123456789");
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned int firstPart = fast_crc32(0, data, 4);
    QCOMPARE(fast_crc32(firstPart, data + 4, 5), 0x89A1897Fu);
}

// Each row gives the bytes, the flag ReadInfoBSK must return, and the size the list has after the
// read.
void TestFirmwarePackage::reader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("programs");

    const QByteArray smallest = package({});
    // The 18-byte smallest package cut to 13 and to 14 bytes. Even the whole 14-byte head without
    // the 4 bytes after it is refused.
    QTest::newRow("13 bytes") << smallest.left(13) << false << 0;
    QTest::newRow("14 bytes, the head alone") << smallest.left(14) << false << 0;
    QTest::newRow("smallest package, 18 bytes") << smallest << true << 0;
    // Pins the size the rows rely on: a package with no entries is 18 bytes.
    QCOMPARE(smallest.size(), 18);

    QByteArray lowerCase = body({});
    // The first ten bytes are replaced by the same letters in lower case, and the checksum is made
    // afterwards. The refusal therefore comes from the magic alone, compared with case.
    lowerCase.replace(0, 10, "boot_super");
    QTest::newRow("magic in lower case") << withCrc(lowerCase) << false << 0;

    Entry full;
    full.codes.assign(256, 7);
    full.versions.assign(256, 9);
    // 256 codes and 256 versions are the most one entry may carry. One more of either refuses the
    // whole package.
    QTest::newRow("both counts 256") << package({full}) << true << 1;
    Entry tooManyCodes = full;
    tooManyCodes.codes.assign(257, 7);
    QTest::newRow("code count 257") << package({tooManyCodes}) << false << 0;
    Entry tooManyVersions = full;
    tooManyVersions.versions.assign(257, 9);
    QTest::newRow("version count 257") << package({tooManyVersions}) << false << 0;

    Entry bad;
    bad.codes.assign(257, 1);
    // The first two entries are read and stay in the list even though the result is false. A
    // failure part-way keeps what was read before it.
    QTest::newRow("three entries, the third bad") << package({Entry{}, Entry{}, bad}) << false << 2;
    // The third argument of body is the count the head announces. A count of 2 with one entry
    // present reads that entry, then fails.
    QTest::newRow("count above the entries present") << withCrc(body({Entry{}}, {}, 2)) << false << 1;
    // The largest count with no entry at all is refused, and the list stays empty.
    QTest::newRow("count of 2^32-1 in an 18-byte file") << withCrc(body({}, {}, 0xFFFFFFFFu)) << false << 0;

    // The last version of the entry is the CRC itself: the lists may reach the very end.
    Entry intoCrc;
    intoCrc.versions = {};
    intoCrc.versionCount = 1;
    QTest::newRow("lists end at the end of the file") << package({intoCrc}) << true << 1;
    // The same entry with one code announced and none written pushes the lists two bytes further
    // (codes are 16-bit, as recordIsReadAsWritten shows). They then end past the file, and the
    // package is refused.
    Entry pastEnd = intoCrc;
    pastEnd.codes = {};
    pastEnd.codeCount = 1;
    QTest::newRow("lists end past the end of the file") << package({pastEnd}) << false << 0;
    // The head plus 40 bytes of the first record, then the checksum. A record cut this short is
    // refused, and nothing is kept.
    QTest::newRow("record cut short") << withCrc(body({Entry{}}).left(14 + 40)) << false << 0;

    // 37 bytes after two whole entries are accepted; only the announced entries are read.
    QTest::newRow("bytes after the last entry") << package({Entry{}, Entry{}}, QByteArray(37, 'x')) << true << 2;
}

void TestFirmwarePackage::reader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, expected);
    QFETCH(int, programs);
    TPrograms list;
    QCOMPARE(ReadInfoBSK(bytes, list), expected);
    QCOMPARE(int(list.size()), programs);
}

void TestFirmwarePackage::everySingleByteChangeIsRefused()
{
    Entry second;
    second.id = 2;
    second.versions = {1, 2, 3};
    // A second entry with versions, plus a tail, so that the changes fall in every part of a
    // package.
    const QByteArray good = package({Entry{}, second}, "tail");
    TPrograms list;
    QVERIFY(ReadInfoBSK(good, list));
    // Each byte is flipped in its lowest bit, its highest bit and all bits, three changes per
    // byte. Every change must be refused and leave the fresh list empty, which needs the checksum
    // to cover each byte, the tail included.
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (const char change : {char(0x01), char(0x80), char(0xFF)}) {
            QByteArray spoilt = good;
            spoilt[at] = char(spoilt[at] ^ change);
            TPrograms spoiltList;
            if (ReadInfoBSK(spoilt, spoiltList))
                QFAIL(qPrintable(QStringLiteral("byte %1 changed by %2 was accepted").arg(at).arg(int(uchar(change)))));
            QVERIFY(spoiltList.empty());
        }
    }
}

// Every field gets a distinct multi-byte value, so a swapped or misplaced field would show. The
// code 0x1FF needs more than one byte.
void TestFirmwarePackage::recordIsReadAsWritten()
{
    Entry entry;
    entry.id = 0x0302;
    entry.flags = 0x05;
    entry.geometry1 = 0x1234;
    entry.geometry2 = 0x5678;
    entry.version = 0xA1B2C3D4;
    entry.modificationWord = 0xBEEF;
    entry.modificationByte = 0x99;
    entry.codes = {3, 0x1FF, 0};
    entry.versions = {0xFFFFFFFF, 0, 0x01020304};
    TPrograms list;
    QVERIFY(ReadInfoBSK(package({entry}), list));
    QCOMPARE(list.size(), std::size_t(1));
    const TProgram &program = *list.front();
    QCOMPARE(program.ProgramId(), std::uint16_t(0x0302));
    QCOMPARE(program.ProgramFlags(), std::uint8_t(0x05));
    QCOMPARE(program.GeometryFactor1(), std::uint16_t(0x1234));
    QCOMPARE(program.GeometryFactor2(), std::uint16_t(0x5678));
    QCOMPARE(program.Version(), 0xA1B2C3D4u);
    QCOMPARE(program.ModificationWord(), std::uint16_t(0xBEEF));
    QCOMPARE(program.ModificationByte(), std::uint8_t(0x99));
    QCOMPARE(program.ModificationCodes, (std::vector<std::uint16_t>{3, 0x1FF, 0}));
    QCOMPARE(program.DeviceVersions, (std::vector<std::uint32_t>{0xFFFFFFFF, 0, 0x01020304}));
    // The raw record kept by the program must equal, byte for byte, the first TProgram::RecordSize
    // bytes the helper wrote for the entry.
    const QByteArray written = entryBytes(entry).left(TProgram::RecordSize);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(program.record().data()), TProgram::RecordSize), written);
    // Reading fills in only the description: no buffer and no load pages yet.
    QVERIFY(!program.Buffer);
    QVERIFY(program.LoadPages.empty());
}

// A read that fails on a wrong checksum leaves the earlier list, with the same objects at the same
// addresses. A good read replaces the list whole.
void TestFirmwarePackage::listIsReplacedOnlyOnceTheMagicIsAccepted()
{
    TPrograms list;
    QVERIFY(ReadInfoBSK(package({Entry{}, Entry{}}), list));
    const TProgram *first = list.front().get();

    QByteArray badCrc = package({Entry{}});
    // Flips the lowest bit of the last byte, which lies in the checksum.
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 1);
    QVERIFY(!ReadInfoBSK(badCrc, list));
    QCOMPARE(list.size(), std::size_t(2));
    QCOMPARE(list.front().get(), first);

    Entry other;
    other.id = 9;
    QVERIFY(ReadInfoBSK(package({other}), list));
    QCOMPARE(list.size(), std::size_t(1));
    QCOMPARE(list.front()->ProgramId(), std::uint16_t(9));
}

// A missing file, a folder, a pipe without a writer and an oversized file each give false. The
// list from the earlier read keeps its one entry.
void TestFirmwarePackage::fileThatCannotBeOpenedGivesFalse()
{
    QTemporaryDir folder;
    TPrograms list;
    QVERIFY(ReadInfoBSK(package({Entry{}}), list));
    QVERIFY(!OpenInfoBSK(folder.filePath(QStringLiteral("missing.bsk")), &list, false));
    QVERIFY(!OpenInfoBSK(folder.path(), &list, false));   // a folder
    QCOMPARE(list.size(), std::size_t(1));
    // A named pipe without a writer is refused at once instead of holding the reader; in a
    // child, so that a reader that waits fails the test instead of holding it.
    const QString pipe = folder.filePath(QStringLiteral("pipe.bsk"));
    testfiles::makePipe(pipe);
    QCOMPARE(testfiles::runInChild([&] {
                 TPrograms read;
                 return OpenInfoBSK(pipe, &read, false) ? 1 : 0;
             }, 30000),
             0);

    // Larger than any package the update check would fetch: refused before it is read.
    const QString huge = folder.filePath(QStringLiteral("huge.bsk"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte over PackageSizeLimit. resize fills the file with zeros, so only its size can
    // refuse it.
    QVERIFY(file.resize(PackageSizeLimit + 1));
    file.close();
    QVERIFY(!OpenInfoBSK(huge, &list, false));
    QCOMPARE(list.size(), std::size_t(1));
}

// OpenInfoBSK gives the same result as reading the bytes in memory, and the file on disk is
// unchanged afterwards.
void TestFirmwarePackage::fileIsReadLikeMemory()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("ZI624Z.bsk"));
    testfiles::writeBytes(name, package({Entry{}, Entry{}, Entry{}}));
    TPrograms list;
    QVERIFY(OpenInfoBSK(name, &list, false));
    QCOMPARE(list.size(), std::size_t(3));
    QCOMPARE(testfiles::readBytes(name), package({Entry{}, Entry{}, Entry{}}));   // never written
}

QTEST_GUILESS_MAIN(TestFirmwarePackage)
#include "tst_firmware_package.moc"
