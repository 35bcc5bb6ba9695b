// The cable dictionary's tables without a window: the dictionary file format (code page 866
// bytes, CR LF, the formats and the read rules, also under a Russian locale), the row texts in
// both display modes, and the rules for deleting and copying records between the tables.
#include "device/CableDictionary.h"
#include "localisation/Progcontrol.h"
#include "platform/CodePage.h"
#include "support/TestFiles.h"

#include <QDir>

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <optional>

// Registers QList<int> with the meta-type system so it can be used as test data.
Q_DECLARE_METATYPE(QList<int>)

namespace {

TCableRecord record(const QString &name, double r, double kuk, int page = 0)
{
    // Takes r before kuk, while TCableRecord takes the factor before the impedance; the fourth
    // field is 0.
    return TCableRecord{name, kuk, r, 0, page};
}

// A device table holding records on the given pages, named after them ("P3").
void fillDevice(CableDictionary &dictionary, const QList<int> &pages)
{
    // Records fill slots from 0 in the given order, each with impedance 50 and factor 1.5; gaps in
    // the pages leave free pages for the copy tests.
    dictionary.DeviceCount = int(pages.size());
    for (int i = 0; i < pages.size(); ++i)
        dictionary.DeviceTable[std::size_t(i)] = record(QStringLiteral("P%1").arg(pages[i]), 50.0, 1.5, pages[i]);
}

void fillLocal(CableDictionary &dictionary, const QStringList &names)
{
    // Each record has impedance 75 and factor 1.25, and its shown name is its name.
    QList<cabledict::FileLine> lines;
    for (const QString &name : names)
        lines << cabledict::FileLine{record(name, 75.0, 1.25), name};
    dictionary.SetLocalLines(lines);
}

// Sets the C library's numbers to a Russian locale (decimal comma) for the lifetime of the
// object, building the locale in a temporary folder when the system has none installed.
class RussianNumbers
{
public:
    RussianNumbers()
    {
        // Qt's default locale is switched whatever the C library allows.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) {
            active_ = true;
            return;
        }
        // Without a usable temporary folder the object stays inactive, and roundTrip skips its
        // Russian row.
        if (!folder_.isValid())
            return;
        // When ru_RU.UTF-8 is not installed, localedef builds it into the temporary folder, and
        // LOCPATH then points the C library there for the second try.
        const int built = QProcess::execute(QStringLiteral("localedef"),
                                            {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                                             QStringLiteral("UTF-8"), folder_.filePath(QStringLiteral("ru_RU.UTF-8"))});
        if (built != 0)
            return;
        qputenv("LOCPATH", folder_.path().toLocal8Bit());
        // Set only when the second setlocale succeeds; a failed build leaves the object inactive.
        active_ = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianNumbers()
    {
        // Every test after this one runs with a decimal point again, however far the constructor
        // got.
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
        QLocale::setDefault(QLocale::c());
    }
    // True when printf itself writes a decimal comma now.
    bool active() const
    {
        // The printed text is checked rather than setlocale's result, since a locale that is set
        // but still prints "1.5" would not try the decimal comma.
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return active_ && QByteArray(text) == "1,5";
    }

private:
    // Destroyed after the destructor body has switched back to "C", so the built locale is no
    // longer in use when the folder is removed.
    QTemporaryDir folder_;
    bool active_ = false;
};

} // namespace

class CableDictionaryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The factor display mode is shared by all tests and rowTexts changes it, so it goes back to 0
    // after each test function.
    void cleanup() { SetKukUnit(0); }

    // ---- the file ------------------------------------------------------------------------

    void writtenLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<QByteArray>("line");
        // A line is name;impedance;factor in code page 866, the impedance as a whole number padded
        // to two characters, the factor with three decimals.
        QTest::newRow("RG58") << "RG58" << 50.0 << 1.52 << QByteArray("RG58;50;1.520");
        QTest::newRow("Cyrillic in code page 866") << "Кабель 1" << 75.0 << 1.5
                                                   << QByteArray("\x8A\xA0\xA1\xA5\xAB\xEC 1;75;1.500");
        // Impedance 0 is padded to " 0", and factor 50.0 is written as 50.000 like any other
        // factor.
        QTest::newRow("impedance 0 keeps two places") << "a" << 0.0 << 50.0 << QByteArray("a; 0;50.000");
        // The ';' in the name becomes ',', so the written line still splits into exactly three
        // fields.
        QTest::newRow("a ';' from the device becomes ','") << "RK;75" << 75.0 << 1.2 << QByteArray("RK,75;75;1.200");
        QTest::newRow("what code page 866 lacks is '?'") << "Ω€x" << 50.0 << 1.0 << QByteArray("??x;50;1.000");
        QTest::newRow("factor rounds to three places") << "k" << 50.0 << 1.23456 << QByteArray("k;50;1.235");
    }
    void writtenLines()
    {
        QFETCH(QString, name);
        QFETCH(double, r);
        QFETCH(double, kuk);
        QFETCH(QByteArray, line);
        QCOMPARE(cabledict::fileLine(record(name, r, kuk)), line);
    }

    void readLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("kuk");
        QTest::newRow("three fields") << "Кабель 1;75;1.520" << "Кабель 1" << "Кабель 1" << 75.0 << 1.52;
        // With two fields the second is the factor and the impedance is 0; with one field that
        // field is the factor and the name is empty.
        QTest::newRow("two fields: the second is the factor") << "abc;50" << "abc" << "abc" << 0.0 << 50.0;
        QTest::newRow("no ';': an empty name") << "1.5" << "" << "" << 0.0 << 1.5;
        QTest::newRow("a fourth field is ignored") << "a;50;1.5;x" << "a" << "a" << 50.0 << 1.5;
        // Numbers may have leading blanks, a sign and an exponent, and text after them is ignored,
        // so "  +1.5e0x" reads 1.5.
        QTest::newRow("blanks before numbers, a sign, an exponent") << "b; 75 ;  +1.5e0x" << "b" << "b" << 75.0 << 1.5;
        QTest::newRow("fields without numbers read 0") << "c;x;y" << "c" << "c" << 0.0 << 0.0;
        // The record keeps the first 15 characters, while shownName keeps all 20.
        QTest::newRow("a long name shows whole, the record keeps 15")
            << "ABCDEFGHIJKLMNOPQRST;50;1.2" << "ABCDEFGHIJKLMNO" << "ABCDEFGHIJKLMNOPQRST" << 50.0 << 1.2;
        QTest::newRow("an empty line is a record too") << "" << "" << "" << 0.0 << 0.0;
    }
    void readLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(double, r);
        QFETCH(double, kuk);
        const std::optional<cabledict::FileLine> read = cabledict::parseFileLine(line);
        QVERIFY(read);
        QCOMPARE(read->record.Name, name);
        QCOMPARE(read->shownName, shown);
        QCOMPARE(read->record.R, r);
        QCOMPARE(read->record.Kuk, kuk);
    }

    // What could not be shown, saved and read back as it stands is left out, and the lines
    // around it are read.
    void linesLeftOut_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("factor beyond a double") << QByteArray("a;50;1e400");
        QTest::newRow("impedance beyond a double") << QByteArray("a;1e400;1.5");
        QTest::newRow("negative factor beyond a double") << QByteArray("a;50;-1e999");
        QTest::newRow("a tab in the name") << QByteArray("a\tb;50;1.5");
        // The explicit length 10 keeps the NUL and the rest of the line in the array.
        QTest::newRow("a NUL in the name") << QByteArray("a\0b;50;1.5", 10);
        QTest::newRow("an escape in the name") << QByteArray("\x1b[2J;50;1.5");
        QTest::newRow("DEL in the name") << QByteArray("a\x7f;75;1.5");
        // The control character is the 17th, past the 15 the record keeps, and still rejects the
        // line, so the whole name is checked.
        QTest::newRow("a control character beyond the 15 kept") << QByteArray("ABCDEFGHIJKLMNOP\x01;50;1.5");
    }
    void linesLeftOut()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!cabledict::parseFileLine(fromOem(line)));
        QStringList names;
        // The rejected line stands between two good ones, so the test also shows that reading goes
        // on after it.
        for (const cabledict::FileLine &read : cabledict::parseFile("before;50;1.5\r\n" + line + "\r\nafter;75;2\r\n"))
            names << read.record.Name;
        QCOMPARE(names, (QStringList{"before", "after"}));
    }

    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("CR LF") << QByteArray("a;50;1\r\nb;75;2\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF") << QByteArray("a;50;1\nb;75;2") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a;50;1\rb;75;2\r") << QStringList{"a", "b"};
        // An empty line between two breaks is a record with an empty name, while a break at the
        // end adds none.
        QTest::newRow("an empty line between") << QByteArray("a;50;1\r\n\r\nb;75;2\r\n") << QStringList{"a", "", "b"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("code page 866 name") << QByteArray("\x8A\xA0\xA1\xA5\xAB\xEC;50;1\r\n") << QStringList{"Кабель"};
    }
    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, names);
        QStringList read;
        for (const cabledict::FileLine &line : cabledict::parseFile(bytes))
            read << line.record.Name;
        QCOMPARE(read, names);
    }

    void atMost200LinesAreRead()
    {
        QByteArray bytes;
        for (int i = 0; i < 250; ++i)
            bytes += "n" + QByteArray::number(i) + ";50;1.5\r\n";
        const QList<cabledict::FileLine> lines = cabledict::parseFile(bytes);
        QCOMPARE(lines.size(), 200);
        // The last record kept is n199, so reading stops after the first 200 lines rather than
        // picking 200 of them.
        QCOMPARE(lines.last().record.Name, QStringLiteral("n199"));
    }

    // A file of 250 lines gives its first 200 records whole, whatever the line length and the
    // line ends (the reader stops once the 200th line has ended, and reads in chunks).
    void fileOf250Lines_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<int>("length");
        for (const auto &[end, endName] : {std::pair{QByteArray("\r\n"), "CR LF"}, std::pair{QByteArray("\n"), "LF"},
                                           std::pair{QByteArray("\r"), "CR"}}) {
            for (const int length : {20, 400, 65536, 70001})
                QTest::addRow("%s, lines of %d", endName, length) << end << length;
        }
    }
    void fileOf250Lines()
    {
        QFETCH(QByteArray, lineEnd);
        QFETCH(int, length);
        QByteArray bytes;
        for (int i = 0; i < 250; ++i) {
            // Factors 1.100 to 1.349 differ from line to line, so a record that took another
            // line's tail fails the factor check.
            const QByteArray tail = ";75;1." + QByteArray::number(100 + i % 900);
            const QByteArray name = "n" + QByteArray::number(i) + "-";
            // The x filler brings each line to length characters without its end; std::max keeps
            // the filler from going negative.
            bytes += name + QByteArray(std::max<qsizetype>(length - name.size() - tail.size(), 0), 'x') + tail + lineEnd;
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cables.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        QList<cabledict::FileLine> lines;
        QVERIFY(cabledict::readFile(path, lines));
        QCOMPARE(lines.size(), 200);
        for (int i = 0; i < 200; ++i) {
            // shownName is checked because the record keeps only 15 characters of names the
            // fillers make long; the message shows its first 20 characters.
            QVERIFY2(lines[i].shownName.startsWith(QStringLiteral("n%1-").arg(i)), qPrintable(lines[i].shownName.left(20)));
            QCOMPARE(lines[i].record.R, 75.0);
            QCOMPARE(lines[i].record.Kuk, QByteArray("1." + QByteArray::number(100 + i % 900)).toDouble());
        }
    }

    // Only a regular file is a dictionary file: a named pipe is refused at once (a reader that
    // waits for a writer fails in its child process), and a device of endless random bytes or a
    // folder fills no rows.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("link to /dev/urandom") << "urandom";
        QTest::newRow("folder") << "folder";
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cables.txt"));
        if (kind == QLatin1String("pipe"))
            testfiles::makePipe(path);
        else if (kind == QLatin1String("urandom"))
            QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), path));
        else
            QVERIFY(QDir().mkdir(path));
        const int read = testfiles::runInChild([&] {
            QList<cabledict::FileLine> lines;
            // The lambda returns 0 for a refused read, 10 for an accepted read with no rows and 11
            // for one with rows, so the expected 0 tells a refusal from an empty success.
            return cabledict::readFile(path, lines) ? 10 + int(std::min<qsizetype>(lines.size(), 1)) : 0;
        }, 60000);
        QCOMPARE(read, 0);
    }

    // The local table written and read back: what comes back, and the bytes on disk, which do
    // not depend on the user's locale.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("russian");
        QTest::newRow("C locale") << false;
        QTest::newRow("Russian locale, decimal comma") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, russian);
        std::unique_ptr<RussianNumbers> locale;
        if (russian) {
            locale = std::make_unique<RussianNumbers>();
            // The row is skipped, not passed, when the decimal comma could not be put in effect.
            if (!locale->active())
                QSKIP("no Russian locale can be set up here");
        }
        CableDictionary dictionary;
        dictionary.SetLocalLines({{record(QStringLiteral("RG58"), 50.0, 1.52), {}},
                                  {record(QStringLiteral("Кабель 75"), 75.0, 1.5), {}},
                                  {record(QString(), 50.0, 1.1), {}},   // no name: not written
                                  {record(QStringLiteral("ABCDEFGHIJKLMNOP"), 50.0, 2.0004), {}}});
        const QByteArray bytes = cabledict::fileBytes(dictionary.LocalRecords());
        QCOMPARE(bytes, QByteArray("RG58;50;1.520\r\n"
                                   "\x8A\xA0\xA1\xA5\xAB\xEC 75;75;1.500\r\n"
                                   "ABCDEFGHIJKLMNOP;50;2.000\r\n"));

        CableDictionary reread;
        reread.SetLocalLines(cabledict::parseFile(bytes));
        // Three records come back, since the unnamed one was never written.
        QCOMPARE(reread.LocalCount, 3);
        QCOMPARE(reread.LocalTable[0].Name, QStringLiteral("RG58"));
        QCOMPARE(reread.LocalTable[0].Kuk, 1.52);
        QCOMPARE(reread.LocalTable[1].Name, QStringLiteral("Кабель 75"));
        QCOMPARE(reread.LocalTable[1].R, 75.0);
        // A 16-character name comes back cut to 15.
        QCOMPARE(reread.LocalTable[2].Name, QStringLiteral("ABCDEFGHIJKLMNO"));
        // The file held 2.000, so the reread factor is exactly 2.0.
        QCOMPARE(reread.LocalTable[2].Kuk, 2.0);
        // The local row shows the name as read, the impedance as a whole number and the factor
        // with three decimals.
        QCOMPARE(reread.LocalRowTexts(1), (QStringList{"Кабель 75", "75", "1.500"}));
    }

    // ---- row texts ---------------------------------------------------------------------------

    void rowTexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<QString>("shown");
        QTest::newRow("PVF shows c/v") << 0 << 1.5 << "1.500";
        // Mode 1 shows the inverse: 1 / 1.5 = 0.667 and 1 / 1.25 = 0.800.
        QTest::newRow("VOP shows v/c") << 1 << 1.5 << "0.667";
        QTest::newRow("VOP of 1.25") << 1 << 1.25 << "0.800";
    }
    void rowTexts()
    {
        QFETCH(int, mode);
        QFETCH(double, kuk);
        QFETCH(QString, shown);
        SetKukUnit(mode);
        CableDictionary dictionary;
        dictionary.DeviceCount = 1;
        dictionary.DeviceTable[0] = record(QStringLiteral("RG58"), 50.0, kuk, 3);
        // A device row's name is padded with blanks to 16 characters; a row past DeviceCount shows
        // three empty texts.
        QCOMPARE(dictionary.DeviceRowTexts(0), (QStringList{"RG58            ", "50", shown}));
        QCOMPARE(dictionary.DeviceRowTexts(1), (QStringList{"", "", ""}));
        // The file keeps c/v whatever the mode.
        QCOMPARE(cabledict::fileLine(dictionary.DeviceTable[0]), QByteArray("RG58;50;") + QByteArray::number(kuk, 'f', 3));
    }

    // ---- copying and deleting ----------------------------------------------------------------

    void copiedRecordsTakeFreePages()
    {
        CableDictionary dictionary;
        fillDevice(dictionary, {1, 2, 4});
        fillLocal(dictionary, {"A", "B"});
        const CableDictionary::CopyOutcome outcome = dictionary.CopyLocalToDevice({1, 0});
        QCOMPARE(outcome.copied, 2);
        QCOMPARE(outcome.stop, CableDictionary::CopyStop::None);
        // With pages 1, 2 and 4 taken, the two copies get the lowest free pages, 3 and then 5.
        QCOMPARE(dictionary.DeviceCount, 5);
        // Rows in row order: A first.
        QCOMPARE(dictionary.DeviceTable[3].Name, QStringLiteral("A"));
        QCOMPARE(dictionary.DeviceTable[3].Page, 3);
        QCOMPARE(dictionary.DeviceTable[4].Name, QStringLiteral("B"));
        QCOMPARE(dictionary.DeviceTable[4].Page, 5);
        // A copied record is marked changed and keeps the local impedance and factor.
        QCOMPARE(dictionary.DeviceTable[4].Changed, 1);
        QCOMPARE(dictionary.DeviceTable[4].R, 75.0);
        QCOMPARE(dictionary.DeviceTable[4].Kuk, 1.25);
    }

    void copyStops_data()
    {
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<int>("deviceCount");
        QTest::addColumn<QStringList>("localNames");
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("stoppedAt");
        // 198 records plus two copies make 200, so C stops on a full table; a name the device
        // already shows stops the copy at that name; with pages 1 to 100 used no page is free
        // though the table still has room.
        QTest::newRow("198 + 3: two, then the table is full")
            << 3 << 198 << QStringList{"A", "B", "C"} << 2 << int(CableDictionary::CopyStop::TableFull) << "C";
        QTest::newRow("a name the device shows") << 1 << 3 << QStringList{"A", "P2", "C"} << 1
                                                 << int(CableDictionary::CopyStop::DuplicateName) << "P2";
        QTest::newRow("pages 1 to 100 all used") << 1 << 100 << QStringList{"A"} << 0
                                                 << int(CableDictionary::CopyStop::NoFreePage) << "A";
    }
    void copyStops()
    {
        QFETCH(int, firstPage);
        QFETCH(int, deviceCount);
        QFETCH(QStringList, localNames);
        QFETCH(int, copied);
        QFETCH(int, stop);
        QFETCH(QString, stoppedAt);
        CableDictionary dictionary;
        QList<int> pages;
        for (int page = firstPage; page < firstPage + deviceCount; ++page)
            pages << page;
        fillDevice(dictionary, pages);
        fillLocal(dictionary, localNames);
        QList<int> rows;
        for (int row = 0; row < localNames.size(); ++row)
            rows << row;
        const CableDictionary::CopyOutcome outcome = dictionary.CopyLocalToDevice(rows);
        QCOMPARE(outcome.copied, copied);
        QCOMPARE(int(outcome.stop), stop);
        QCOMPARE(outcome.name, stoppedAt);
        // Records copied before the stop stay in the device table.
        QCOMPARE(dictionary.DeviceCount, deviceCount + copied);
    }

    void deviceNamesCompareTrimmed()
    {
        CableDictionary dictionary;
        fillDevice(dictionary, {1, 2});
        // The row shows "P1" blank-padded; the search finds it by its bare name only.
        QCOMPARE(dictionary.FindDeviceRowByName(QStringLiteral("P1")), 0);
        QCOMPARE(dictionary.FindDeviceRowByName(QStringLiteral("P1 ")), -1);
        QCOMPARE(dictionary.FindDeviceRowByName(QStringLiteral("P1"), 0), -1);
        // An empty name matches the empty rows.
        QCOMPARE(dictionary.FindDeviceRowByName(QString()), 2);
    }

    void copyToLocal()
    {
        CableDictionary dictionary;
        fillDevice(dictionary, {7, 9, 11});
        dictionary.DeleteDeviceRows({1});
        fillLocal(dictionary, {"L"});
        // A deleted row and a row without a record are passed over.
        QCOMPARE(dictionary.CopyDeviceToLocal({5, 2, 1, 0}), 2);
        QCOMPARE(dictionary.LocalCount, 3);
        QCOMPARE(dictionary.LocalTable[1].Name, QStringLiteral("P7"));
        QCOMPARE(dictionary.LocalTable[2].Name, QStringLiteral("P11"));
        // The copied record's row shows its name padded to 16 characters, as a device row does.
        QCOMPARE(dictionary.LocalRowTexts(1)[0], QStringLiteral("P7              "));
    }

    void deleteLocalRows()
    {
        CableDictionary dictionary;
        fillLocal(dictionary, {"1", "2", "3", "4", "5"});
        // Rows 1 and 3 hold the names 2 and 4; giving them in descending order still removes
        // exactly those two.
        dictionary.DeleteLocalRows({3, 1});
        QCOMPARE(dictionary.LocalCount, 3);
        QStringList names;
        for (int row = 0; row < dictionary.LocalCount; ++row)
            names << dictionary.LocalRowTexts(row)[0];
        QCOMPARE(names, (QStringList{"1", "3", "5"}));
    }

    void deleteDeviceRowKeepsTheCountUntilWritten()
    {
        CableDictionary dictionary;
        fillDevice(dictionary, {1, 2});
        dictionary.DeleteDeviceRows({0});
        // A deleted device record keeps its slot, with R set to EmptySlot and marked changed, so
        // DeviceCount stays 2 and only row 1 still has a name.
        QCOMPARE(dictionary.DeviceCount, 2);
        QCOMPARE(dictionary.DeviceRowTexts(0), (QStringList{"", "", ""}));
        QCOMPARE(dictionary.DeviceTable[0].R, cabledict::EmptySlot);
        QCOMPARE(dictionary.DeviceTable[0].Changed, 1);
        QCOMPARE(dictionary.DeviceRowsWithNames(), QList<int>{1});
    }

    void insertLocalRecord()
    {
        CableDictionary dictionary;
        fillDevice(dictionary, {4});
        fillLocal(dictionary, {"a", "b", "c"});
        // Device row 0 (P4) goes in at local row 1, and b and c move down one row.
        QVERIFY(dictionary.InsertLocalRecord(1, 0));
        QStringList names;
        for (int row = 0; row < dictionary.LocalCount; ++row)
            names << dictionary.LocalTable[std::size_t(row)].Name;
        QCOMPARE(names, (QStringList{"a", "P4", "b", "c"}));
    }

    void deviceAccepts_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<bool>("accepted");
        // The device takes only impedance 50 or 75 and a factor from 1.0 to 3.0 inclusive, so a
        // two-field file line, read with impedance 0, is refused.
        QTest::newRow("50, 1.0") << 50.0 << 1.0 << true;
        QTest::newRow("75, 3.0") << 75.0 << 3.0 << true;
        QTest::newRow("impedance 0 from a two-field line") << 0.0 << 50.0 << false;
        QTest::newRow("60 ohm") << 60.0 << 1.5 << false;
        QTest::newRow("factor below 1") << 50.0 << 0.999 << false;
        QTest::newRow("factor above 3") << 75.0 << 3.001 << false;
    }
    void deviceAccepts()
    {
        QFETCH(double, r);
        QFETCH(double, kuk);
        QFETCH(bool, accepted);
        QCOMPARE(cabledict::deviceAccepts(record(QStringLiteral("x"), r, kuk)), accepted);
    }
};

QTEST_GUILESS_MAIN(CableDictionaryTest)
#include "tst_cable_dictionary.moc"
