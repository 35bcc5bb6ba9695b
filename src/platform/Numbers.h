#pragma once
// Locale-independent number reading and writing. Once Qt starts, the C library's printf and
// atof follow the user's locale; files, settings and the device always use ".".
#include <QString>
#include <QStringView>
#include <optional>

// Reads the number at the start of a text the way the device-era tools did: leading blanks
// are skipped, then an optional sign, digits, one '.', more digits and an optional exponent.
// Whatever follows is ignored; a text without a number reads as 0 (" 50" -> 50, "abc" -> 0).
double leadingNumber(QStringView text);
// The same reading, with nothing for a text that starts with no number (a typed distance that
// is no number is refused rather than read as 0).
std::optional<double> leadingNumberIfAny(QStringView text);

// The leading number with its fraction cut off, clamped to the int range.
int leadingInteger(QStringView text);

// printf-style formatting that always writes '.' as the decimal point.
QString formatC(const char *format, double value);
QString formatC(const char *format, int value);

// Trims blanks and control characters (everything up to ' ') at both ends.
QString trimControls(const QString &text);
