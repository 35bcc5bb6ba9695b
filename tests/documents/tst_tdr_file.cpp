// The "*.tdr" reader and writer against files built byte by byte.
#include "documents/RGParams.h"
#include "documents/TdrFile.h"
#include "support/TestFiles.h"
#include "TdrBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Checks readTdrFile and writeTdrFile against files assembled with the tdrbytes helpers. Each file
// has a 150-byte header, a two-byte sample count at offsets 150–151 and one byte per sample from
// offset 152. The data-driven reader case writes each byte array to a temporary file, reads it
// back and compares status, name, count and samples. The other cases cover files that cannot be
// opened, a sparse oversized file, a read–write round trip through GetParams, and writes the
// writer must refuse. Q_DECLARE_METATYPE lets TdrReadStatus travel in a QTest data column.
Q_DECLARE_METATYPE(TdrReadStatus)

class TdrFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TdrReadStatus>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        using namespace tdrbytes;
        const QByteArray h = header();

        // 272 = 152 bytes of header and count plus 120 samples; the next row, one sample shorter,
        // is accepted too because its count agrees with its length.
        QTest::newRow("272 bytes, N = 120") << file(h, 120, trace(120)) << TdrReadStatus::Ok << "cable-7" << 120;
        QTest::newRow("271 bytes, N = 119 (live document's short file)")
            << file(h, 119, trace(119)) << TdrReadStatus::Ok << "cable-7" << 119;
        // The length must equal 152 plus the stored count, so 120 with only 119 sample bytes
        // fails; failing rows leave name and count unchecked.
        QTest::newRow("271 bytes, count says 120") << file(h, 120, trace(119)) << TdrReadStatus::BadLength << "" << 0;
        // Two samples is the fewest accepted; the one- and zero-sample rows below fail although
        // their lengths match their counts.
        QTest::newRow("two samples") << file(h, 2, "\x7f\x7f") << TdrReadStatus::Ok << "cable-7" << 2;
        QTest::newRow("one sample") << file(h, 1, "\x7f") << TdrReadStatus::BadLength << "" << 0;
        QTest::newRow("no sample") << file(h, 0, "") << TdrReadStatus::BadLength << "" << 0;
        // A 100-byte file stops inside the header; the next row is the 150-byte header plus a
        // single count byte, 151 bytes.
        QTest::newRow("header cut short") << h.left(100) << TdrReadStatus::BadLength << "" << 0;
        QTest::newRow("count cut short") << h + "\x10" << TdrReadStatus::BadLength << "" << 0;
        // A count of 2000 with 2001 or 1999 sample bytes shows that the length check is exact in
        // both directions.
        QTest::newRow("one byte too many") << file(h, 2000, trace(2001)) << TdrReadStatus::BadLength << "" << 0;
        QTest::newRow("one byte too few") << file(h, 2000, trace(1999)) << TdrReadStatus::BadLength << "" << 0;
        // 65535 is the largest count two bytes can hold.
        QTest::newRow("65535 samples") << file(h, 65535, trace(65535)) << TdrReadStatus::Ok << "cable-7" << 65535;

        QByteArray full = header("ABCDEFGHIJKLMNO");
        QTest::newRow("NameLen 15") << file(full, 300, trace(300)) << TdrReadStatus::Ok << "ABCDEFGHIJKLMNO" << 300;
        QByteArray tooLong = full;
        // Byte 0 is the name length; 16 is past the 15-character limit shown by the previous row,
        // giving BadHeader rather than BadLength.
        put8(tooLong, 0, 16);
        QTest::newRow("NameLen 16") << file(tooLong, 300, trace(300)) << TdrReadStatus::BadHeader << "" << 0;
        QByteArray nul = header(QByteArray("ab\0cdef", 7));
        // The name ends at the first NUL even though the length byte says 7.
        QTest::newRow("NUL inside the name") << file(nul, 300, trace(300)) << TdrReadStatus::Ok << "ab" << 300;
        QByteArray cyrillic = header("\xCA\xE0\xE1\xE5\xEB\xFC");   // "Кабель" in code page 1251
        QTest::newRow("code page 1251 name") << file(cyrillic, 300, trace(300)) << TdrReadStatus::Ok
                                             << QStringLiteral("Кабель") << 300;
        QByteArray oldForm = h;
        // Zeroing byte 16 still reads as Ok with the same name and samples.
        put8(oldForm, 16, 0x00);
        QTest::newRow("old form") << file(oldForm, 500, trace(500)) << TdrReadStatus::Ok << "cable-7" << 500;
    }

    void reader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TdrReadStatus, status);
        QFETCH(QString, name);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.tdr"));
        testfiles::writeBytes(path, bytes);
        const TdrContents contents = readTdrFile(path);
        QCOMPARE(contents.status, status);
        if (status != TdrReadStatus::Ok) {
            QVERIFY(contents.samples.isEmpty());
            return;
        }
        QCOMPARE(contents.header.name(), name);
        QCOMPARE(contents.samples.size(), count);
        // The samples are exactly the file's bytes from offset 152 on.
        QCOMPARE(contents.samples, bytes.mid(152));
    }

    void failureTexts()
    {
        QCOMPARE(tdrReadFailureText(TdrReadStatus::BadHeader), QStringLiteral("Причина: Неверный заголовок файла!"));
        QCOMPARE(tdrReadFailureText(TdrReadStatus::BadLength), QStringLiteral("Причина: Ошибка чтения данных!"));
        QCOMPARE(tdrReadFailureText(TdrReadStatus::CannotOpen),
                 QStringLiteral("Не удается открыть файл по неизвестной причине!"));
    }

    void missingFileCannotOpen()
    {
        QTemporaryDir dir;
        // Both a missing file and a directory give CannotOpen.
        QCOMPARE(readTdrFile(dir.filePath(QStringLiteral("none.tdr"))).status, TdrReadStatus::CannotOpen);
        QCOMPARE(readTdrFile(dir.path()).status, TdrReadStatus::CannotOpen);
        // A named pipe without a writer is refused at once instead of holding the reader.
        const QString pipe = dir.filePath(QStringLiteral("pipe.tdr"));
        // mkfifo returns 0 when the pipe was created.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QCOMPARE(readTdrFile(pipe).status, TdrReadStatus::CannotOpen);
    }

    // A dropped file of gigabytes is refused from its length alone: the sparse file below
    // would exhaust memory if the reader allocated or read what it claims.
    void hugeFileRefusedWithoutReadingIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.tdr"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A header whose count claims 65535 samples, with no sample bytes written; the resize then
        // makes the file 64 GiB, far from 152 + 65535.
        file.write(tdrbytes::file(tdrbytes::header(), 65535, QByteArray()));
        QVERIFY(file.resize(qint64(64) << 30));   // 64 GiB, sparse
        file.close();
        const TdrContents contents = readTdrFile(path);
        QCOMPARE(contents.status, TdrReadStatus::BadLength);
        QVERIFY(contents.samples.isEmpty());
    }

    // Reading and writing again gives the same bytes, reserved ones included; only the peak
    // byte follows the decoder.
    void roundTrip()
    {
        using namespace tdrbytes;
        QByteArray h = header();
        // Reserved bytes get distinct values, e.g. offset 19 gets 0xA0 + 3 = 0xA3, so a writer
        // that zeroed them would fail the byte comparison.
        for (int offset : {19, 20, 35, 81, 100, 143})
            put8(h, offset, 0xA0 + offset % 16);
        put16(h, 17, 1234);
        put16(h, 21, 567);
        put16(h, 144, 1800);
        put16(h, 146, 300);
        put8(h, 149, 0x55);
        const QByteArray original = file(h, 1800, trace(1800));
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.tdr"));
        const QString out = dir.filePath(QStringLiteral("out.tdr"));
        testfiles::writeBytes(in, original);

        TdrContents contents = readTdrFile(in);
        QCOMPARE(contents.status, TdrReadStatus::Ok);
        RGDocData doc;
        doc.Header = contents.header;
        doc.Samples = contents.samples;
        doc.ViewSamples = contents.samples;
        doc.N = int(contents.samples.size());
        TRGParams params;
        GetParams(doc, params);
        // With trace(1800) the decoder's peak is 230 − 127 = 103.
        QCOMPARE(doc.PeakValue, 230 - 127);

        QVERIFY(writeTdrFile(out, doc.Header, doc.Samples, doc.N));
        QByteArray expected = original;
        // The written file must match the original byte for byte except byte 149, which now holds
        // the peak 103.
        expected[149] = char(230 - 127);
        QCOMPARE(testfiles::readBytes(out), expected);
        // The rewritten header reads back and serialises to the file's first 150 bytes.
        QCOMPARE(readTdrFile(out).header.toBytes(), expected.left(150));
    }

    void writerRefusesWhatItCannotStore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keep.tdr"));
        testfiles::writeBytes(path, "old contents");
        QVERIFY(!writeTdrFile(path, TRGHeader(), QByteArray(70000, '\x7f'), 70000));   // count has 16 bits
        // A count of 11 with only 10 sample bytes is refused.
        QVERIFY(!writeTdrFile(path, TRGHeader(), QByteArray(10, '\x7f'), 11));
        QVERIFY(!writeTdrFile(dir.path(), TRGHeader(), QByteArray(10, '\x7f'), 10));   // a folder
        // None of the refused writes may truncate or replace the existing file.
        QCOMPARE(testfiles::readBytes(path), QByteArray("old contents"));
    }
};

QTEST_GUILESS_MAIN(TdrFileTest)
#include "tst_tdr_file.moc"
