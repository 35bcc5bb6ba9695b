/*
 * Holds an INI file in memory as a list of lines, each with its own text and its own line ending.
 * Writing a value changes only that one line, and UpdateFile writes every other byte back as it
 * was read. Sections and keys are found by scanning the lines afresh on every call,
 * case-insensitively, with names decoded from Windows-1251. A file that exists but cannot be read
 * makes UpdateFile refuse to save. A missing file starts empty and is created on the first save.
 */
#include "platform/MemIniFile.h"

#include "platform/CodePage.h"
#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/SafeSave.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

TMemIniFile::TMemIniFile(const QString &fileName) : fileName_(fileName)
{
    QFile file;
    int error = 0;
    if (!openRegularFile(file, fileName, error)) {
        // Only a name that holds nothing, or a link to nothing (it names the file to create),
        // is a missing file. Anything else of that name is the user's: a file that cannot be
        // read, or something that is no regular file (a named pipe would hold the program
        // before its window appears), is neither read nor replaced.
        struct stat named {};
        // A dangling link makes lstat succeed but the open fail with ENOENT, so it counts as
        // missing. So does a name that lstat cannot see at all.
        existed_ = ::lstat(QFile::encodeName(fileName).constData(), &named) == 0 && error != ENOENT;
        if (!existed_)
            return;
        readFailed_ = true;
        readError_ = error;
        qCWarning(lcPlatform) << "not read and never replaced:" << QDir::toNativeSeparators(fileName) << error;
        return;
    }
    existed_ = true;
    const QByteArray all = file.readAll();
    qsizetype start = 0;
    bool endingChosen = false;
    // Each line keeps the ending it had: "\r\n", "\n", or none for a last line without a newline.
    // For example, "a\r\nb" gives "a" ending in "\r\n" and "b" with no ending.
    while (start < all.size()) {
        const qsizetype newline = all.indexOf('\n', start);
        Line line;
        if (newline < 0) {
            line.text = all.mid(start);
            start = all.size();
        } else {
            // The check newline > start keeps an empty first line from reading the byte before the
            // buffer.
            const bool crlf = newline > start && all[newline - 1] == '\r';
            line.text = all.mid(start, newline - start - (crlf ? 1 : 0));
            line.ending = crlf ? QByteArray("\r\n") : QByteArray("\n");
            // The first line's ending becomes the one that new lines get. When the file has no
            // newline at all, newline_ keeps the value it starts with.
            if (!endingChosen) {
                newline_ = line.ending;
                endingChosen = true;
            }
            start = newline + 1;
        }
        lines_.push_back(line);
    }
}

QString TMemIniFile::sectionOf(const QByteArray &line)
{
    // A null text means the line is no section header; callers test isNull to tell headers from
    // other lines.
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return QString();
    return fromCp1251(trimmed.mid(1, trimmed.size() - 2)).trimmed();
}

QString TMemIniFile::keyOf(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('['))
        return QString();
    // The '=' is searched in the untrimmed line, so the key is everything before the first '=',
    // trimmed.
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return QString();
    return fromCp1251(line.left(equals)).trimmed();
}

int TMemIniFile::findSection(const QString &section) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        const QString name = sectionOf(lines_[i].text);
        if (!name.isNull() && name.compare(section, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int TMemIniFile::sectionEnd(int sectionLine) const
{
    int end = sectionLine + 1;
    int lastContent = sectionLine;
    for (; end < int(lines_.size()); ++end) {
        if (!sectionOf(lines_[end].text).isNull())
            break;
        if (!lines_[end].text.trimmed().isEmpty())
            lastContent = end;
    }
    return lastContent + 1;
}

int TMemIniFile::findKey(const QString &section, const QString &key) const
{
    // Only the lines under the first header of that name are searched, up to the next header.
    const int header = findSection(section);
    if (header < 0)
        return -1;
    for (int i = header + 1; i < int(lines_.size()); ++i) {
        if (!sectionOf(lines_[i].text).isNull())
            break;
        // The empty-key test keeps comments and lines without '=' from matching an empty key.
        if (keyOf(lines_[i].text).compare(key, Qt::CaseInsensitive) == 0 && !keyOf(lines_[i].text).isEmpty())
            return i;
    }
    return -1;
}

bool TMemIniFile::SectionExists(const QString &section) const { return findSection(section) >= 0; }

bool TMemIniFile::ValueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QString TMemIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int index = findKey(section, key);
    if (index < 0)
        return defaultValue;
    const QByteArray &line = lines_[index].text;
    // The value is everything after the first '=', trimmed, so "k = a=b" reads "a=b".
    return fromCp1251(line.mid(line.indexOf('=') + 1)).trimmed();
}

int TMemIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    // An absent key reads as an empty text, which toInt rejects, so the default covers both an
    // absent value and a non-numeric one.
    const int value = ReadString(section, key, QString()).toInt(&ok);
    return ok ? value : defaultValue;
}

QStringList TMemIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    const int header = findSection(section);
    if (header < 0)
        return keys;
    // Keys are listed in file order, duplicates included.
    for (int i = header + 1; i < int(lines_.size()); ++i) {
        if (!sectionOf(lines_[i].text).isNull())
            break;
        const QString key = keyOf(lines_[i].text);
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

void TMemIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray text = toCp1251(key) + '=' + toCp1251(value);
    const int index = findKey(section, key);
    if (index >= 0) {
        // Keep the key as the file spells it.
        const QByteArray &old = lines_[index].text;
        // Everything up to and including the first '=' stays, so the spaces around the key
        // survive.
        lines_[index].text = old.left(old.indexOf('=') + 1) + toCp1251(value);
        return;
    }
    // A last line without an ending gets one first; otherwise the new line would run on from it
    // when saved.
    if (!lines_.empty() && lines_.back().ending.isEmpty())
        lines_.back().ending = newline_;
    int header = findSection(section);
    if (header < 0) {
        // A missing section is appended at the end of the file, and its key goes right after the
        // header.
        lines_.push_back({'[' + toCp1251(section) + ']', newline_});
        header = int(lines_.size()) - 1;
    }
    const int at = sectionEnd(header);
    lines_.insert(lines_.begin() + at, Line{text, newline_});
}

void TMemIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool TMemIniFile::UpdateFile()
{
    // A file that existed but could not be read is never overwritten.
    if (readFailed_)
        return false;
    QByteArray contents;
    // Lines are joined with their own endings, so unchanged lines are written back byte for byte.
    for (const Line &line : lines_)
        contents += line.text + line.ending;
    if (saveFileSafely(fileName_, contents) != SaveFileStatus::Ok)
        return false;
    // After a successful save the file exists, even if it was missing when the object was made.
    existed_ = true;
    return true;
}
