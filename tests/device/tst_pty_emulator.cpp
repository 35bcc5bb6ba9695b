// The pseudo-terminal emulator as the tests run it, many test processes side by side: the names
// of a killed or ended emulator (its slave's node, the stable link to it) lead nowhere, even once
// another emulator starts, the way one in a test running alongside does. A name that led to that
// other emulator would let two tests talk to one device. A paced reply that the busy machine
// held up is noted, so that a test counting on the line's pauses can tell such a run apart.
#include "support/EmulatorFixture.h"

#include "device/LinkRQ624.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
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

    void aHeldUpReplyIsNoted()
    {
        PtyEmulator emulator(QStringLiteral("pace\n"));
        QVERIFY(emulator.started());
        const int port = ::open(QFile::encodeName(emulator.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(port >= 0);
        const auto closePort = qScopeGuard([port] { ::close(port); });
        // The whole live frame: 32 KiB, nearly three seconds on the wire.
        const std::uint8_t block[] = {0x04, 0x00, 0x00, 0x00, 0x80};
        const QByteArray request = LinkFramePacket(block, int(sizeof block));
        QCOMPARE(::write(port, request.constData(), size_t(request.size())), request.size());

        constexpr qsizetype ReplySize = 0x8000 + 6;
        qsizetype received = 0;
        bool stopped = false;
        const QDeadlineTimer deadline(30000);
        while (received < ReplySize && !deadline.hasExpired()) {
            pollfd ready{port, POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1)
                continue;
            char bytes[4096];
            const ssize_t got = ::read(port, bytes, sizeof bytes);
            QVERIFY(got > 0);
            received += got;
            if (!stopped) {   // the reply has begun: the emulator stops for a while, as if not given the CPU
                stopped = true;
                QCOMPARE(::kill(pid_t(emulator.processId()), SIGSTOP), 0);
                QThread::msleep(150);
                QCOMPARE(::kill(pid_t(emulator.processId()), SIGCONT), 0);
            }
        }
        QCOMPARE(received, ReplySize);
        QTRY_VERIFY(emulator.longestHoldUpMs() >= 140);
        QCOMPARE(emulator.requests().size(), 1);   // the note is no request
    }
};

QTEST_GUILESS_MAIN(PtyEmulatorTest)
#include "tst_pty_emulator.moc"
