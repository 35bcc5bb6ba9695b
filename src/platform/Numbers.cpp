/*
 * Reads a number from the front of a text by copying its sign, ASCII digits, point and exponent
 * into a byte string and converting that without regard to locale. leadingNumber and
 * leadingInteger build on leadingNumberIfAny, and the formatting and trimming helpers stand beside
 * them.
 */
#include "platform/Numbers.h"

#include <QByteArray>
#include <cmath>
#include <limits>

double leadingNumber(QStringView text) { return leadingNumberIfAny(text).value_or(0.0); }

std::optional<double> leadingNumberIfAny(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].unicode() <= ' ')
        ++i;
    QByteArray number;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        number += char(text[i++].unicode());
    bool anyDigit = false;
    // isDigit alone also accepts digits of other scripts; the < 128 test keeps only '0' to '9',
    // the only digits the byte string may hold.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        number += char(text[i++].unicode());
        anyDigit = true;
    }
    if (i < n && text[i] == u'.') {
        number += '.';
        ++i;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            number += char(text[i++].unicode());
            anyDigit = true;
        }
    }
    // A sign or point without a digit ("-", ".", "+.e5") is no number.
    if (!anyDigit)
        return std::nullopt;
    // The exponent is kept only with a digit after it: "7e" and "7e+" read as 7, while "
    // -12.5e3kg" reads as -12500.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        QByteArray exponent = "e";
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            exponent += char(text[j++].unicode());
        bool expDigit = false;
        while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9') {
            exponent += char(text[j++].unicode());
            expDigit = true;
        }
        if (expDigit)
            number += exponent;
    }
    bool ok = false;
    const double value = number.toDouble(&ok); // QByteArray::toDouble is locale-independent
    // A text the conversion refuses reads as an infinity carrying the number's sign.
    return ok ? value : (number.startsWith('-') ? -HUGE_VAL : HUGE_VAL);
}

int leadingInteger(QStringView text)
{
    // The fraction is cut toward zero before clamping: "-3.9" gives -3, and "1e10" or an infinity
    // gives the int maximum.
    const double value = std::trunc(leadingNumber(text));
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

QString formatC(const char *format, double value) { return QString::asprintf(format, value); }
QString formatC(const char *format, int value) { return QString::asprintf(format, value); }

QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}
