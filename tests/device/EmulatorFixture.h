#pragma once
// Test fixtures around the RQ624 emulator: the pseudo-terminal front end as a child process,
// and the control functions of the stand-in libusb library that the link has loaded.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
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

// Runs "rq624-emu --pty" with a scenario for the lifetime of the object.
class PtyEmulator
{
public:
    explicit PtyEmulator(const QString &scenario = {});
    ~PtyEmulator();
    PtyEmulator(const PtyEmulator &) = delete;
    PtyEmulator &operator=(const PtyEmulator &) = delete;

    bool started() const { return !slavePath_.isEmpty(); }
    QString slavePath() const { return slavePath_; }
    // The request lines logged so far ("<exchange>: <hex packet>[  [fault ...]]").
    QStringList requests() const;
    // Ends the emulator at once, like a device pulled off its cable.
    void kill();

private:
    QTemporaryDir folder_;
    QProcess process_;
    QString slavePath_;
};

// The stand-in libusb's control functions, looked up in the library the binding loaded.
namespace standin {
// Binds the program's libusb and checks that it is the stand-in; false with a reason otherwise.
bool available(QString *reason);
bool configure(const QByteArray &scenario);
bool injectIn(int deviceNumber, const QByteArray &bytes);
QStringList log();
// Drops the log gathered so far.
void forgetLog();
int openHandles();
int callsWithoutHandle();
} // namespace standin
