#include "support/EmulatorFixture.h"

#include "support/CommandLog.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/VisaUnit.h"
#include "support/OnDevice.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <memory>
#include <mutex>

// Returns true when every byte from `from` onwards still holds Guard, meaning the receive wrote
// nothing there.
bool LinkExchange::untouchedFrom(std::size_t from) const
{
    for (std::size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != Guard)
            return false;
    }
    return true;
}

LinkExchange runCommand(std::vector<std::uint8_t> block, std::uint32_t maximum)
{
    LinkExchange result;
    // The buffer has 16 guard bytes beyond the maximum, so a receive that writes past the maximum
    // shows up in untouchedFrom(maximum).
    result.buffer.assign(maximum + 16, LinkExchange::Guard);
    onDevice([&result, &block, maximum] {
        result.opened = LinkOpen();
        // If the open fails, only its status is recorded: nothing is sent and nothing needs
        // closing.
        if (!result.opened) {
            result.status = LinkStatus;
            return;
        }
        LinkSendPacket(block.data(), int(block.size()));
        // The receive runs only when the send left LinkStatus at 0, so status reports whichever
        // step failed first.
        if (LinkStatus == 0)
            LinkReceive(result.buffer.data(), result.count, maximum);
        result.status = LinkStatus;
        LinkClose();
    });
    return result;
}

namespace {
// How long the emulator may take to start or to end: only a failure waits this long, and a busy
// machine may hold a sanitizer build's process back for seconds.
constexpr int ProcessDeadlineMs = 30000;

// The slave side of every pseudo-terminal that an emulator of this process has had, held open
// until the process ends. The kernel hands a pseudo-terminal's number out again only once no one
// holds either side, and then to the next pseudo-terminal anyone opens, lowest number first:
// without this hold, the number of an ended emulator goes to the next emulator that a test
// running alongside starts, and whatever still names it (the link's port, a stable link to it)
// reaches that test's device. Held, an ended emulator's node is gone: opening it fails, as
// opening a pulled adapter's node does. Only the test's thread starts emulators.
std::vector<int> &keptSlaves()
{
    static std::vector<int> descriptors;
    return descriptors;
}
} // namespace

bool isKeptSlaveDescriptor(int descriptor)
{
    const std::vector<int> &kept = keptSlaves();
    // descriptorsOn uses this to leave the kept slaves out of its count.
    return std::find(kept.begin(), kept.end(), descriptor) != kept.end();
}

void resetLinkSelection()
{
    onDevice([] {
        LinkCloseAll();
        // Leaves the link with everything closed and the USB port selected with -1.
        LinkSelectPort(QStringLiteral("USB"), -1);
    });
}

PtyEmulator::PtyEmulator(const QString &scenario)
{
    const QString tools = qEnvironmentVariable("HALVO_TOOLS");
    const QString scenarioPath = folder_.filePath(QStringLiteral("scenario.txt"));
    QFile file(scenarioPath);
    // If the scenario cannot be written, the process is never started and slavePath_ stays empty.
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario.toUtf8()) < 0)
        return;
    file.close();
    // HALVO_TOOLS names the folder that holds the emulator program.
    process_.setProgram(tools + QStringLiteral("/rq624-emu"));
    process_.setArguments({QStringLiteral("--pty"), QStringLiteral("--scenario"), scenarioPath,
                           QStringLiteral("--log"), folder_.filePath(QStringLiteral("requests.log")),
                           QStringLiteral("--link"), stablePath()});
    // Only stderr is forwarded; stdout stays readable, because the emulator's first line there is
    // the slave path.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start();
}

QString PtyEmulator::stablePath() const { return folder_.filePath(QStringLiteral("port")); }

bool PtyEmulator::restart()
{
    kill();
    // Clearing the path first means that a failed restart leaves no stale path.
    slavePath_.clear();
    start();
    return started();
}

void PtyEmulator::start()
{
    QString slavePath;
    startOnThreadOfItsOwn(process_, [this, &slavePath] {
        process_.start();
        if (!process_.waitForStarted(ProcessDeadlineMs))
            return;
        const QDeadlineTimer deadline(ProcessDeadlineMs);
        // Waits for the first line, stopping early at the deadline or if the emulator exits.
        while (!process_.canReadLine() && !deadline.hasExpired() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(int(deadline.remainingTime()));
        if (process_.canReadLine())
            slavePath = QString::fromLocal8Bit(process_.readLine()).trimmed();
    });
    if (slavePath.isEmpty())
        return;
    // O_NOCTTY keeps the slave from becoming the controlling terminal, and O_CLOEXEC keeps later
    // children from inheriting the held descriptor.
    const int kept = ::open(QFile::encodeName(slavePath).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (kept < 0) {
        qWarning("the emulator's pseudo-terminal %s could not be kept: %s", qPrintable(slavePath), strerror(errno));
        return;
    }
    keptSlaves().push_back(kept);
    // The path is set only once the slave is held, so a path that cannot be held is never handed
    // out.
    slavePath_ = slavePath;
}

PtyEmulator::~PtyEmulator()
{
    // Asks the emulator to end first and kills it only if it has not finished by the deadline.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(ProcessDeadlineMs)) {
            process_.kill();
            process_.waitForFinished(ProcessDeadlineMs);
        }
    }
}

void PtyEmulator::kill()
{
    process_.kill();
    process_.waitForFinished(ProcessDeadlineMs);
}

LinkedEmulator::LinkedEmulator(const QString &scenario) : PtyEmulator(scenario)
{
    // Selects the pseudo-terminal's slave as the link's port only if the emulator started.
    if (started())
        onDevice([path = slavePath()] { LinkSelectPort(path, -1); });
}

namespace {
// Lines with this prefix carry a hold-up time in milliseconds as their first word after it.
const QString HeldUpPrefix = QStringLiteral("held up ");

QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing log gives an empty list, and blank lines are dropped.
    return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

QStringList PtyEmulator::requests() const
{
    QStringList lines = logLines(folder_.filePath(QStringLiteral("requests.log")));
    lines.removeIf([](const QString &line) { return line.startsWith(HeldUpPrefix); });
    return lines;
}

int PtyEmulator::longestHoldUpMs() const
{
    int longest = 0;
    for (const QString &line : logLines(folder_.filePath(QStringLiteral("requests.log"))))
        if (line.startsWith(HeldUpPrefix))
            longest = std::max(longest, line.mid(HeldUpPrefix.size()).section(u' ', 0, 0).toInt());
    return longest;
}

namespace standin {
namespace {

template <typename Function>
Function *lookUp(const char *name)
{
    // Lookups use the library that DynLoadDLL bound; while none is bound, every lookup gives null.
    void *library = DynLoadDLL().libraryHandle();
    return library ? reinterpret_cast<Function *>(::dlsym(library, name)) : nullptr;
}

} // namespace

bool available(QString *reason)
{
    // reason is written without a null check, so callers must pass a valid pointer.
    if (!DynLoadDLL().LoadLibUsb()) {
        *reason = QStringLiteral("libusb-0.1.so.4 could not be bound (LD_LIBRARY_PATH=%1)")
                      .arg(qEnvironmentVariable("LD_LIBRARY_PATH"));
        return false;
    }
    if (!lookUp<int(const char *)>("rq624emu_configure")) {
        *reason = QStringLiteral("the bound libusb is not the stand-in");
        return false;
    }
    return true;
}

bool configure(const QByteArray &scenario)
{
    auto *function = lookUp<int(const char *)>("rq624emu_configure");
    return function && function(scenario.constData()) == 0;
}

bool selectDevice(const QByteArray &scenario, int deviceNumber)
{
    // The scenario is configured before the port is selected, so the device the link opens already
    // follows it.
    if (!configure(scenario))
        return false;
    onDevice([deviceNumber] { LinkSelectPort(QStringLiteral("USB"), deviceNumber); });
    return true;
}

bool injectIn(int deviceNumber, const QByteArray &bytes)
{
    auto *function = lookUp<int(int, const unsigned char *, int)>("rq624emu_inject_in");
    return function
           && function(deviceNumber, reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size())) == 0;
}

QStringList log()
{
    auto *function = lookUp<int(char *, int)>("rq624emu_log");
    if (!function)
        return {};
    // A first call with no buffer returns the log's length, and one more byte holds the
    // terminator.
    QByteArray text(function(nullptr, 0) + 1, '\0');
    function(text.data(), int(text.size()));
    return QString::fromLatin1(text.constData()).split(u'\n', Qt::SkipEmptyParts);
}

void forgetLog()
{
    if (auto *function = lookUp<void()>("rq624emu_forget_log"))
        function();
}

int openHandles()
{
    auto *function = lookUp<int()>("rq624emu_open_handles");
    // -1 tells a missing function apart from a count of zero.
    return function ? function() : -1;
}

int callsWithoutHandle()
{
    auto *function = lookUp<int()>("rq624emu_calls_without_handle");
    return function ? function() : -1;
}

} // namespace standin

bool EmulatorOnLink::start(bool usb, const QString &scenario)
{
    if (usb) {
        QString reason;
        return standin::available(&reason) && standin::selectDevice(scenario.toLatin1(), 1);
    }
    // pty_ keeps the emulator alive for as long as this object lives.
    pty_ = std::make_unique<LinkedEmulator>(scenario);
    return pty_->started();
}

QStringList EmulatorOnLink::receivedBlocks() const
{
    if (pty_)
        return commandBlocksOf(pty_->requests());
    QStringList lines = standin::log();
    lines.removeIf([](const QString &line) { return !line.contains(QStringLiteral(": 55 ")); });
    return commandBlocksOf(lines);
}

int settledOpenCount()
{
    // Settling first lets queued device jobs finish, so the count reflects their opens and closes.
    DeviceThread::instance().settle();
    return LinkOpenCount;
}
