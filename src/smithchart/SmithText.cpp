/*
 * Holds the two-language caption table and converts numbers to text with SI prefixes and back.
 * reduce picks a value's prefix row, which ParamToString and ParamReduce then print with
 * printf-style %g. KeyToSubMultiple and ReadPlainNumber serve typed input.
 */
#include "smithchart/SmithText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

struct CaptionRow {
    const char16_t *english;
    const char16_t *russian;
};

// Rows are indexed by caption number; rows 4 to 15 are the prefix texts that Prefix::caption
// points at.
constexpr std::array<CaptionRow, SmithCaption::Count> captions{{
    {u"", u""},
    {u"Smith Chart", u"Диаграмма Смита"},
    {u"Frequency", u"Частота"},
    {u"Hz", u"Гц"},
    {u"a", u"а"},
    {u"f", u"ф"},
    {u"p", u"п"},
    {u"n", u"н"},
    {u"\u00B5", u"мк"},
    {u"m", u"м"},
    {u"k", u"к"},
    {u"M", u"М"},
    {u"G", u"Г"},
    {u"T", u"Т"},
    {u"P", u"П"},
    {u"E", u"Э"},
    {u"Add marker", u"Добавить маркер"},
    {u"Start", u"Старт"},
    {u"Stop", u"Стоп"},
}};

struct Prefix {
    char key;
    double multiplier;
    int caption;
};

// Ordered by growing multiplier; reduce relies on this to end on the largest multiplier not above
// the value.
constexpr std::array<Prefix, 12> prefixes{{
    {'a', 1e-18, 4}, {'f', 1e-15, 5}, {'p', 1e-12, 6}, {'n', 1e-9, 7},
    {'u', 1e-6, 8},  {'m', 1e-3, 9},  {'k', 1e3, 10},  {'M', 1e6, 11},
    {'G', 1e9, 12},  {'T', 1e12, 13}, {'P', 1e15, 14}, {'E', 1e18, 15},
}};

QString general(double v, int digits, bool showPoint)
{
    // The # flag keeps the point and trailing zeros, so 1.5 with 4 digits prints as 1.500 rather
    // than 1.5.
    return QString::asprintf(showPoint ? "%#.*g" : "%.*g", digits, v);
}

// The reduction shared by both formatters: the value to print and the prefix row used.
struct Reduced {
    double value;
    const Prefix *prefix;
};

Reduced reduce(double v)
{
    double a = std::fabs(v);
    // Magnitudes below the smallest prefix print as 0 with no prefix.
    if (a < prefixes.front().multiplier) {
        v = 0;
        a = 0;
    }
    // Zero, values from 1 up to below 1000, and non-finite values keep no prefix.
    if (a == 0 || (a >= 1 && a < 1000) || !std::isfinite(a))
        return {v, nullptr};
    const Prefix *row = &prefixes.front();
    // Example: 4700 ends on k and prints 4.7; 0.0005 ends on the micro row and prints 500; 1e21
    // still ends on E and prints 1000.
    for (const Prefix &p : prefixes)
        if (p.multiplier <= a)
            row = &p;
    return {v / row->multiplier, row};
}

} // namespace

QString SmithCaptionText(int number, TscLocale locale)
{
    if (number < 0 || number >= SmithCaption::Count)
        return {};
    const CaptionRow &row = captions[static_cast<std::size_t>(number)];
    return QString::fromUtf16(locale == TscLocale::Russian ? row.russian : row.english);
}

void ParamToString(QString &s, double v, int digits, bool showPoint, const QString &unit,
                   TscLocale locale)
{
    QString text;
    // Only an existing text gets the separating spaces, so a first value starts flush.
    if (!s.isEmpty())
        text = v >= 0 ? QStringLiteral("  ") : QStringLiteral(" ");
    const Reduced r = reduce(v);
    text += general(r.value, digits, showPoint) + QLatin1Char(' ');
    if (r.prefix)
        text += SmithCaptionText(r.prefix->caption, locale);
    text += unit;
    s += text;
}

QString ParamReduce(QString &s, double v, int digits, double &mult, TscLocale locale)
{
    const Reduced r = reduce(v);
    s = general(r.value, digits, true);
    mult = r.prefix ? r.prefix->multiplier : 1.0;
    return r.prefix ? SmithCaptionText(r.prefix->caption, locale) : QString();
}

std::optional<SubMultiple> KeyToSubMultiple(QChar key, TscLocale locale)
{
    if (key == QLatin1Char(' '))
        return SubMultiple{1.0, QString()};
    for (const Prefix &p : prefixes)
        if (key == QLatin1Char(p.key))
            return SubMultiple{p.multiplier, SmithCaptionText(p.caption, locale)};
    return std::nullopt;
}

std::optional<double> ReadPlainNumber(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    // The character check admits several signs or points, as in "1-2"; from_chars then stops early
    // and the ptr test rejects it. A leading '+' is refused.
    for (const char c : bytes)
        if (!(c == '-' || c == '.' || (c >= '0' && c <= '9')))
            return std::nullopt;
    // An empty text passes the loop, so it is refused here.
    if (bytes.isEmpty())
        return std::nullopt;
    double v = 0;
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, v);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return v;
}
