#pragma once
// Builds "*.tdr" file bytes by offset, independently of the program's own writer, so the
// reader and writer are checked against the file layout rather than against each other.
#include <QByteArray>
#include <cstdint>

namespace tdrbytes {
inline void put8(QByteArray &b, int offset, int value) { b[offset] = char(std::uint8_t(value)); }
inline void put16(QByteArray &b, int offset, int value)
{
    b[offset] = char(value & 0xFF);
    b[offset + 1] = char((value >> 8) & 0xFF);
}

// A new-form header: name, 100 m range in metres, Kuk 1.5, pulse index 1, gain code 2.
inline QByteArray header(const QByteArray &name = "cable-7")
{
    QByteArray b(150, '\0');
    put8(b, 0, int(name.size()));
    for (int i = 0; i < name.size() && i < 15; ++i)
        b[1 + i] = name[i];
    put8(b, 16, 0x80);   // new form
    put8(b, 23, 26);     // 2026-12-14 05:48
    put8(b, 24, 12);
    put8(b, 25, 14);
    put8(b, 26, 5);
    put8(b, 27, 48);
    put16(b, 28, 500);   // KukCode
    put16(b, 30, 1);     // 25 ns
    put8(b, 32, 50);
    put8(b, 33, 0xFF);
    put8(b, 34, 16);     // ScaleExp
    put8(b, 36, 1);
    put8(b, 39, 2);
    const QByteArray cable = "RK-75";
    for (int i = 0; i < cable.size(); ++i)
        b[40 + i] = cable[i];
    put8(b, 80, 3);      // 12.5 m x 8 = 100 m
    put8(b, 148, 0);
    return b;
}

// A trace at the baseline (127) with a probe pulse rising at sample 10 and an echo at 3/4.
inline QByteArray trace(int count)
{
    QByteArray s(count, char(127));
    for (int i = 11; i < count && i < 30; ++i)
        s[i] = char(230);
    const int echo = count * 3 / 4;
    for (int i = echo; i < count && i < echo + 20; ++i)
        s[i] = char(180);
    return s;
}

// Header, the 16-bit count as given, then the samples.
inline QByteArray file(const QByteArray &header, int countField, const QByteArray &samples)
{
    QByteArray b = header;
    b.append(char(countField & 0xFF));
    b.append(char((countField >> 8) & 0xFF));
    b.append(samples);
    return b;
}
} // namespace tdrbytes
