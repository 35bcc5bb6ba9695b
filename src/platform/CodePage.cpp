/*
 * Converts between QString and the two single-byte code pages. Each call builds a fresh Qt decoder
 * or encoder, so no converter state is carried from one text to the next.
 */
#include "platform/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QList>

namespace {
constexpr const char *Windows1251 = "windows-1251";
constexpr const char *Oem866 = "IBM866";

QString decode(const char *codec, QByteArrayView bytes)
{
    QStringDecoder decoder(codec);
    return decoder.decode(bytes);
}

QByteArray encode(const char *codec, const QString &text)
{
    QStringEncoder encoder(codec);
    return encoder.encode(text);
}
} // namespace

QString fromCp1251(QByteArrayView bytes) { return decode(Windows1251, bytes); }
QByteArray toCp1251(const QString &text) { return encode(Windows1251, text); }
QString fromOem(QByteArrayView bytes) { return decode(Oem866, bytes); }
QByteArray toOem(const QString &text)
{
    // Characters that the code page lacks are written as '?' (the encoder alone writes 0x7F).
    QByteArray bytes;
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const char32_t one = codePoint;
        const QString character = QString::fromUcs4(&one, 1);
        const QByteArray encoded = encode(Oem866, character);
        // Each character is encoded alone and kept only when it gives one byte that decodes back
        // to the same character. Anything else becomes a single '?' byte, even a character that
        // needs two UTF-16 units.
        bytes += encoded.size() == 1 && fromOem(encoded) == character ? encoded : QByteArrayLiteral("?");
    }
    return bytes;
}

QString fromCp1251Field(const char *field, qsizetype capacity)
{
    qsizetype length = 0;
    // Scanning stops at the first NUL or at the capacity, so a capacity of zero or less reads
    // nothing and gives an empty text.
    while (length < capacity && field[length] != '\0')
        ++length;
    return fromCp1251(QByteArrayView(field, length));
}
