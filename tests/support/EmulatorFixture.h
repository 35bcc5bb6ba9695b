#pragma once
// Test fixtures around the RQ624 emulator: the pseudo-terminal front end as a child process
// (alone, or selected as the link's port), the control functions of the stand-in libusb library
// that the link has loaded, and the link's reset between tests.
#include "support/ChildProcess.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One command run the way the device commands run it: open, send, receive, close.
struct LinkExchange {
    static constexpr std::uint8_t Guard = 0xEE;
    bool opened = false;
    int status = -1;
    int count = -1;
    // Room beyond the maximum, filled with Guard, so that an overrun shows.
    std::vector<std::uint8_t> buffer;

    // True when no byte from index `from` on was written.
    bool untouchedFrom(std::size_t from) const;
};
LinkExchange runCommand(std::vector<std::uint8_t> block, std::uint32_t maximum);

// Between tests: lets go of every hold on the link and selects USB again.
void resetLinkSelection();

// True for a descriptor by which the fixture keeps an emulator's pseudo-terminal number for
// this test alone (see PtyEmulator): it is none of the program's own.
bool isKeptSlaveDescriptor(int descriptor);

// Runs "rq624-emu --pty" with a scenario for the lifetime of the object. The number of each
// pseudo-terminal it had stays this process's until the process ends, so that no emulator of a
// test running alongside takes it over: once this one is killed or gone, its names lead nowhere.
class PtyEmulator
{
public:
    explicit PtyEmulator(const QString &scenario = {});
    ~PtyEmulator();
    PtyEmulator(const PtyEmulator &) = delete;
    PtyEmulator &operator=(const PtyEmulator &) = delete;

    bool started() const { return !slavePath_.isEmpty(); }
    QString slavePath() const { return slavePath_; }
    // A name that stays the same across restarts: a symbolic link to the current slave.
    QString stablePath() const;
    // The request lines logged so far ("<exchange>: <hex packet>[  [fault ...]]").
    QStringList requests() const;
    // The longest time by which the emulator, held up by a busy machine, sent a piece of a paced
    // reply later than its wire time, in milliseconds (0 when it kept time to within 10 ms). A
    // pause that long on the line is one the host may take for the end of a reply.
    int longestHoldUpMs() const;
    // Ends the emulator at once, like a device pulled off its cable.
    void kill();
    qint64 processId() const { return process_.processId(); }
    // Starts it again with the same scenario and log, like the device plugged in again: a new
    // slave, which stablePath() then names. False when it did not start.
    bool restart();

private:
    void start();

    QTemporaryDir folder_;
    QProcess process_;
    QString slavePath_;
};

// The emulator the link talks to: once it runs, its pseudo-terminal is the link's port (the
// test checks started()).
class LinkedEmulator : public PtyEmulator
{
public:
    explicit LinkedEmulator(const QString &scenario = {});
};

// The emulator on either of the link's transports for one test: on a pseudo-terminal selected
// as the link's port, or as the stand-in libusb's device 1.
class EmulatorOnLink
{
public:
    bool start(bool usb, const QString &scenario);
    // The command blocks the device received, in order.
    QStringList receivedBlocks() const;

private:
    std::unique_ptr<LinkedEmulator> pty_;
};

// The link's open count once the device's thread has done everything asked of it so far (a
// start or stop of the live loop holds or lets go of the link there, after it returns).
int settledOpenCount();

// The stand-in libusb's control functions, looked up in the library the binding loaded.
namespace standin {
// Binds the program's libusb and checks that it is the stand-in; false with a reason otherwise.
bool available(QString *reason);
// The test case's first check: it fails with the reason when the stand-in is not bound.
#define QVERIFY_STANDIN_LIBUSB()                                                                   \
    do {                                                                                           \
        QString standinReason;                                                                     \
        QVERIFY2(standin::available(&standinReason), qPrintable(standinReason));                   \
    } while (false)
bool configure(const QByteArray &scenario);
// Configures the stand-in with a scenario and selects its USB device deviceNumber as the link's port.
bool selectDevice(const QByteArray &scenario, int deviceNumber);
bool injectIn(int deviceNumber, const QByteArray &bytes);
QStringList log();
// Drops the log gathered so far.
void forgetLog();
int openHandles();
int callsWithoutHandle();
} // namespace standin
