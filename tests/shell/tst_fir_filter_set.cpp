// The main window's filter set: the built-in box filters, filter files in "DEBUG" mode, the
// filter list with its "( ... )" item and the automatic choice by pulse width.
#include "platform/CodePage.h"
#include "shell/FirFilterSet.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
using FileMap = QMap<QString, QByteArray>;

// Copies the filter's taps into a QList<float> so that QCOMPARE can match them against an expected
// list and print both on failure.
QList<float> coefficientsOf(const TFirFilter &filter)
{
    return QList<float>(filter.taps().begin(), filter.taps().end());
}

// Builds file bytes as they would lie on disk: each text is encoded to code page 1251 and followed
// by the given line end, CR LF by default.
QByteArray lines(const QStringList &texts, const char *lineEnd = "\r\n")
{
    QByteArray bytes;
    for (const QString &text : texts)
        bytes += toCp1251(text) + lineEnd;
    return bytes;
}

// A name line and two coefficient lines, enough for the file to be taken as a filter.
QByteArray validFile(const QString &name) { return lines({name, QStringLiteral("1"), QStringLiteral("2")}); }
} // namespace

class TestFirFilterSet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The four built-ins are box filters named by pulse width, with tap counts 3, 13, 50 and 500
    // and every coefficient 1.0.
    void builtInFilters()
    {
        const QList<TFirFilter> builtIns = BuiltInFirFilters();
        QCOMPARE(builtIns.size(), 4);
        const QStringList names{u"ПФ-7нс"_s, u"ПФ-25нс"_s, u"ПФ-100нс"_s, u"ПФ-500нс"_s};
        const QList<int> tapCounts{3, 13, 50, 500};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(builtIns[i].FilterName, names[i]);
            QCOMPARE(builtIns[i].TapCount, tapCounts[i]);
            QCOMPARE(coefficientsOf(builtIns[i]), QList<float>(tapCounts[i], 1.0f));
        }
    }

    // The rows cover every line end (LF, CR, CR LF, none on the last line), the cap of FirMaxTaps
    // coefficients, the 19-character name, refused files, non-numeric lines, 99-character reads
    // and values beyond float range.
    void parseFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<float>>("coefficients");

        QTest::newRow("Cyrillic name and three coefficients")
            << lines({u"Мой фильтр"_s, u"0.25"_s, u"-1.5"_s, u"2e1"_s}) << true << u"Мой фильтр"_s
            << QList<float>{0.25f, -1.5f, 20.0f};
        QTest::newRow("line feeds") << QByteArray("f\n1\n2\n") << true << u"f"_s << QList<float>{1, 2};
        QTest::newRow("carriage returns") << QByteArray("f\r1\r2\r") << true << u"f"_s << QList<float>{1, 2};
        QTest::newRow("last line without line end") << QByteArray("f\r\n1\r\n2") << true << u"f"_s << QList<float>{1, 2};

        QStringList sixHundred{u"long"_s};
        QList<float> first513;
        for (int i = 0; i < 600; ++i) {
            sixHundred.append(QString::number(i));
            if (i < FirMaxTaps)
                first513.append(float(i));
        }
        QTest::newRow("600 coefficients: the first 513 are taken") << lines(sixHundred) << true << u"long"_s << first513;

        QTest::newRow("30-character name: the first 19")
            << lines({u"ФИЛЬТР-0123456789-abcdefghijkl"_s, u"1"_s}) << true << u"ФИЛЬТР-0123456789-a"_s
            << QList<float>{1};
        // Whether a file is taken depends on having at least one coefficient line, not on its
        // name; a name-only file and an empty file are both refused below.
        QTest::newRow("empty name: still taken") << QByteArray("\r\n1\r\n") << true << QString() << QList<float>{1};
        QTest::newRow("a control character ends the name")
            << QByteArray("ab\tcd\n1\n") << true << u"ab"_s << QList<float>{1};
        QTest::newRow("no coefficient lines") << QByteArray("name only\r\n") << false << QString() << QList<float>{};
        QTest::newRow("empty file") << QByteArray() << false << QString() << QList<float>{};
        // Each line gives its leading number or 0.0. "abc" and the empty line give 0.0, " 3.5x"
        // gives 3.5 with the tail ignored, and "-.5", "+2" and "1e-2" give -0.5, 2 and 0.01.
        QTest::newRow("lines without a number give 0.0")
            << QByteArray("f\nabc\n 3.5x\n\n-.5\n+2\n1e-2\n") << true << u"f"_s
            << QList<float>{0.0f, 3.5f, 0.0f, -0.5f, 2.0f, 0.01f};

        // 99 characters are read at a time: "1.5" and 96 more, then "2.5" of the same line.
        QTest::newRow("a long line goes on as the next coefficient")
            << QByteArray("f\n1.5" + QByteArray(96, 'x') + "2.5\n3\n") << true << u"f"_s
            << QList<float>{1.5f, 2.5f, 3.0f};
        // A line of exactly 99 characters fills a read; its line end is read as an empty line.
        QTest::newRow("a line of 99 characters")
            << QByteArray("f\r\n7" + QByteArray(98, ' ') + "\r\n1\r\n") << true << u"f"_s
            << QList<float>{7.0f, 0.0f, 1.0f};
        // The first 99 of the 120 N's fill the name read and are cut to 19. The remaining 21 N's
        // are read as the first coefficient, 0.0, before the 4.
        QTest::newRow("a long name line goes on as the first coefficient")
            << QByteArray(QByteArray(120, 'N') + "\n4\n") << true << QString(19, u'N') << QList<float>{0.0f, 4.0f};
        // 1e39 is beyond float range, so it is kept as an infinity of the same sign rather than
        // refused.
        QTest::newRow("a number beyond single precision is infinite")
            << QByteArray("f\n1e39\n-1e39\n") << true << u"f"_s
            << QList<float>{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    }

    // A refused file ends the row after the has_value check. For a taken one, TapCount must equal
    // the number of coefficients read.
    void parseFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, taken);
        QFETCH(QString, name);
        QFETCH(QList<float>, coefficients);

        const std::optional<TFirFilter> filter = ParseFirFilter(file);
        QCOMPARE(filter.has_value(), taken);
        if (!filter)
            return;
        QCOMPARE(filter->FilterName, name);
        QCOMPARE(filter->TapCount, qint32(coefficients.size()));
        QCOMPARE(coefficientsOf(*filter), coefficients);
    }

    // Only the start of a file is read from disk: enough for the name and 513 coefficient lines
    // of the longest length that is still read in one piece.
    void longFileOnDisk()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        // Every line is 98 characters plus CR LF. Per the 99-character read above, 98 is the
        // longest line whose line end still falls in the same read, so each line yields exactly
        // one coefficient.
        QByteArray file = QByteArray(98, 'n') + "\r\n";
        QList<float> expected;
        // 2000 coefficient lines go far past what is read, yet the first FirMaxTaps values must
        // still all arrive.
        for (int i = 0; i < 2000; ++i) {
            file += QByteArray::number(i).rightJustified(98, ' ') + "\r\n";
            if (i < FirMaxTaps)
                expected.append(float(i));
        }
        const QString path = temp.filePath(u"long.fir"_s);
        testfiles::writeBytes(path, file);

        const std::optional<TFirFilter> filter = ReadFirFilterFile(path);
        QVERIFY(filter.has_value());
        QCOMPARE(filter->FilterName, QString(19, u'n'));
        QCOMPARE(coefficientsOf(*filter), expected);
        // A file that does not exist gives no filter rather than an empty one.
        QVERIFY(!ReadFirFilterFile(temp.filePath(u"missing.fir"_s)).has_value());
    }

    // Each row writes its files into a "filters" folder under a temporary directory, and sets
    // whether the folder exists and whether debug mode is on.
    void loadFolder_data()
    {
        QTest::addColumn<FileMap>("files");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("debugMode");
        QTest::addColumn<QStringList>("listItems");

        FileMap eleven;
        QStringList firstTen;
        // Counting down and prepending leaves firstTen in ascending order, F01 to F10, as the list
        // is expected to show it.
        for (int i = 11; i >= 1; --i) {
            const QString name = QStringLiteral("F%1").arg(i, 2, 10, QChar(u'0'));
            eleven.insert(name + u".fir"_s, validFile(name));
            if (i <= 10)
                firstTen.prepend(name);
        }
        QTest::newRow("eleven files: the first ten") << eleven << true << true << firstTen + QStringList{NoFilterItem()};

        // The list shows names from the file contents ("A", not "a.fir"). The upper-case extension
        // D.FIR is read, while e.txt and f.fir.bak are skipped. The name-only and empty files take
        // no place.
        const FileMap mixed{
            {u"a.fir"_s, validFile(u"A"_s)},
            {u"b.fir"_s, QByteArray("only a name\r\n")},
            {u"c.fir"_s, QByteArray()},
            {u"D.FIR"_s, validFile(u"D"_s)},
            {u"e.txt"_s, validFile(u"E"_s)},
            {u"f.fir.bak"_s, validFile(u"F"_s)},
        };
        QTest::newRow("files without coefficients take no place")
            << mixed << true << true << QStringList{u"A"_s, u"D"_s, NoFilterItem()};
        QTest::newRow("normal mode ignores filter files")
            << eleven << true << false
            << QStringList{u"ПФ-7нс"_s, u"ПФ-25нс"_s, u"ПФ-100нс"_s, u"ПФ-500нс"_s, NoFilterItem()};
        // In debug mode, a missing or empty folder leaves only the "( ... )" item; the built-ins
        // are not put in its place.
        QTest::newRow("debug mode without a folder") << FileMap() << false << true << QStringList{NoFilterItem()};
        QTest::newRow("debug mode with an empty folder") << FileMap() << true << true << QStringList{NoFilterItem()};
    }

    // The "( ... )" item is always last and is not counted as a filter. The list is enabled only
    // when at least one real filter precedes it.
    void loadFolder()
    {
        QFETCH(FileMap, files);
        QFETCH(bool, folderExists);
        QFETCH(bool, debugMode);
        QFETCH(QStringList, listItems);

        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString folder = temp.filePath(u"filters"_s);
        if (folderExists)
            QVERIFY(QDir().mkpath(folder));
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            testfiles::writeBytes(folder + u'/' + file.key(), file.value());

        const FirFilterSet set = LoadFirFilters(debugMode, folder);
        QCOMPARE(set.listItems(), listItems);
        QCOMPARE(set.count(), listItems.size() - 1);
        QCOMPARE(set.listEnabled(), listItems.size() > 1);
    }

    void listItemsAndFilterIndices()
    {
        // With three filters, the "( ... )" item is list item 3. Filter index -1 and the
        // out-of-range 3 both map to it, and list items 3 and -1 both map back to filter -1.
        const FirFilterSet set(BuiltInFirFilters().mid(0, 3));
        QCOMPARE(set.listItemForFilterIndex(-1), 3);
        QCOMPARE(set.listItemForFilterIndex(1), 1);
        QCOMPARE(set.listItemForFilterIndex(3), 3);
        QCOMPARE(set.filterIndexForListItem(3), -1);
        QCOMPARE(set.filterIndexForListItem(0), 0);
        QCOMPARE(set.filterIndexForListItem(-1), -1);

        QList<TFirFilter> twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append(BoxFirFilter(QString::number(i), i + 1));
        // Twelve filters are cut down to FirFilterSetCapacity.
        QCOMPARE(FirFilterSet(twelve).count(), FirFilterSetCapacity);
    }

    // A debugFilters value of n uses the first n built-ins. The width is cut to whole nanoseconds
    // before matching, so 7.9 picks the 7 ns filter, while 6.99 becomes 6 and matches nothing. An
    // unmatched or NaN width keeps the current choice, and an unticked box clears it whatever the
    // width.
    void autoSelect_data()
    {
        QTest::addColumn<int>("debugFilters"); // -1: the built-in set
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<double>("pulseNs");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("filterIndex");

        const int keep = int(FirFilterChoice::Action::Keep);
        const int clear = int(FirFilterChoice::Action::Clear);
        const int select = int(FirFilterChoice::Action::Select);
        QTest::newRow("7 ns") << -1 << true << 7.0 << select << 0;
        QTest::newRow("25 ns") << -1 << true << 25.0 << select << 1;
        QTest::newRow("100 ns") << -1 << true << 100.0 << select << 2;
        QTest::newRow("500 ns") << -1 << true << 500.0 << select << 3;
        QTest::newRow("7.9 ns rounds down") << -1 << true << 7.9 << select << 0;
        QTest::newRow("6.99 ns fits nothing") << -1 << true << 6.99 << keep << -1;
        QTest::newRow("old-form 125 ns fits nothing") << -1 << true << 125.0 << keep << -1;
        QTest::newRow("no width") << -1 << true << std::nan("") << keep << -1;
        QTest::newRow("box off") << -1 << false << 25.0 << clear << -1;
        QTest::newRow("debug set of two, 25 ns") << 2 << true << 25.0 << select << 1;
        QTest::newRow("debug set of two, 100 ns") << 2 << true << 100.0 << keep << -1;
        QTest::newRow("empty debug set, box off") << 0 << false << 7.0 << clear << -1;
    }

    // The filter index is -1 whenever the action is not Select.
    void autoSelect()
    {
        QFETCH(int, debugFilters);
        QFETCH(bool, ticked);
        QFETCH(double, pulseNs);
        QFETCH(int, action);
        QFETCH(int, filterIndex);

        const FirFilterSet set(debugFilters < 0 ? BuiltInFirFilters()
                                                : BuiltInFirFilters().mid(0, debugFilters));
        const FirFilterChoice choice = AutoSelectFilter(set, ticked, pulseNs);
        QCOMPARE(int(choice.action), action);
        QCOMPARE(choice.filterIndex, filterIndex);
    }
};

// Runs the tests under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFirFilterSet)
#include "tst_fir_filter_set.moc"
