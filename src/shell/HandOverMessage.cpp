#include "shell/HandOverMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <climits>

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
// The longest name of one folder entry and the longest path the file systems take (in bytes, so
// at least as many characters).
constexpr qsizetype MaxNameLength = 255;
constexpr qsizetype MaxPathLength = 4096;

// The longest path the system opens, in bytes, without its closing NUL.
constexpr qsizetype MaxOpenablePathBytes = PATH_MAX - 1;

// The folder part of an absolute path ("/a/b c" -> "/a", "/x" -> "/").
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}
} // namespace

GivenNameFault FaultOfGivenName(const QString &name)
{
    if (name.contains(QChar::ReplacementCharacter))
        return GivenNameFault::NotUtf8;
    if (QFile::encodeName(name).size() > MaxOpenablePathBytes)
        return GivenNameFault::TooLong;
    return GivenNameFault::None;
}

QStringList ParseHandOverMessage(const QByteArray &message, const NameQuery &whatHolds,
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
    return HandOverNames(text, whatHolds, isFolder);
}

QStringList HandOverNames(const QByteArray &text, const NameQuery &whatHolds,
                          const std::function<bool(const QString &)> &isFolder)
{
    // Empty pieces are kept so that a run of blanks inside a name joins back as it was.
    const QList<QByteArray> pieces = text.split(' ');
    // Names of one hand-over share their folders: each folder is asked about once.
    QHash<QString, bool> folders;
    const auto folderExists = [&](const QString &folder) {
        const auto known = folders.constFind(folder);
        if (known != folders.constEnd())
            return *known;
        const bool exists = isFolder(folder);
        folders.insert(folder, exists);
        return exists;
    };

    QStringList names;
    int unopenable = 0;
    qsizetype start = 0;
    while (start < pieces.size()) {
        // The sender makes every name absolute: a name begins with a piece that begins with "/",
        // and a piece that does not is the rest of a name before it or nothing.
        if (!pieces[start].startsWith('/')) {
            ++start;
            continue;
        }
        QString candidate = QFile::decodeName(pieces[start]);
        qsizetype end = start;
        bool found = false;
        // The longest run that holds something other than a regular file (a folder "my docs"
        // whose first piece is a folder too), told about where no run names a file.
        QString other;
        qsizetype otherEnd = -1;
        // Longer runs only add to the name's last parts, or go deeper below its folder: once
        // the folder of a run is missing, its last part is longer than a file name can be or
        // the whole is longer than a path can be, no longer run can name a file either. So each
        // run costs a bounded number of checks, and a message costs in proportion to its length.
        while (folderExists(folderOf(candidate))) {
            const NameHolds holds = whatHolds(candidate);
            if (holds == NameHolds::RegularFile) {
                found = true;
                break;
            }
            if (holds != NameHolds::Nothing) {
                other = candidate;
                otherEnd = end;
            }
            if (end + 1 >= pieces.size())
                break;
            const QString longer = candidate + QLatin1Char(' ') + QFile::decodeName(pieces[end + 1]);
            const qsizetype lastPart = longer.size() - longer.lastIndexOf(QLatin1Char('/')) - 1;
            if (lastPart > MaxNameLength || longer.size() > MaxPathLength)
                break;
            candidate = longer;
            ++end;
        }
        if (found) {
            names << candidate;
            start = end + 1;
        } else if (otherEnd >= 0) {
            if (unopenable < UnopenableNamesPerMessage) {
                names << other;
                ++unopenable;
            }
            start = otherEnd + 1;
        } else {
            const QString piece = QFile::decodeName(pieces[start]);
            if (unopenable < UnopenableNamesPerMessage && FaultOfGivenName(piece) != GivenNameFault::None) {
                names << piece;
                ++unopenable;
            }
            ++start;
        }
    }
    return names;
}

QStringList ParseHandOverMessage(const QByteArray &message)
{
    return ParseHandOverMessage(message, whatNameHolds, [](const QString &path) { return QFileInfo(path).isDir(); });
}
