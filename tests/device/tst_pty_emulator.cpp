// The pseudo-terminal emulator as the tests run it, many test processes side by side: the names
// of a killed or ended emulator (its slave's node, the stable link to it) lead nowhere, even once
// another emulator starts, the way one in a test running alongside does. A name that led to that
// other emulator would let two tests talk to one device.
#include "support/EmulatorFixture.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {
// The error of opening a port's name as the link does; 0 when it opens.
int openError(const QString &name)
{
    const int descriptor = ::open(QFile::encodeName(name).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    return 0;
}
} // namespace

class PtyEmulatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesOfAGoneDeviceLeadNowhere_data()
    {
        QTest::addColumn<bool>("objectEnded");
        QTest::newRow("killed, as a device pulled off its cable") << false;
        QTest::newRow("ended with the test case that ran it") << true;
    }
    void namesOfAGoneDeviceLeadNowhere()
    {
        QFETCH(bool, objectEnded);
        QStringList names;
        std::optional<PtyEmulator> gone(std::in_place);
        QVERIFY(gone->started());
        QCOMPARE(QFileInfo(gone->stablePath()).symLinkTarget(), gone->slavePath());
        QCOMPARE(openError(gone->stablePath()), 0);
        names << gone->slavePath();
        if (objectEnded) {
            gone.reset();
        } else {
            gone->kill();
            names << gone->stablePath();
        }

        const PtyEmulator other;
        QVERIFY(other.started());
        QVERIFY2(!names.contains(other.slavePath()), qPrintable(other.slavePath()));
        for (const QString &name : names)
            QCOMPARE(openError(name), ENOENT);
    }
};

QTEST_GUILESS_MAIN(PtyEmulatorTest)
#include "tst_pty_emulator.moc"
