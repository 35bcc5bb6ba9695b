#pragma once
// Texts of the Smith-chart package: its caption table in two languages and the number
// formatting with SI prefixes that the chart's read-outs and the frequency field share.
#include <QString>
#include <cstdint>
#include <optional>

enum class TscLocale : std::uint8_t { English = 0, Russian = 1 };

// Caption numbers of the table (0 is the empty caption).
namespace SmithCaption {
constexpr int Frequency = 2;
constexpr int Hz = 3;
constexpr int AddMarker = 16;
constexpr int Start = 17;
constexpr int Stop = 18;
constexpr int Count = 19;
} // namespace SmithCaption

QString SmithCaptionText(int number, TscLocale locale);

// Appends v with `digits` significant digits, reduced by the largest SI prefix not above |v|,
// followed by one space, the prefix and the unit. A text that is not empty gets two spaces
// before a non-negative and one before a negative value, so columns of numbers line up.
void ParamToString(QString &s, double v, int digits, bool showPoint, const QString &unit,
                   TscLocale locale);

// Replaces s by v reduced to its prefix (always with the decimal point); sets mult to the
// prefix's multiplier and returns the prefix's text (empty for no prefix).
QString ParamReduce(QString &s, double v, int digits, double &mult, TscLocale locale);

// The multiplier and prefix text of a typed key (space: 1.0 and no prefix); no value for a key
// that names no prefix. Keys are case-sensitive: "m" is milli, "M" mega.
struct SubMultiple {
    double multiplier;
    QString prefix;
};
std::optional<SubMultiple> KeyToSubMultiple(QChar key, TscLocale locale);

// Reads the whole text as a plain decimal number with "." as separator, whatever the user's
// locale; a sign, digits and one point only.
std::optional<double> ReadPlainNumber(const QString &text);
