/*
 * Splits a Windows filter at '|' into description and pattern pairs. From these, qtNameFilters
 * builds Qt's filters and filterExtension picks a default extension.
 */
#include "platform/FileFilter.h"

QList<FileFilterEntry> parseWindowsFilter(const QString &filter)
{
    QList<FileFilterEntry> entries;
    const QStringList parts = filter.split(u'|');
    // Parts are taken in pairs, so a trailing description with no pattern part is dropped:
    // "A|*.a|B" gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry;
        entry.description = parts[i];
        for (const QString &pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            entry.patterns << pattern.trimmed();
        entries << entry;
    }
    return entries;
}

QStringList qtNameFilters(const QString &filter)
{
    QStringList result;
    for (const FileFilterEntry &entry : parseWindowsFilter(filter)) {
        QString patterns = entry.patterns.join(u' ');
        // Qt's "*" matches every name, including names without a dot, which "*.*" would miss.
        if (patterns == u"*.*")
            patterns = QStringLiteral("*");
        // Qt reads the patterns from the last parentheses; a description that already shows
        // them would show them twice, so the description is cut at its own list.
        QString description = entry.description;
        const qsizetype open = description.lastIndexOf(u'(');
        // The check open > 0 keeps a description that starts with its parentheses whole: "Text
        // files (*.txt)" becomes "Text files", but "(*.txt)" stays as it is.
        if (open > 0 && description.endsWith(u')'))
            description = description.left(open).trimmed();
        result << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return result;
}

QString filterExtension(const QString &filter, int filterIndex)
{
    const QList<FileFilterEntry> entries = parseWindowsFilter(filter);
    if (filterIndex < 1 || filterIndex > entries.size() || entries[filterIndex - 1].patterns.isEmpty())
        return QString();
    const QString pattern = entries[filterIndex - 1].patterns.first();
    // Only a plain "*.ext" pattern gives an extension. "*.*", "*.t*" and "*.t?r" all give an empty
    // text.
    if (!pattern.startsWith(u"*.") || pattern.indexOf(u'*', 2) >= 0 || pattern.contains(u'?'))
        return QString();
    return pattern.mid(2);
}
