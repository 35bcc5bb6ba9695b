#include "support/EmulatorFixture.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/VisaUnit.h"
#include "support/OnDevice.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <dlfcn.h>

#include <memory>
#include <mutex>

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
    result.buffer.assign(maximum + 16, LinkExchange::Guard);
    onDevice([&result, &block, maximum] {
        result.opened = LinkOpen();
        if (!result.opened) {
            result.status = LinkStatus;
            return;
        }
        LinkSendPacket(block.data(), int(block.size()));
        if (LinkStatus == 0)
            LinkReceive(result.buffer.data(), result.count, maximum);
        result.status = LinkStatus;
        LinkClose();
    });
    return result;
}

void startOnThreadOfItsOwn(QProcess &process, const std::function<void()> &start)
{
    QThread *home = QThread::currentThread();
    // What the thread did is ordered before what follows here by the standard mutex, which a
    // thread sanitizer sees (it does not see Qt's wait for a thread).
    std::mutex done;
    std::unique_ptr<QThread> starter(QThread::create([&process, &start, home, &done] {
        const std::lock_guard lock(done);
        start();
        process.moveToThread(home);
    }));
    process.moveToThread(starter.get());
    starter->start();
    starter->wait();
    const std::lock_guard lock(done);
}

void resetLinkSelection()
{
    onDevice([] {
        LinkCloseAll();
        LinkSelectPort(QStringLiteral("USB"), -1);
    });
}

PtyEmulator::PtyEmulator(const QString &scenario)
{
    const QString tools = qEnvironmentVariable("HALVO_TOOLS");
    const QString scenarioPath = folder_.filePath(QStringLiteral("scenario.txt"));
    QFile file(scenarioPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario.toUtf8()) < 0)
        return;
    file.close();
    process_.setProgram(tools + QStringLiteral("/rq624-emu"));
    process_.setArguments({QStringLiteral("--pty"), QStringLiteral("--scenario"), scenarioPath,
                           QStringLiteral("--log"), folder_.filePath(QStringLiteral("requests.log")),
                           QStringLiteral("--link"), stablePath()});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start();
}

QString PtyEmulator::stablePath() const { return folder_.filePath(QStringLiteral("port")); }

bool PtyEmulator::restart()
{
    kill();
    slavePath_.clear();
    start();
    return started();
}

void PtyEmulator::start()
{
    startOnThreadOfItsOwn(process_, [this] {
        process_.start();
        if (!process_.waitForStarted(5000))
            return;
        const QDeadlineTimer deadline(5000);
        while (!process_.canReadLine() && !deadline.hasExpired() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(int(deadline.remainingTime()));
        if (process_.canReadLine())
            slavePath_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    });
}

PtyEmulator::~PtyEmulator()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

void PtyEmulator::kill()
{
    process_.kill();
    process_.waitForFinished(3000);
}

LinkedEmulator::LinkedEmulator(const QString &scenario) : PtyEmulator(scenario)
{
    if (started())
        onDevice([path = slavePath()] { LinkSelectPort(path, -1); });
}

QStringList PtyEmulator::requests() const
{
    QFile file(folder_.filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

namespace standin {
namespace {

template <typename Function>
Function *lookUp(const char *name)
{
    void *library = DynLoadDLL().libraryHandle();
    return library ? reinterpret_cast<Function *>(::dlsym(library, name)) : nullptr;
}

} // namespace

bool available(QString *reason)
{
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
    return function ? function() : -1;
}

int callsWithoutHandle()
{
    auto *function = lookUp<int()>("rq624emu_calls_without_handle");
    return function ? function() : -1;
}

} // namespace standin

int settledOpenCount()
{
    DeviceThread::instance().settle();
    return LinkOpenCount;
}
