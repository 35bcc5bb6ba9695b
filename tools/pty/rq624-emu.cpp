// rq624-emu --pty [--scenario FILE] [--log FILE] [--link PATH]
// Opens a pseudo-terminal, keeps its slave side open (so the host may open and close it at will),
// prints the slave's path on one line and answers the host's packets until it is killed.
// The log file gets one line per request as it arrives, and a line "held up <N> ms" after a
// paced reply whose pieces this process, held up by a busy machine, wrote that much later than
// their wire time: a pause on the line that no device makes, so a test can tell such a run
// apart. With --link, PATH becomes a symbolic link to the slave (replacing one left by an
// earlier run): a device that is pulled and comes back under the same name, since a new
// pseudo-terminal gets a new number.
#include "../emu/Rq624Device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A piece this much later than its wire time is noted in the log: well above the oversleep of
// a single wait, well below the pause after which the host takes the line for quiet.
constexpr long HeldUpMs = 10;

int usage()
{
    std::fprintf(stderr, "usage: rq624-emu --pty [--scenario FILE] [--log FILE] [--link PATH]\n");
    return 2;
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Sends one reply stretch; with pacing, each piece of bytes leaves once its last byte would
// have crossed the wire. The times are taken from the stretch's start, so the small
// oversleeps of the single waits do not add up over a long reply. Returns how much later than
// its time the latest piece had left, in milliseconds (0 without pacing).
long send(int master, const rq624emu::Chunk &chunk, bool pacing, std::size_t piece)
{
    if (chunk.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delayMs));
    if (!pacing) {
        writeAll(master, chunk.bytes.data(), chunk.bytes.size());
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration latest{};
    for (std::size_t at = 0; at < chunk.bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, chunk.bytes.size() - at);
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double, std::micro>(double(at + n) * rq624emu::WireMicrosecondsPerByte));
        std::this_thread::sleep_until(due);
        writeAll(master, chunk.bytes.data() + at, n);
        latest = std::max(latest, std::chrono::steady_clock::now() - due);   // a hold-up before the write counts too
    }
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(latest).count());
}

} // namespace

int main(int argc, char **argv)
{
    bool pty = false;
    std::string scenarioPath, logPath, linkPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pty")
            pty = true;
        else if (argument == "--scenario" && i + 1 < argc)
            scenarioPath = argv[++i];
        else if (argument == "--log" && i + 1 < argc)
            logPath = argv[++i];
        else if (argument == "--link" && i + 1 < argc)
            linkPath = argv[++i];
        else
            return usage();
    }
    if (!pty)
        return usage();

    std::string scenarioText;
    if (!scenarioPath.empty()) {
        std::ifstream file(scenarioPath);
        if (!file) {
            std::fprintf(stderr, "rq624-emu: cannot read %s\n", scenarioPath.c_str());
            return 1;
        }
        std::ostringstream text;
        text << file.rdbuf();
        scenarioText = text.str();
    }
    std::string error;
    auto scenario = rq624emu::parseScenario(scenarioText, error);
    if (!scenario) {
        std::fprintf(stderr, "rq624-emu: %s: %s\n", scenarioPath.c_str(), error.c_str());
        return 1;
    }

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("rq624-emu: pseudo-terminal");
        return 1;
    }
    const char *slaveName = ::ptsname(master);
    if (!slaveName) {
        std::perror("rq624-emu: ptsname");
        return 1;
    }
    const std::string slavePath = slaveName;
    // Holding the slave open keeps the master readable while the host has the port closed.
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::perror("rq624-emu: slave");
        return 1;
    }
    termios raw{};
    if (::tcgetattr(slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
    }

    if (!linkPath.empty()) {
        // Made beside its place and renamed over it, so the name never points nowhere.
        const std::string fresh = linkPath + ".new";
        ::unlink(fresh.c_str());
        if (::symlink(slavePath.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), linkPath.c_str()) != 0) {
            std::perror("rq624-emu: link");
            return 1;
        }
    }

    std::FILE *log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    rq624emu::Device device(*scenario);
    std::size_t logged = 0;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EIO) {   // no slave open at this instant: wait for the host
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::perror("rq624-emu: read");
            return 1;
        }
        const auto chunks = device.feed(buffer, std::size_t(got));
        if (log) {
            for (; logged < device.requestLog().size(); ++logged)
                std::fprintf(log, "%s\n", device.requestLog()[logged].c_str());
            std::fflush(log);
        }
        for (const auto &chunk : chunks) {
            const long late = send(master, chunk, device.pacing(), std::size_t(device.pacePiece()));
            if (log && late >= HeldUpMs) {
                std::fprintf(log, "held up %ld ms\n", late);
                std::fflush(log);
            }
        }
    }
}
