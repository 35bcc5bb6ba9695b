#include "shell/HandOverMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray BuildHandOverMessage(const QStringList &fileArguments, const QString &currentFolder)
{
    const QDir base(currentFolder);
    QByteArray message;
    for (const QString &argument : fileArguments) {
        const QString absolute = QDir::cleanPath(base.absoluteFilePath(argument));
        message += QFile::encodeName(absolute);
        message += ' ';
    }
    message += '\0';
    return message;
}

namespace {
// The longest name of one folder entry the file systems allow (in bytes, so at least as many
// characters).
constexpr qsizetype MaxNameLength = 255;

// The folder part of a path ("/a/b c" -> "/a"); "." for a bare name.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}
} // namespace

QStringList ParseHandOverMessage(const QByteArray &message,
                                 const std::function<bool(const QString &)> &isRegularFile,
                                 const std::function<bool(const QString &)> &isFolder)
{
    QByteArray text = message.left(HandOverMessageLimit);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) {
        text.truncate(nul);
    } else {
        // A name is complete only with the blank after it.
        const qsizetype lastBlank = text.lastIndexOf(' ');
        text.truncate(lastBlank < 0 ? 0 : lastBlank + 1);
    }

    // Empty pieces are kept so that a run of blanks inside a name joins back as it was.
    const QList<QByteArray> pieces = text.split(' ');
    QStringList names;
    qsizetype start = 0;
    while (start < pieces.size()) {
        if (pieces[start].isEmpty()) {
            ++start;
            continue;
        }
        QString candidate = QFile::decodeName(pieces[start]);
        qsizetype end = start;
        bool found = false;
        for (;;) {
            if (isRegularFile(candidate)) {
                found = true;
                break;
            }
            // Longer runs only add to the name's last parts: once the folder of the run is
            // missing, or its last part is longer than a file name can be, no longer run can
            // name a file either.
            const qsizetype lastPart = candidate.size() - candidate.lastIndexOf(QLatin1Char('/')) - 1;
            if (end + 1 >= pieces.size() || lastPart > MaxNameLength || !isFolder(folderOf(candidate)))
                break;
            ++end;
            candidate += QLatin1Char(' ') + QFile::decodeName(pieces[end]);
        }
        if (found) {
            names << candidate;
            start = end + 1;
        } else {
            ++start;
        }
    }
    return names;
}

QStringList ParseHandOverMessage(const QByteArray &message)
{
    return ParseHandOverMessage(
        message, [](const QString &path) { return QFileInfo(path).isFile(); },
        [](const QString &path) { return QFileInfo(path).isDir(); });
}
