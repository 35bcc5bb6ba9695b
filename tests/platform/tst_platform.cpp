// The platform layer: settings keys with their fallbacks, the INI file that keeps what it does
// not change, number reading, code pages and dialog filters.
#include "platform/CodePage.h"
#include "platform/FileFilter.h"
#include "platform/MemIniFile.h"
#include "platform/Numbers.h"
#include "platform/SafeSave.h"
#include "platform/SettingsStore.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class PlatformTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The test runs in a throw-away home; make sure of it before writing settings.
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(QDir::homePath()));
        QVERIFY(QDir::homePath().contains(QStringLiteral("halvo-test")));
    }

    void keyFilesFollowTheKeyPath()
    {
        const QString user = SettingsStore::filePathFor(QString::fromLatin1(ProductKey), SettingsStore::Root::CurrentUser);
        QVERIFY(user.endsWith(QStringLiteral("/Norvak/RQ62C/Halvoscope.conf")));
        QVERIFY(user.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        const QString machine = SettingsStore::filePathFor(QString::fromLatin1(ProductKey), SettingsStore::Root::LocalMachine);
        QCOMPARE(machine, qEnvironmentVariable("XDG_CONFIG_DIRS") + QStringLiteral("/Norvak/RQ62C/Halvoscope.conf"));
    }

    void emptyUserValueFallsBackToMachine()
    {
        const QString key = QStringLiteral("Software\\Norvak\\Fallback\\Test");
        QCOMPARE(SettingsStore::readUserThenMachine(key, QStringLiteral("LocalInterfaceName")), QString());

        testfiles::writeBytes(SettingsStore::filePathFor(key, SettingsStore::Root::LocalMachine),
                              "[General]\nLocalInterfaceName=English\n");
        QCOMPARE(SettingsStore::readUserThenMachine(key, QStringLiteral("LocalInterfaceName")), QStringLiteral("English"));

        SettingsStore user(key);
        user.writeString(QStringLiteral("LocalInterfaceName"), QString());
        QVERIFY(user.flush());
        QCOMPARE(SettingsStore::readUserThenMachine(key, QStringLiteral("LocalInterfaceName")), QStringLiteral("English"));

        user.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("Deutsch"));
        QVERIFY(user.flush());
        QCOMPARE(SettingsStore::readUserThenMachine(key, QStringLiteral("LocalInterfaceName")), QStringLiteral("Deutsch"));

        // The machine's key is never written.
        SettingsStore machine(key, SettingsStore::Root::LocalMachine);
        machine.writeString(QStringLiteral("VendorName"), QStringLiteral("x"));
        machine.flush();
        QVERIFY(!testfiles::readBytes(SettingsStore::filePathFor(key, SettingsStore::Root::LocalMachine)).contains("VendorName"));
    }

    void machineKeyInTheFirstFolderThatHoldsIt()
    {
        // Desktops list session folders of their own before the common one.
        const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
        QTemporaryDir session, common;
        qputenv("XDG_CONFIG_DIRS", (session.path() + u':' + common.path()).toLocal8Bit());
        const QString key = QStringLiteral("Software\\Norvak\\Machine\\Test");
        QCOMPARE(SettingsStore::filePathFor(key, SettingsStore::Root::LocalMachine),
                 session.filePath(QStringLiteral("Norvak/Machine/Test.conf")));
        testfiles::writeBytes(common.filePath(QStringLiteral("Norvak/Machine/Test.conf")), "[General]\nVendorName=Norvak\n");
        QCOMPARE(SettingsStore(key, SettingsStore::Root::LocalMachine).readString(QStringLiteral("VendorName")),
                 QStringLiteral("Norvak"));
        QCOMPARE(SettingsStore::readUserThenMachine(key, QStringLiteral("VendorName")), QStringLiteral("Norvak"));
        qputenv("XDG_CONFIG_DIRS", saved);
    }

    void integersReadWithDefaults()
    {
        SettingsStore store(QStringLiteral("Software\\Norvak\\Integers"));
        QCOMPARE(store.readInteger(QStringLiteral("KukUnit"), 7), 7);
        store.writeInteger(QStringLiteral("KukUnit"), 1);
        store.writeString(QStringLiteral("NumUSB"), QStringLiteral("junk"));
        QVERIFY(store.flush());
        SettingsStore again(QStringLiteral("Software\\Norvak\\Integers"));
        QCOMPARE(again.readInteger(QStringLiteral("KukUnit"), 7), 1);
        QCOMPARE(again.readInteger(QStringLiteral("NumUSB"), 3), 3);
    }

    void iniFileKeepsWhatItDoesNotChange()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setting.ini"));
        const QByteArray original =
            "; update addresses\r\n"
            "[UpdateSystem]\r\n"
            "URL_SW=http://example.invalid/sw\\info.txt\r\n"
            "Unknown = kept as is \r\n"
            "URL_FW=http://example.invalid/fw\r\n"
            "\r\n"
            "[Other]\r\n"
            "Path=C:\\Program Files\\x\r\n";
        testfiles::writeBytes(path, original);

        TMemIniFile ini(path);
        QCOMPARE(ini.ReadString(QStringLiteral("updatesystem"), QStringLiteral("url_sw"), QString()),
                 QStringLiteral("http://example.invalid/sw\\info.txt"));
        ini.WriteString(QStringLiteral("UpdateSystem"), QStringLiteral("url_fw"), QStringLiteral("http://new.invalid/fw"));
        QVERIFY(ini.UpdateFile());
        QByteArray expected = original;
        expected.replace("URL_FW=http://example.invalid/fw", "URL_FW=http://new.invalid/fw");
        QCOMPARE(testfiles::readBytes(path), expected);

        // A new key goes to the end of its section, before the blank line; a new section at the end.
        ini.WriteString(QStringLiteral("UpdateSystem"), QStringLiteral("User"), QStringLiteral("me"));
        ini.WriteInteger(QStringLiteral("Common"), QStringLiteral("Language"), 2);
        QVERIFY(ini.UpdateFile());
        expected.replace("URL_FW=http://new.invalid/fw\r\n", "URL_FW=http://new.invalid/fw\r\nUser=me\r\n");
        expected += "[Common]\r\nLanguage=2\r\n";
        QCOMPARE(testfiles::readBytes(path), expected);
        QCOMPARE(TMemIniFile(path).ReadInteger(QStringLiteral("COMMON"), QStringLiteral("language"), 0), 2);
    }

    // A "setting.ini" that exists but cannot be read is never replaced, and says why it was not
    // read: links that loop (which no user, root included, can read) and a file without read
    // permission (which root reads all the same: that row needs another user).
    void unreadableIniFileIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("links that loop") << "loop" << ELOOP;
        QTest::newRow("no read permission") << "mode 000" << EACCES;
    }

    void unreadableIniFileIsNeverReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        if (kind == QLatin1String("mode 000") && ::geteuid() == 0)
            QSKIP("root reads a file without read permission");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setting.ini"));
        const QByteArray original = "; my servers\r\n[UpdateSystem]\r\nURL_SW=http://mine.invalid/sw\r\n";
        if (kind == QLatin1String("loop")) {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("other.ini")), path));
            QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("other.ini"))));
        } else {
            testfiles::writeBytes(path, original);
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
        const auto readable = qScopeGuard([&] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        TMemIniFile ini(path);
        QVERIFY(ini.FileExisted());
        QVERIFY(ini.ReadFailed());
        QCOMPARE(ini.ReadError(), error);
        ini.WriteString(QStringLiteral("UpdateSystem"), QStringLiteral("URL_SW"), QStringLiteral("http://default.invalid"));
        QVERIFY(!ini.UpdateFile());
        if (kind == QLatin1String("loop")) {
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(QFileInfo(path).symLinkTarget(), dir.filePath(QStringLiteral("other.ini")));
        } else {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCOMPARE(testfiles::readBytes(path), original);
        }
        // A missing file, and a link to a missing file, are no failures: they are made.
        const QString missing = dir.filePath(QStringLiteral("missing.ini"));
        QVERIFY(!TMemIniFile(missing).FileExisted());
        QVERIFY(!TMemIniFile(missing).ReadFailed());
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("made.ini")), dir.filePath(QStringLiteral("link.ini"))));
        TMemIniFile linked(dir.filePath(QStringLiteral("link.ini")));
        QVERIFY(!linked.FileExisted() && !linked.ReadFailed());
        linked.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
        QVERIFY(linked.UpdateFile());
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("made.ini"))));
    }

    // A save removes what earlier saves of the same file left behind when they were ended
    // half-way, and only what it can tell is its own: a file of exactly a temporary's name that
    // a save of that file makes, made by the same user, writable by its owner and held by no
    // save. Each row plants one file beside the target ("kind" says how) and saves the target.
    void saveRemovesOnlyItsOwnLeftovers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("own leftover") << "trace.tdr.Halvoscope-AbC123" << "file" << true;
        QTest::newRow("own leftover, digits") << "trace.tdr.Halvoscope-202401" << "file" << true;
        QTest::newRow("another user's") << "trace.tdr.Halvoscope-Other1" << "other user" << false;
        QTest::newRow("read-only") << "trace.tdr.Halvoscope-RdOnly" << "read-only" << false;
        QTest::newRow("held by a save under way") << "trace.tdr.Halvoscope-Held01" << "held" << false;
        QTest::newRow("a name no save makes: .backup") << "trace.tdr.Halvoscope-2024ab.backup" << "file" << false;
        QTest::newRow("a name no save makes: .lock") << "trace.tdr.Halvoscope-AbC123.lock" << "file" << false;
        QTest::newRow("a name no save makes: two parts") << "trace.tdr.Halvoscope-XyZ789.q1W2e3" << "file" << false;
        QTest::newRow("a name no save makes: short") << "trace.tdr.Halvoscope-short" << "file" << false;
        QTest::newRow("a name no save makes: no mark") << "trace.tdr.XyZ789" << "file" << false;
        QTest::newRow("another file's") << "other.tdr.Halvoscope-AbC123" << "file" << false;
        QTest::newRow("a folder") << "trace.tdr.Halvoscope-Dir001" << "folder" << false;
        QTest::newRow("a link") << "trace.tdr.Halvoscope-Link01" << "link" << false;
    }

    void saveRemovesOnlyItsOwnLeftovers()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("trace.tdr"));
        testfiles::writeBytes(target, "old");
        const QString planted = dir.filePath(name);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (kind == QLatin1String("link")) {
            testfiles::writeBytes(dir.filePath(QStringLiteral("linked")), "left");
            QVERIFY(QFile::link(QStringLiteral("linked"), planted));
        } else {
            testfiles::writeBytes(planted, "left");
        }
        if (kind == QLatin1String("other user")) {
            // Another user's file in a folder both may write: only root can make one here.
            if (::geteuid() != 0)
                QSKIP("needs root to give the file to another user");
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
            QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
        }
        if (kind == QLatin1String("read-only"))
            QVERIFY(QFile::setPermissions(planted, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // A save under way elsewhere holds its temporary.
        const int held = kind == QLatin1String("held") ? ::open(QFile::encodeName(planted).constData(), O_RDONLY) : -1;
        const auto release = qScopeGuard([held] {
            if (held >= 0)
                ::close(held);
        });
        if (kind == QLatin1String("held"))
            QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

        QCOMPARE(saveFileSafely(target, QByteArray("new")), SaveFileStatus::Ok);
        QCOMPARE(testfiles::readBytes(target), QByteArray("new"));
        const QFileInfo after(planted);
        QCOMPARE(after.exists() || after.isSymLink(), !removed);
        if (!removed && after.isFile())
            QCOMPARE(testfiles::readBytes(planted), QByteArray("left"));
        // Nothing of the save's own is left.
        QStringList expected{QStringLiteral("trace.tdr")};
        if (!removed)
            expected << name;
        if (kind == QLatin1String("link"))
            expected << QStringLiteral("linked");
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), expected);
    }

    // A save's own temporary is named for the program and held while it is written, so that
    // no other save takes it for a leftover; it is gone once the save is done.
    void saveHoldsItsTemporaryWhileWriting()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("trace.tdr"));
        QStringList whileWriting;
        int takenBy = 0;
        QCOMPARE(saveFileSafely(target,
                                [&](QIODevice &file) {
                                    whileWriting = QDir(dir.path()).entryList({QStringLiteral("trace.tdr.Halvoscope-??????")},
                                                                              QDir::Files);
                                    for (const QString &name : whileWriting) {
                                        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDONLY);
                                        if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0)
                                            ++takenBy;
                                        if (fd >= 0)
                                            ::close(fd);
                                    }
                                    return file.write("new") == 3;
                                }),
                 SaveFileStatus::Ok);
        QCOMPARE(whileWriting.size(), 1);
        QCOMPARE(takenBy, 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("trace.tdr")});
    }

    // The settings file's leftovers go at its next flush, and the file is replaced by the very
    // temporary the flush made and held: no other file is made beside it (QSettings' own
    // temporary and lock would be neither held nor known for the flush's), and nothing takes
    // the temporary's place before it replaces the file.
    void settingsFileIsReplacedByItsOwnHeldTemporary()
    {
        const QString key = QStringLiteral("Software\\Norvak\\Leftovers\\Halvoscope");
        const QString settingsFile = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        const QString leaf = QFileInfo(settingsFile).fileName();
        const QString folder = QFileInfo(settingsFile).absolutePath();
        testfiles::writeBytes(settingsFile, "[General]\nKukUnit=1\n");
        const QString settingsLeftover = settingsFile + QStringLiteral(".Halvoscope-Qq11Zz");
        testfiles::writeBytes(settingsLeftover, "[General]\nKukUnit=");

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO) >= 0);
        SettingsStore settings(key);
        settings.writeInteger(QStringLiteral("KukUnit"), 0);
        QVERIFY(settings.flush());
        QVERIFY(!QFileInfo::exists(settingsLeftover));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{leaf});
        QCOMPARE(SettingsStore(key).readInteger(QStringLiteral("KukUnit")), 0);

        // What happened in the folder, in order, the temporary's random part as "XXXXXX".
        QStringList events;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                QString name = QFile::decodeName(QByteArray(event->name));
                const QString temporaryStart = leaf + QStringLiteral(".Halvoscope-");
                if (name.startsWith(temporaryStart) && name.size() == temporaryStart.size() + 6)
                    name = temporaryStart + QStringLiteral("XXXXXX");
                const char *what = event->mask & IN_CREATE ? "made" : event->mask & IN_MOVED_FROM ? "moved from" : "moved to";
                events << QString::fromLatin1(what) + u' ' + name;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        const QString temporary = leaf + QStringLiteral(".Halvoscope-XXXXXX");
        QCOMPARE(events, (QStringList{QStringLiteral("made ") + leaf + QStringLiteral(".lock"), QStringLiteral("made ") + temporary,
                                      QStringLiteral("moved from ") + temporary, QStringLiteral("moved to ") + leaf}));
    }

    // A name as long as a folder entry can be still saves: the temporary's name is cut to fit,
    // by whole characters, so that it reads back as the name it was made under.
    void longestNamesAreSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("255 bytes, Latin") << QString(251, u'a') + QStringLiteral(".tdr");
        QTest::newRow("251 bytes, Cyrillic (two bytes a letter)") << QString(123, u'Ж') + QStringLiteral("a.tdr");
        QTest::newRow("254 bytes, with a four-byte character") << QString(123, u'Ж') + QStringLiteral("\U0001F600.tdr");
    }

    void longestNamesAreSaved()
    {
        QFETCH(QString, name);
        QVERIFY(QFile::encodeName(name).size() <= 255);
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        QCOMPARE(saveFileSafely(target, QByteArray("first")), SaveFileStatus::Ok);
        QCOMPARE(saveFileSafely(target, QByteArray("second")), SaveFileStatus::Ok);
        QCOMPARE(testfiles::readBytes(target), QByteArray("second"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    void iniFileThatCannotBeWrittenKeepsTheOldOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/setting.ini"));
        TMemIniFile ini(path);
        QVERIFY(!ini.FileExisted());
        ini.WriteString(QStringLiteral("UpdateSystem"), QStringLiteral("URL_SW"), QStringLiteral("x"));
        QVERIFY(!ini.UpdateFile());
    }

    void savingReplacesTheFileInOneStep()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.csv"));
        testfiles::writeBytes(path, "old");
        QCOMPARE(saveFileSafely(path, QByteArray("new\r\n")), SaveFileStatus::Ok);
        QCOMPARE(testfiles::readBytes(path), QByteArray("new\r\n"));
        QCOMPARE(saveFileSafely(dir.filePath(QStringLiteral("missing/data.csv")), QByteArray("x")),
                 SaveFileStatus::CannotCreate);
        // A writer that gives up leaves the old file.
        QCOMPARE(saveFileSafely(path, [](QIODevice &device) { return device.write("partial") == 7 && false; }),
                 SaveFileStatus::WriteFailed);
        QCOMPARE(testfiles::readBytes(path), QByteArray("new\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.csv")});
    }

    // A save through symbolic links (a settings file kept by a dotfiles manager, a document
    // opened through a link) replaces the file at the end of the chain and leaves every link
    // as it was. Each link is "name -> target"; "@" in a target stands for the test's folder.
    void savingThroughLinksReplacesTheLastFile_data()
    {
        QTest::addColumn<bool>("replacementFile");   // written through ReplacementFile, not saveFileSafely
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("realFile");       // empty: the save must be refused
        QTest::addColumn<bool>("realFileExists");
        for (const bool replacementFile : {false, true}) {
            const char *writer = replacementFile ? "replacement file" : "save";
            QTest::addRow("%s, one relative link", writer)
                << replacementFile << QStringList{"doc.tdr -> real/doc.tdr"} << "real/doc.tdr" << true;
            QTest::addRow("%s, two links", writer)
                << replacementFile << QStringList{"doc.tdr -> link2", "link2 -> real/doc.tdr"} << "real/doc.tdr" << true;
            // The second link's target is read from its own folder, not from the first link's.
            QTest::addRow("%s, a relative link in another folder", writer)
                << replacementFile << QStringList{"doc.tdr -> dots/link2", "dots/link2 -> ../real/doc.tdr"}
                << "real/doc.tdr" << true;
            QTest::addRow("%s, an absolute link after a relative one", writer)
                << replacementFile << QStringList{"doc.tdr -> dots/link2", "dots/link2 -> @/real/doc.tdr"}
                << "real/doc.tdr" << true;
            QTest::addRow("%s, a dangling link", writer)
                << replacementFile << QStringList{"doc.tdr -> link2", "link2 -> real/new.tdr"} << "real/new.tdr" << false;
            QTest::addRow("%s, links in a loop", writer)
                << replacementFile << QStringList{"doc.tdr -> link2", "link2 -> doc.tdr"} << QString() << false;
        }
    }

    void savingThroughLinksReplacesTheLastFile()
    {
        QFETCH(bool, replacementFile);
        QFETCH(QStringList, links);
        QFETCH(QString, realFile);
        QFETCH(bool, realFileExists);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("real")) && QDir(dir.path()).mkpath(QStringLiteral("dots")));
        if (realFileExists)
            testfiles::writeBytes(dir.filePath(realFile), "old");
        QMap<QString, QByteArray> targets;   // link -> its target as written
        for (const QString &link : links) {
            const QStringList parts = link.split(QStringLiteral(" -> "));
            const QByteArray target = QFile::encodeName(QString(parts[1]).replace(u'@', dir.path()));
            QCOMPARE(::symlink(target.constData(), QFile::encodeName(dir.filePath(parts[0])).constData()), 0);
            targets.insert(parts[0], target);
        }
        const QString saved = dir.filePath(QStringLiteral("doc.tdr"));
        const QByteArray contents = "new contents\r\n";
        SaveFileStatus status = SaveFileStatus::Ok;
        if (replacementFile) {
            ReplacementFile replacement(saved);
            if (replacement.isCreated())
                testfiles::writeBytes(replacement.path(), contents);
            status = replacement.moveIntoPlace();
        } else {
            status = saveFileSafely(saved, contents);
        }
        QCOMPARE(status, realFile.isEmpty() ? SaveFileStatus::CannotCreate : SaveFileStatus::Ok);
        if (!realFile.isEmpty())
            QCOMPARE(testfiles::readBytes(dir.filePath(realFile)), contents);
        for (auto link = targets.constBegin(); link != targets.constEnd(); ++link) {
            const QByteArray path = QFile::encodeName(dir.filePath(link.key()));
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
            QVERIFY2(length > 0, qPrintable(link.key()));
            QCOMPARE(target.left(length), link.value());
        }
        // Nothing but the links and the real file remains.
        QStringList expected = targets.keys();
        if (!realFile.isEmpty())
            expected << realFile;
        QStringList found;
        QDirIterator files(dir.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            found << QDir(dir.path()).relativeFilePath(files.next());
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
    }

    // Named pipes where the settings file and "setting.ini" belong: a reader that opened one
    // would wait for a writer for ever, before the window appears. Both read as their defaults,
    // a save is refused and each pipe stays a pipe. A child does the reading, so that a hang is
    // a failure, not a test that never ends.
    void pipesAreNeitherReadNorReplaced()
    {
        const QString key = QStringLiteral("Software\\Norvak\\Pipe\\Halvoscope");
        const QString settingsFile = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        QTemporaryDir dir;
        const QString iniFile = dir.filePath(QStringLiteral("setting.ini"));
        testfiles::makePipe(settingsFile);
        testfiles::makePipe(iniFile);
        const auto removePipe = qScopeGuard([&] { QFile::remove(settingsFile); });
        enum Outcome { Passed, SettingRead, SettingsSaved, IniRead, IniSaved, IniNotExisting, PipeReplaced };
        const int outcome = testfiles::runInChild(
            [&] {
                SettingsStore settings(key);
                if (settings.readString(QStringLiteral("LocalInterfaceName"), QStringLiteral("none")) != QStringLiteral("none"))
                    return SettingRead;
                settings.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("English"));
                if (settings.flush())
                    return SettingsSaved;
                TMemIniFile ini(iniFile);
                // It is there: "setting.ini" is then only read, never made anew over the pipe.
                if (!ini.FileExisted())
                    return IniNotExisting;
                if (ini.ReadString(QStringLiteral("UpdateSystem"), QStringLiteral("URL_SW"), QStringLiteral("default"))
                    != QStringLiteral("default"))
                    return IniRead;
                ini.WriteString(QStringLiteral("UpdateSystem"), QStringLiteral("URL_SW"), QStringLiteral("x"));
                if (ini.UpdateFile())
                    return IniSaved;
                if (saveFileSafely(iniFile, QByteArray("x")) != SaveFileStatus::CannotCreate)
                    return PipeReplaced;
                return Passed;
            },
            60000);
        QCOMPARE(outcome, int(Passed));
        QVERIFY(testfiles::isPipe(settingsFile));
        QVERIFY(testfiles::isPipe(iniFile));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("setting.ini")});
    }

    // Writes that fail part-way (a full disk): Qt keeps small writes in a buffer, so a failure
    // shows only when the buffer is written out, and must still leave the old file.
    void failingWritesKeepTheOldFile_data()
    {
        QTest::addColumn<bool>("ini");
        QTest::addColumn<int>("limit");
        for (const bool ini : {false, true}) {
            const char *writer = ini ? "setting.ini" : "bytes";
            QTest::addRow("%s, nothing can be written", writer) << ini << 0;
            QTest::addRow("%s, one byte can be written", writer) << ini << 1;
            QTest::addRow("%s, all but the last byte", writer) << ini << -1;
        }
    }

    void failingWritesKeepTheOldFile()
    {
        QFETCH(bool, ini);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setting.ini"));
        const QByteArray original = "[UpdateSystem]\r\nURL_SW=http://example.invalid/sw\r\n";
        testfiles::writeBytes(path, original);
        const QByteArray value(3000, 'x');   // well within Qt's write buffer
        // The new file: the old one with a key of the long value added (or, for plain bytes, the
        // value appended).
        const qint64 newSize = original.size() + value.size() + (ini ? qsizetype(sizeof "URL_FW=\r\n") - 1 : 0);
        const int result = testfiles::runWithFileSizeLimit(limit >= 0 ? limit : newSize - 1, [&] {
            if (!ini)
                return saveFileSafely(path, original + value) == SaveFileStatus::WriteFailed ? 0 : 1;
            TMemIniFile file(path);
            file.WriteString(QStringLiteral("UpdateSystem"), QStringLiteral("URL_FW"), QString::fromLatin1(value));
            return file.UpdateFile() ? 1 : 0;
        });
        QCOMPARE(result, 0);   // the failure was reported
        QCOMPARE(testfiles::readBytes(path), original);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("setting.ini")});
        // Without the limit the same save goes through.
        if (ini) {
            TMemIniFile file(path);
            file.WriteString(QStringLiteral("UpdateSystem"), QStringLiteral("URL_FW"), QString::fromLatin1(value));
            QVERIFY(file.UpdateFile());
            QCOMPARE(QFileInfo(path).size(), newSize);
        }
    }

    // The settings file on a full disk: QSettings' own sync() would rename an empty or cut file
    // over it and report success.
    void settingsOnAFullDiskKeepTheOldFile_data()
    {
        QTest::addColumn<int>("percent");   // of the new file that can be written; 100: all but its last byte
        QTest::newRow("nothing can be written") << 0;
        QTest::newRow("half the file") << 50;
        QTest::newRow("all but the last byte") << 100;
    }

    void settingsOnAFullDiskKeepTheOldFile()
    {
        QFETCH(int, percent);
        const QString key = QStringLiteral("Software\\Norvak\\FullDisk%1\\Halvoscope").arg(percent);
        const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        const QByteArray original = "[General]\nSerialPortName=/dev/ttyUSB0\nLocalInterfaceName=English\n"
                                    "UpdateLogin=me\nKukUnit=1\n";
        const QString value(3000, u'x');
        const auto writeNewValues = [&value](SettingsStore &settings) {
            settings.writeString(QStringLiteral("LastFolder"), value);
            settings.writeInteger(QStringLiteral("KukUnit"), 0);
        };
        // The size the new file has when it can be written.
        testfiles::writeBytes(path, original);
        qint64 newSize = 0;
        {
            SettingsStore settings(key);
            writeNewValues(settings);
            QVERIFY(settings.flush());
            newSize = QFileInfo(path).size();
        }
        QVERIFY(newSize > value.size());
        testfiles::writeBytes(path, original);

        const int result = testfiles::runWithFileSizeLimit(percent < 100 ? newSize * percent / 100 : newSize - 1, [&] {
            SettingsStore settings(key);
            writeNewValues(settings);
            if (settings.flush())
                return 1;
            // The change stays pending: the store still reads it.
            return settings.readString(QStringLiteral("LastFolder")) == value ? 0 : 2;
        });
        QCOMPARE(result, 0);   // the failure was reported
        QCOMPARE(testfiles::readBytes(path), original);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
        const SettingsStore after(key);
        QCOMPARE(after.readString(QStringLiteral("SerialPortName")), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(after.readInteger(QStringLiteral("KukUnit")), 1);
    }

    // Files written by earlier versions (QSettings' own writing) read as they did, and a flush
    // keeps every value it does not change, also those of other sections and kinds.
    void settingsFilesReadUnchanged()
    {
        const QString key = QStringLiteral("Software\\Norvak\\Earlier\\Halvoscope");
        const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QSettings earlier(path, QSettings::IniFormat);
            earlier.setValue(QStringLiteral("LocalInterfaceName"), QStringLiteral("Русский"));
            earlier.setValue(QStringLiteral("LastFolder"), QStringLiteral("/home/u/my files/a,b;c=d"));
            earlier.setValue(QStringLiteral("UpdatePassword"), QStringLiteral("p@ss \"word\"\\x"));
            earlier.setValue(QStringLiteral("Empty"), QString());
            earlier.setValue(QStringLiteral("Other/Key"), QStringLiteral("@kept"));
            earlier.setValue(QStringLiteral("NumUSB"), 3);
        }
        const QByteArray before = testfiles::readBytes(path);
        QVERIFY(before.contains("[Other]"));
        const auto readAll = [&] {
            const SettingsStore settings(key);
            QStringList values;
            for (const char *name : {"LocalInterfaceName", "LastFolder", "UpdatePassword", "Empty", "Other/Key"})
                values << settings.readString(QString::fromLatin1(name), QStringLiteral("missing"));
            values << QString::number(settings.readInteger(QStringLiteral("NumUSB")));
            return values;
        };
        const QStringList expected{QStringLiteral("Русский"), QStringLiteral("/home/u/my files/a,b;c=d"),
                                   QStringLiteral("p@ss \"word\"\\x"), QString(), QStringLiteral("@kept"),
                                   QStringLiteral("3")};
        QCOMPARE(readAll(), expected);

        // Rewriting a value as it was writes the file QSettings itself writes.
        {
            SettingsStore settings(key);
            settings.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("Русский"));
            QVERIFY(settings.flush());
        }
        QCOMPARE(testfiles::readBytes(path), before);
        {
            SettingsStore settings(key);
            settings.writeString(QStringLiteral("KukUnit"), QStringLiteral("1"));
            QVERIFY(settings.flush());
            QCOMPARE(settings.readInteger(QStringLiteral("KukUnit")), 1);
        }
        QCOMPARE(readAll(), expected);
        QCOMPARE(SettingsStore(key).readInteger(QStringLiteral("KukUnit")), 1);
    }

    // Something odd where the settings file's lock belongs is never opened and stays as it is:
    // the flush fails at once (a pipe or a device would hold it for ever, the others for as long
    // as the wait lasts), the change stays pending, and once the lock is free the next flush
    // writes it. In a child, so that a flush that hangs fails the test instead of holding it.
    void oddSettingsLocksAreLeftAsTheyAre_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("another host's fresh lock") << "host";
    }

    void oddSettingsLocksAreLeftAsTheyAre()
    {
        QFETCH(QString, kind);
        const QString key = QStringLiteral("Software\\Norvak\\OddLock\\%1").arg(kind);
        const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        const QByteArray original = "[General]\nKukUnit=1\n";
        testfiles::writeBytes(path, original);
        const QString lock = path + QStringLiteral(".lock");
        const QByteArray otherHost = "4242\nHalvoscope\nanother-host.invalid\n";
        if (kind == QLatin1String("pipe"))
            testfiles::makePipe(lock);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lock));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(lock));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(QFileInfo(path).absolutePath() + QStringLiteral("/nothing-here"), lock));
        else
            testfiles::writeBytes(lock, otherHost);
        const auto removeLock = qScopeGuard([&] {
            QFile::remove(lock);
            QDir().rmdir(lock);
        });
        const auto lockAsItWas = [&] {
            const QFileInfo info(lock);
            if (kind == QLatin1String("pipe"))
                return testfiles::isPipe(lock);
            if (kind == QLatin1String("zero"))
                return info.isSymLink() && info.symLinkTarget() == QStringLiteral("/dev/zero");
            if (kind == QLatin1String("folder"))
                return info.isDir() && !info.isSymLink();
            if (kind == QLatin1String("dangling"))
                return info.isSymLink() && !info.exists();
            return testfiles::readBytes(lock) == otherHost;
        };
        enum Outcome { Passed, Flushed, NotPending, LockChanged, FileChanged, LaterFlushFailed, NotWritten };
        const int outcome = testfiles::runInChild(
            [&] {
                SettingsStore settings(key);
                settings.writeString(QStringLiteral("LastDir"), QStringLiteral("/kept"));
                if (settings.flush())
                    return Flushed;
                if (settings.readString(QStringLiteral("LastDir")) != QStringLiteral("/kept"))
                    return NotPending;
                if (!lockAsItWas())
                    return LockChanged;
                if (testfiles::readBytes(path) != original)
                    return FileChanged;
                QFile::remove(lock);
                QDir().rmdir(lock);
                if (!settings.flush())
                    return LaterFlushFailed;
                return testfiles::readBytes(path).contains("LastDir=/kept") ? Passed : NotWritten;
            },
            60000);
        QCOMPARE(outcome, int(Passed));
        QCOMPARE(SettingsStore(key).readInteger(QStringLiteral("KukUnit")), 1);
        QVERIFY(!QFileInfo::exists(lock));
    }

    // The lock a killed writer of this host left behind holds nobody up: it is taken at once.
    void settingsLockOfAnEndedWriterIsTaken()
    {
        const QString key = QStringLiteral("Software\\Norvak\\StaleLock\\Halvoscope");
        const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        testfiles::writeBytes(path, "[General]\nKukUnit=1\n");
        // The number of a process that has ended (and been waited for).
        const pid_t ended = ::fork();
        if (ended == 0)
            ::_exit(0);
        QVERIFY(ended > 0);
        QCOMPARE(::waitpid(ended, nullptr, 0), ended);
        testfiles::writeBytes(path + QStringLiteral(".lock"),
                              QByteArray::number(ended) + "\nHalvoscope\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        SettingsStore settings(key);
        settings.writeInteger(QStringLiteral("KukUnit"), 0);
        QVERIFY(settings.flush());
        QVERIFY(testfiles::readBytes(path).contains("KukUnit=0"));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".lock")));
    }

    // A writer killed between making its lock and writing its lines into it (a kill during a
    // settings save) leaves an empty lock that nobody holds: once past the moment of its making
    // it is taken, and the next save is not held up until the lock counts as old.
    void settingsLockAWriterWasKilledMakingIsTaken()
    {
        const QString key = QStringLiteral("Software\\Norvak\\EmptyLock\\Halvoscope");
        const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        testfiles::writeBytes(path, "[General]\nKukUnit=1\n");
        const QString lock = path + QStringLiteral(".lock");
        testfiles::writeBytes(lock, QByteArray());
        const auto removeLock = qScopeGuard([&] { QFile::remove(lock); });
        const struct timespec made[2] = {{::time(nullptr) - 5, 0}, {::time(nullptr) - 5, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), made, 0), 0);
        SettingsStore settings(key);
        settings.writeInteger(QStringLiteral("KukUnit"), 0);
        QVERIFY(settings.flush());
        QVERIFY(testfiles::readBytes(path).contains("KukUnit=0"));
        QVERIFY(!QFileInfo::exists(lock));
    }

    // A settings lock that a live process holds is never taken, however old its file looks: a
    // clock step or another host's clock can age a live writer's lock by any amount, and the
    // number in it may name a process that ended while the lock lives on in another (a child
    // that inherited it). The flush waits, fails and keeps the change; once the lock is let
    // go, the next flush takes it and writes.
    void settingsLockThatALiveWriterHoldsIsNeverTaken_data()
    {
        QTest::addColumn<qint64>("ageSeconds");   // negative: from the future
        QTest::addColumn<QString>("writer");
        QTest::newRow("33 s old") << qint64(33) << "this process";
        QTest::newRow("an hour old (a clock step)") << qint64(3600) << "this process";
        QTest::newRow("an hour ahead") << qint64(-3600) << "this process";
        QTest::newRow("its writer's number ended") << qint64(33) << "ended";
        QTest::newRow("another host's, an hour old") << qint64(3600) << "another host";
    }

    void settingsLockThatALiveWriterHoldsIsNeverTaken()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(QString, writer);
        const QString key = QStringLiteral("Software\\Norvak\\HeldLock\\Halvoscope");
        const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
        const QByteArray original = "[General]\nKukUnit=1\n";
        testfiles::writeBytes(path, original);
        qint64 pid = ::getpid();
        QByteArray host = QSysInfo::machineHostName().toUtf8();
        if (writer == QLatin1String("ended")) {
            pid = ::fork();
            if (pid == 0)
                ::_exit(0);
            QVERIFY(pid > 0);
            QCOMPARE(::waitpid(pid_t(pid), nullptr, 0), pid_t(pid));
        } else if (writer == QLatin1String("another host")) {
            pid = 4242;
            host = "another-host.invalid";
        }
        const QString lock = path + QStringLiteral(".lock");
        const QByteArray contents = QByteArray::number(pid) + "\nHalvoscope\n" + host + '\n';
        testfiles::writeBytes(lock, contents);
        const auto removeLock = qScopeGuard([&] { QFile::remove(lock); });
        const QByteArray lockName = QFile::encodeName(lock);
        const struct timespec aged[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, lockName.constData(), aged, 0), 0);
        struct stat before {};
        QCOMPARE(::lstat(lockName.constData(), &before), 0);
        // The writer holds its lock, as Qt's lock files and the program's own are held.
        int holder = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        const auto release = qScopeGuard([&holder] {
            if (holder >= 0)
                ::close(holder);
        });
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);

        SettingsStore settings(key);
        settings.writeInteger(QStringLiteral("KukUnit"), 0);
        QVERIFY(!settings.flush());
        struct stat after {};
        QCOMPARE(::lstat(lockName.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(testfiles::readBytes(lock), contents);
        QCOMPARE(testfiles::readBytes(path), original);
        QCOMPARE(settings.readInteger(QStringLiteral("KukUnit")), 0);   // still pending

        ::close(holder);
        holder = -1;
        QVERIFY(settings.flush());
        QVERIFY(testfiles::readBytes(path).contains("KukUnit=0"));
        QVERIFY(!QFileInfo::exists(lock));
    }

    // A value written and flushed is read back at once, by the store and by a new one, also
    // when the new file has the old one's size.
    void flushedValuesReadBackAtOnce()
    {
        const QString key = QStringLiteral("Software\\Norvak\\ReadBack\\Test");
        SettingsStore settings(key);
        for (int round = 0; round < 20; ++round) {
            const QString value = round % 2 ? QStringLiteral("bbbb") : QStringLiteral("aaaa");
            settings.writeString(QStringLiteral("Value"), value);
            QVERIFY(settings.flush());
            QCOMPARE(settings.readString(QStringLiteral("Value")), value);
            QCOMPARE(SettingsStore(key).readString(QStringLiteral("Value")), value);
        }
        // A store that ends writes what is pending.
        SettingsStore(key).writeString(QStringLiteral("Value"), QStringLiteral("last"));
        QCOMPARE(SettingsStore(key).readString(QStringLiteral("Value")), QStringLiteral("last"));
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("isNumber");   // a number starts the text
        QTest::newRow("plain") << "50" << 50.0 << true;
        QTest::newRow("leading blanks") << " 50" << 50.0 << true;
        QTest::newRow("letters") << "abc" << 0.0 << false;
        QTest::newRow("empty") << "" << 0.0 << false;
        QTest::newRow("trailing text") << "12.5ns" << 12.5 << true;
        QTest::newRow("sign") << "-3.25" << -3.25 << true;
        QTest::newRow("plus") << "+7" << 7.0 << true;
        QTest::newRow("exponent") << "1.5e3x" << 1500.0 << true;
        QTest::newRow("bare exponent mark") << "2e" << 2.0 << true;
        QTest::newRow("leading dot") << ".5" << 0.5 << true;
        QTest::newRow("comma stops") << "1,5" << 1.0 << true;
        QTest::newRow("sign only") << "-" << 0.0 << false;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, isNumber);
        QCOMPARE(::leadingNumber(text), value);
        QCOMPARE(::leadingNumberIfAny(text), isNumber ? std::optional<double>(value) : std::nullopt);
    }

    void numbersFormatWithAPointWhateverTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::Russian));
        QCOMPARE(formatC("%3.5f", 1.5), QStringLiteral("1.50000"));
        QCOMPARE(leadingInteger(u"12.9"), 12);
        QLocale::setDefault(QLocale::c());
    }

    void codePagesRoundTrip()
    {
        const QString russian = QStringLiteral("Рефлектограмма");
        QCOMPARE(toCp1251(russian).at(0), char(0xD0));
        QCOMPARE(fromCp1251(toCp1251(russian)), russian);
        QCOMPARE(toOem(russian).at(0), char(0x90));
        QCOMPARE(fromOem(toOem(russian)), russian);
        const char field[4] = {'R', 'G', '5', '8'};   // no terminator inside the field
        QCOMPARE(fromCp1251Field(field, 4), QStringLiteral("RG58"));
        QCOMPARE(fromCp1251Field("AB\0CD", 5), QStringLiteral("AB"));
    }

    void dialogFilters()
    {
        const QString filter = QStringLiteral("Файлы данных рефлектометра (*.tdr)|*.tdr|Файл MS Excel (*.csv)|*.csv|Все файлы (*.*)|*.*");
        QCOMPARE(qtNameFilters(filter), (QStringList{QStringLiteral("Файлы данных рефлектометра (*.tdr)"),
                                                      QStringLiteral("Файл MS Excel (*.csv)"),
                                                      QStringLiteral("Все файлы (*)")}));
        QCOMPARE(filterExtension(filter, 2), QStringLiteral("csv"));
        QCOMPARE(filterExtension(filter, 3), QString());
        QCOMPARE(filterExtension(filter, 9), QString());
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
