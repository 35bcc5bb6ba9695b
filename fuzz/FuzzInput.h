#pragma once
// Helpers of the fuzz targets: the input as a file for the readers that take a path, and a
// stop that a sanitizer run reports as a crash when a reader breaks its own promise.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

// The bytes as a regular file in memory, reachable by a path while the object lives.
class MemoryFile
{
public:
    explicit MemoryFile(const std::uint8_t *data, std::size_t size)
        : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        std::size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t written = ::write(fd_, data + done, size - done);
            if (written <= 0)
                break;
            done += std::size_t(written);
        }
    }
    ~MemoryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

private:
    int fd_;
};

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A broken promise of a reader: reported like a crash, with the reason.
[[noreturn]] inline void broken(const char *what)
{
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

} // namespace fuzz
