#include "shell/FirFilterSet.h"

#include "platform/CodePage.h"
#include "platform/Numbers.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <array>
#include <cmath>
#include <limits>

QString NoFilterItem() { return QStringLiteral("( ... )"); }

FirFilterSet::FirFilterSet(QList<TFirFilter> filters) : filters_(std::move(filters))
{
    if (filters_.size() > FirFilterSetCapacity)
        filters_.resize(FirFilterSetCapacity);
}

QStringList FirFilterSet::listItems() const
{
    QStringList items;
    for (const TFirFilter &filter : filters_)
        items.append(filter.FilterName);
    items.append(NoFilterItem());
    return items;
}

int FirFilterSet::listItemForFilterIndex(int filterIndex) const
{
    return filterIndex >= 0 && filterIndex < count() ? filterIndex : count();
}

int FirFilterSet::filterIndexForListItem(int listItem) const
{
    return listItem >= 0 && listItem < count() ? listItem : -1;
}

namespace {
struct BuiltIn {
    const char16_t *name;
    int tapCount;
    int pulseNs; // the probe pulse width the filter is chosen for
};
constexpr std::array<BuiltIn, 4> BuiltIns = {{
    {u"ПФ-7нс", 3, 7},
    {u"ПФ-25нс", 13, 25},
    {u"ПФ-100нс", 50, 100},
    {u"ПФ-500нс", 500, 500},
}};

// Filter files were always read through a 100-byte line buffer: at most 99 characters a read,
// a read ends after a line end, and what a long line leaves over is the next read. A carriage
// return with a line feed is one line end; either alone ends a line as well.
constexpr qsizetype LineReadLimit = 99;

class FilterFileReader {
public:
    explicit FilterFileReader(QByteArrayView bytes) : bytes_(bytes) {}

    // The characters of the next read, without its line end; nothing at the end of the file.
    std::optional<QByteArrayView> next()
    {
        if (pos_ >= bytes_.size())
            return std::nullopt;
        const qsizetype start = pos_;
        while (pos_ < bytes_.size() && pos_ - start < LineReadLimit) {
            const char c = bytes_[pos_];
            if (c == '\n' || c == '\r') {
                const QByteArrayView line = bytes_.sliced(start, pos_ - start);
                ++pos_;
                if (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n')
                    ++pos_;
                return line;
            }
            ++pos_;
        }
        return bytes_.sliced(start, pos_ - start);
    }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
};

// Most a filter file can hold that is read: the name and FirMaxTaps coefficient reads, each
// with a two-byte line end.
constexpr qint64 MaxFilterFileBytes = (1 + FirMaxTaps) * (LineReadLimit + 2);

QString filterName(QByteArrayView line)
{
    qsizetype end = 0;
    while (end < line.size() && quint8(line[end]) >= 27)
        ++end;
    return fromCp1251(line.first(std::min<qsizetype>(end, FirMaxNameLength)));
}

// The coefficient as single precision; a number beyond its range becomes an infinity, as the
// processor's conversion gives, instead of an undefined conversion.
float coefficient(QByteArrayView line)
{
    const double value = leadingNumber(fromCp1251(line));
    constexpr double largest = double(std::numeric_limits<float>::max());
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return float(value);
}
} // namespace

QList<TFirFilter> BuiltInFirFilters()
{
    QList<TFirFilter> filters;
    for (const BuiltIn &builtIn : BuiltIns)
        filters.append(BoxFirFilter(QString::fromUtf16(builtIn.name), builtIn.tapCount));
    return filters;
}

std::optional<TFirFilter> ParseFirFilter(QByteArrayView fileBytes)
{
    FilterFileReader reader(fileBytes);
    const std::optional<QByteArrayView> nameLine = reader.next();
    if (!nameLine)
        return std::nullopt;
    TFirFilter filter;
    filter.FilterName = filterName(*nameLine);
    while (filter.TapCount < FirMaxTaps) {
        const std::optional<QByteArrayView> line = reader.next();
        if (!line)
            break;
        filter.Coef[size_t(filter.TapCount++)] = coefficient(*line);
    }
    if (filter.TapCount == 0)
        return std::nullopt;
    return filter;
}

std::optional<TFirFilter> ReadFirFilterFile(const QString &path)
{
    QFile file;
    if (!openRegularFile(file, path))
        return std::nullopt;
    // Only the start of a large file is ever read; the rest would be ignored lines.
    const QByteArray bytes = file.read(MaxFilterFileBytes);
    return ParseFirFilter(bytes);
}

FirFilterSet LoadFirFilters(bool debugMode, const QString &filtersFolder)
{
    // Filter files have no effect in normal mode.
    if (!debugMode)
        return FirFilterSet(BuiltInFirFilters());
    const QDir folder(filtersFolder);
    const QStringList names = folder.entryList({QStringLiteral("*.fir")},
                                               QDir::Files | QDir::Hidden | QDir::System,
                                               QDir::Name | QDir::IgnoreCase);
    QList<TFirFilter> filters;
    for (const QString &name : names) {
        if (filters.size() >= FirFilterSetCapacity)
            break;
        if (std::optional<TFirFilter> filter = ReadFirFilterFile(folder.filePath(name)))
            filters.append(std::move(*filter));
    }
    return FirFilterSet(std::move(filters));
}

FirFilterChoice AutoSelectFilter(const FirFilterSet &set, bool filterBoxTicked, double pulseNs)
{
    if (!filterBoxTicked)
        return {FirFilterChoice::Action::Clear, -1};
    const double width = std::floor(pulseNs);
    for (size_t entry = 0; entry < BuiltIns.size(); ++entry) {
        // In "DEBUG" mode the set may hold fewer entries than there are pulse widths.
        if (width == double(BuiltIns[entry].pulseNs) && int(entry) < set.count())
            return {FirFilterChoice::Action::Select, int(entry)};
    }
    return {FirFilterChoice::Action::Keep, -1};
}
