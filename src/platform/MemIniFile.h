#pragma once
// An INI file held in memory and written back in one step. Every line the program does not
// change (comments, blank lines, unknown sections and keys, backslashes) is written back byte
// for byte, in its order; section and key names match without regard to case. Texts are in
// code page 1251, as the updater expects.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TMemIniFile
{
public:
    // Reads the file when it exists; a missing file (or a link to a missing file) is an empty
    // one. A file that exists but cannot be read (no permission, links that loop) or that is
    // no regular file (a named pipe, a device, which is not opened) reads as empty, counts as
    // existing, and is never replaced.
    explicit TMemIniFile(const QString &fileName);

    const QString &FileName() const { return fileName_; }
    bool FileExisted() const { return existed_; }
    // True when the file exists but could not be read; ReadError is then the system's error
    // number of the failed open, or 0 when the name holds no regular file.
    bool ReadFailed() const { return readFailed_; }
    int ReadError() const { return readError_; }

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    QStringList ReadSection(const QString &section) const;

    // A missing section is added at the end; a missing key at the end of its section.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);

    // Writes the whole file in one step; an existing file stays whole when this fails. An
    // existing file that could not be read is not written (false).
    bool UpdateFile();

private:
    struct Line {
        QByteArray text;       // without the line ending
        QByteArray ending;     // "\r\n", "\n" or empty for a last line without one
    };
    int findSection(const QString &section) const;            // index of the "[...]" line or -1
    int sectionEnd(int sectionLine) const;                     // index past the section's last line
    int findKey(const QString &section, const QString &key) const;
    static QString keyOf(const QByteArray &line);
    static QString sectionOf(const QByteArray &line);

    QString fileName_;
    bool existed_ = false;
    bool readFailed_ = false;
    int readError_ = 0;
    QByteArray newline_ = "\r\n";
    std::vector<Line> lines_;
};
