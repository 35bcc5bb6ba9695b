// The main window's state without a window: trace colours, the status animation, the debug
// switch, the update switches, the user's folders and "setting.ini".
#include "platform/SettingsStore.h"
#include "shell/MainWindowState.h"
#include "shell/UserFolders.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

// Each slot ending in _data fills a table whose rows the slot of the same name without the suffix
// runs once each, reading a row's columns with QFETCH.
class MainStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void traceColours_data();
    void traceColours();
    void animationFramesPerState_data();
    void animationFramesPerState();
    void debugArguments_data();
    void debugArguments();
    void updateFlags_data();
    void updateFlags();
    void createsTheFolderTreeAndANewSettingFile();
    void existingSettingFileIsKeptAsItIs();
    void unreadableSettingFileIsKeptAndNamed();
    void settingFileThatCannotBeCreatedRaises();
};

void MainStateTest::traceColours_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<quint32>("colour");
    // Indexes 0 to 10 come from this fixed table; the rows after the loop check computed entries
    // at 11, 50 and 99.
    const quint32 fixed[] = {0x00FFFF, 0xFF0000, 0x0000FF, 0x008000, 0xFFFFFF, 0x808080,
                             0x00FF00, 0x800080, 0xF0CAA6, 0xFF00FF00, 0};
    for (int i = 0; i < 11; ++i)
        QTest::addRow("%d", i) << i << fixed[i];
    // Row names here are taken as they stand; the expected values are what the table returned at
    // those indexes.
    QTest::newRow("11") << 11 << quint32(0x02CABBC2);
    QTest::newRow("50 borrows") << 50 << quint32(0x01888F90);
    QTest::newRow("99 borrows") << 99 << quint32(0x00100821);
}

void MainStateTest::traceColours()
{
    QFETCH(int, index);
    QFETCH(quint32, colour);
    // The index is cast to size_t because the returned table is indexed by it, and the entry is
    // compared as a quint32.
    QCOMPARE(quint32(MakeTraceColours()[size_t(index)]), colour);
}

void MainStateTest::animationFramesPerState_data()
{
    QTest::addColumn<int>("state");
    // State 1 cycles through 1, 2, 3 and state 2 through 4 to 7; states 4 and 5 hold a single
    // frame; 7 and -3 fall back to idle's frame 0.
    QTest::addColumn<QList<int>>("frames");   // after setState, then after each step
    QTest::newRow("idle") << 0 << QList<int>{0, 0, 0};
    QTest::newRow("busy") << 1 << QList<int>{1, 2, 3, 1, 2};
    QTest::newRow("no writer") << 2 << QList<int>{4, 5, 6, 7, 4};
    QTest::newRow("live") << 3 << QList<int>{8, 9, 10, 11, 8};
    QTest::newRow("failed") << 4 << QList<int>{12, 12};
    QTest::newRow("done") << 5 << QList<int>{13, 13};
    QTest::newRow("other as idle") << 7 << QList<int>{0, 0};
    QTest::newRow("negative as idle") << -3 << QList<int>{0, 0};
}

void MainStateTest::animationFramesPerState()
{
    QFETCH(int, state);
    QFETCH(QList<int>, frames);
    StatusAnimation animation;
    // Stepping state 1 first leaves frame 2 showing, so each row proves setState restarts the
    // cycle: the busy row expects 1, not 3, even though the state is the same.
    animation.setState(1);
    animation.step();
    animation.setState(state);   // a new state starts at its own first frame
    QList<int> shown{animation.frame()};
    // Steps until as many frames are collected as the row expects, so rows of different lengths
    // share one loop.
    while (shown.size() < frames.size()) {
        animation.step();
        shown << animation.frame();
    }
    QCOMPARE(shown, frames);
}

void MainStateTest::debugArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("count");
    // A match is the whole argument compared without case, and argument 0, the program name, is
    // never counted; each repeat counts again, so "twice" gives 2.
    QTest::newRow("none") << QStringList{"halvoscope"} << 0;
    QTest::newRow("upper") << QStringList{"halvoscope", "DEBUG"} << 1;
    QTest::newRow("lower") << QStringList{"halvoscope", "debug"} << 1;
    QTest::newRow("mixed, after a file") << QStringList{"halvoscope", "a.tdr", "DeBuG"} << 1;
    QTest::newRow("twice") << QStringList{"halvoscope", "debug", "DEBUG"} << 2;
    QTest::newRow("hyphen") << QStringList{"halvoscope", "-DEBUG"} << 0;
    QTest::newRow("longer") << QStringList{"halvoscope", "DEBUGGER"} << 0;
    QTest::newRow("program name does not count") << QStringList{"DEBUG"} << 0;
}

void MainStateTest::debugArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, count);
    QCOMPARE(CountDebugArguments(arguments), count);
}

void MainStateTest::updateFlags_data()
{
    // An invalid QVariant means the key is left out of the store, not written as 0.
    QTest::addColumn<QVariant>("software");   // invalid: missing
    QTest::addColumn<QVariant>("firmware");
    QTest::addColumn<bool>("expectSoftware");
    QTest::addColumn<bool>("expectFirmware");
    QTest::newRow("both missing keep") << QVariant() << QVariant() << true << true;
    QTest::newRow("both off") << QVariant(0) << QVariant(0) << false << false;
    // With UpdateSoftware absent both flags keep their starting true, even though UpdateFirmware
    // is 0: the firmware key is not read at all.
    QTest::newRow("software missing stops the reading") << QVariant() << QVariant(0) << true << true;
    QTest::newRow("firmware missing keeps it") << QVariant(0) << QVariant() << false << true;
    QTest::newRow("on and off") << QVariant(1) << QVariant(0) << true << false;
}

void MainStateTest::updateFlags()
{
    QFETCH(QVariant, software);
    QFETCH(QVariant, firmware);
    QFETCH(bool, expectSoftware);
    QFETCH(bool, expectFirmware);
    // Removing the current user's settings file first keeps keys written by an earlier row from
    // reaching this one.
    QFile::remove(SettingsStore::filePathFor(QString::fromLatin1(ProductKey), SettingsStore::Root::CurrentUser));
    {
        SettingsStore store;
        if (software.isValid())
            store.writeInteger(QStringLiteral("UpdateSoftware"), software.toInt());
        if (firmware.isValid())
            store.writeInteger(QStringLiteral("UpdateFirmware"), firmware.toInt());
        QVERIFY(store.flush());
    }
    // Both flags start true so that a key not read shows up as the value kept.
    bool updateSoftware = true;
    bool updateFirmware = true;
    ReadUpdateFlags(SettingsStore(), updateSoftware, updateFirmware);
    QCOMPARE(updateSoftware, expectSoftware);
    QCOMPARE(updateFirmware, expectFirmware);
}

void MainStateTest::createsTheFolderTreeAndANewSettingFile()
{
    QTemporaryDir documents;
    const UserFolders folders = CreateUserFolders(documents.path());
    // Both folder paths end in a slash, which lets a file name such as "setting.ini" be appended
    // directly.
    QCOMPARE(folders.fetchwrightFolder, documents.filePath("NORVAK/Fetchwright/"));
    QCOMPARE(folders.productFolder, documents.filePath("NORVAK/Halvoscope/"));
    QVERIFY(QFileInfo(documents.filePath("NORVAK/Fetchwright/Firmware")).isDir());
    QVERIFY(QFileInfo(folders.productFolder).isDir());
    // Again over the existing tree: no error, same folders.
    QCOMPARE(CreateUserFolders(documents.path()).productFolder, folders.productFolder);

    const UpdateAddresses defaults{QStringLiteral("http://a/sw.txt"), QStringLiteral("http://a/fw.txt")};
    const UpdateAddresses read = ReadOrCreateSettingIni(folders.productFolder, defaults);
    QCOMPARE(read.software, defaults.software);
    QCOMPARE(read.firmware, defaults.firmware);
    // A new file holds exactly one section, software address before firmware, with CRLF line
    // endings.
    QCOMPARE(testfiles::readBytes(folders.productFolder + "setting.ini"),
             QByteArray("[UpdateSystem]\r\nURL_SW=http://a/sw.txt\r\nURL_FW=http://a/fw.txt\r\n"));
}

void MainStateTest::existingSettingFileIsKeptAsItIs()
{
    QTemporaryDir product;
    // Section and key names in lower case, comments and another section still yield the software
    // address; the missing firmware key takes the default.
    const QByteArray original = "; addresses of the update server\n[Other]\nx=1\n[updatesystem]\n"
                                "; software only\nurl_sw=http://mine/sw.txt\n";
    testfiles::writeBytes(product.filePath("setting.ini"), original);
    const UpdateAddresses read = ReadOrCreateSettingIni(
        product.path(), {QStringLiteral("http://default/sw.txt"), QStringLiteral("http://default/fw.txt")});
    QCOMPARE(read.software, QStringLiteral("http://mine/sw.txt"));
    QCOMPARE(read.firmware, QStringLiteral("http://default/fw.txt"));
    // The file is compared byte for byte: reading neither rewrites it nor adds the missing key.
    QCOMPARE(testfiles::readBytes(product.filePath("setting.ini")), original);
}

// A "setting.ini" that exists but cannot be read (here links that loop, which no user reads,
// root included) is neither counted as missing nor replaced: the defaults serve, and the text
// for the user names the file and why it was not read.
void MainStateTest::unreadableSettingFileIsKeptAndNamed()
{
    QTemporaryDir product;
    const QString file = product.filePath("setting.ini");
    // The two links point at each other, so opening either one fails with ELOOP.
    QVERIFY(QFile::link(product.filePath("loop.ini"), file));
    QVERIFY(QFile::link(file, product.filePath("loop.ini")));
    const UpdateAddresses defaults{QStringLiteral("http://default/sw.txt"), QStringLiteral("http://default/fw.txt")};
    const SettingIniContents read = ReadOrCreateSettingIni(product.path(), defaults);
    QCOMPARE(read.software, defaults.software);
    QCOMPARE(read.firmware, defaults.firmware);
    // The failure text starts with the path in native separators and a line break, then the
    // system's wording for ELOOP.
    QVERIFY2(read.readFailure.startsWith(QDir::toNativeSeparators(file) + QLatin1Char('\n')), qPrintable(read.readFailure));
    QVERIFY2(read.readFailure.contains(qt_error_string(ELOOP)), qPrintable(read.readFailure));
    QVERIFY(QFileInfo(file).isSymLink());
    QCOMPARE(QFileInfo(file).symLinkTarget(), product.filePath("loop.ini"));
    // The directory holds the two links and nothing else, so no replacement file was written
    // beside them.
    QCOMPARE(QDir(product.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"loop.ini", "setting.ini"}));
}

void MainStateTest::settingFileThatCannotBeCreatedRaises()
{
    QTemporaryDir documents;
    // A plain file where the product folder should be: the folder cannot be made.
    testfiles::writeBytes(documents.filePath("NORVAK/Halvoscope"), "in the way");
    const UserFolders folders = CreateUserFolders(documents.path());
    // The call with empty defaults must throw FileCreateError instead of returning defaults.
    QVERIFY_THROWS_EXCEPTION(FileCreateError, ReadOrCreateSettingIni(folders.productFolder, {}));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no widget is ever made.
QTEST_GUILESS_MAIN(MainStateTest)
#include "tst_main_state.moc"
