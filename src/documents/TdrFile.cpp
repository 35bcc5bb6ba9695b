/*
 * Reads and writes the "*.tdr" layout. readTdrFile checks the file in stages: it must open as a
 * regular file, its length must cover the header and its NameLen must be valid. The count must
 * then match the remaining length, and the first failing stage becomes a TdrReadStatus.
 * tdrReadFailureText maps that status to a message. writeTdrFile builds the whole file in memory
 * and passes it to saveFileSafely.
 */
#include "documents/TdrFile.h"

#include "localisation/Localize.h"
#include "platform/LittleEndian.h"
#include "platform/RegularFile.h"
#include "platform/SafeSave.h"

#include <QFile>

TdrContents readTdrFile(const QString &path)
{
    TdrContents result;
    QFile file;
    if (!openRegularFile(file, path)) {
        result.status = TdrReadStatus::CannotOpen;
        return result;
    }
    const qint64 length = file.size();
    // The size is checked before anything is read, so short files fail without reading.
    if (length < TdrSamplesOffset) {
        result.status = TdrReadStatus::BadLength;
        return result;
    }
    const QByteArray head = file.read(TdrSamplesOffset);
    // The size promised enough bytes, so a short read counts as a read failure rather than a bad
    // length.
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
        // A partial sample read is discarded so a failed result never carries samples.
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
        // Falls through to the generic message after the switch.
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
    // The count fits 16 bits because of the range check above.
    le::append16(bytes, std::uint16_t(count));
    bytes.append(samples.constData(), count);
    return saveFileSafely(path, bytes) == SaveFileStatus::Ok;
}
