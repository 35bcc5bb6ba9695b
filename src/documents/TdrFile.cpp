#include "documents/TdrFile.h"

#include "localisation/Localize.h"
#include "platform/LittleEndian.h"
#include "platform/SafeSave.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Opens a regular file for reading. The open does not wait (a named pipe without a writer would
// hold it for ever), and what was opened is checked, so a name swapped for a pipe or a device
// after the caller looked at it is refused as well.
bool openRegularFile(QFile &file, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
} // namespace

TdrContents readTdrFile(const QString &path)
{
    TdrContents result;
    QFile file;
    if (!openRegularFile(file, path)) {
        result.status = TdrReadStatus::CannotOpen;
        return result;
    }
    const qint64 length = file.size();
    if (length < TdrSamplesOffset) {
        result.status = TdrReadStatus::BadLength;
        return result;
    }
    const QByteArray head = file.read(TdrSamplesOffset);
    if (head.size() != TdrSamplesOffset) {
        result.status = TdrReadStatus::CannotOpen;
        return result;
    }
    result.header = TRGHeader::fromBytes(head);
    if (result.header.NameLen > TRGHeader::NameCapacity) {
        result.status = TdrReadStatus::BadHeader;
        return result;
    }
    const int count = le::read16(head.constData() + TdrCountOffset);
    // Decoding divides by N - 1, so a trace needs two samples.
    if (count < 2 || length != qint64(TdrSamplesOffset) + count) {
        result.status = TdrReadStatus::BadLength;
        return result;
    }
    result.samples = file.read(count);
    if (result.samples.size() != count) {
        result.samples.clear();
        result.status = TdrReadStatus::BadLength;
        return result;
    }
    result.status = TdrReadStatus::Ok;
    return result;
}

QString tdrReadFailureText(TdrReadStatus status)
{
    switch (status) {
    case TdrReadStatus::Ok:
        return QString();
    case TdrReadStatus::BadHeader:
        return GetMsg(QStringLiteral("Причина: Неверный заголовок файла!"), 24);
    case TdrReadStatus::BadLength:
        return GetMsg(QStringLiteral("Причина: Ошибка чтения данных!"), 26);
    case TdrReadStatus::CannotOpen:
        break;
    }
    return GetMsg(QStringLiteral("Не удается открыть файл по неизвестной причине!"), 27);
}

bool writeTdrFile(const QString &path, const TRGHeader &header, const QByteArray &samples, int count)
{
    // The count field has 16 bits: a longer trace would be written unreadable.
    if (count < 0 || count > 0xFFFF || count > samples.size())
        return false;
    QByteArray bytes = header.toBytes();
    le::append16(bytes, std::uint16_t(count));
    bytes.append(samples.constData(), count);
    return saveFileSafely(path, bytes) == SaveFileStatus::Ok;
}
