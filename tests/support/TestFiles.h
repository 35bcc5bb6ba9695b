#pragma once
// Small helpers the tests share: files written in the program's code pages, temporary folders.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace testfiles {
// Writes bytes to a file (folders created); fails the test when it cannot.
void writeBytes(const QString &path, const QByteArray &bytes);
// Writes lines in code page 1251 with CRLF endings, as language files are written.
void writeCp1251Lines(const QString &path, const QStringList &lines);
QByteArray readBytes(const QString &path);
// Every entry of a folder, hidden ones too, by name.
QStringList entriesOf(const QString &folder);
// A named pipe (folders created), standing where a reader expects a file; fails the test when
// it cannot be made.
void makePipe(const QString &path);
bool isPipe(const QString &path);
// A socket file whose server has gone (folders created), as a program that ended leaves it;
// fails the test when it cannot be made.
void makeSocket(const QString &path);
// The folder for pictures and reports a test leaves for people to look at.
QString artifactsFolder();
// Runs `body` in a child process and returns what it returned; -1 when the child did not end
// normally, or did not end within the wait (it is then killed), so a body that hangs fails the
// test instead of holding it. A negative wait waits for ever.
int runInChild(const std::function<int()> &body, int waitMilliseconds = -1);
// While it lives, writing a regular file past `limit` bytes fails with EFBIG in this process, as
// on a full disk (the size limit is set and its signal ignored, so no root is needed). Other
// threads of the process are limited too: keep its life to the writing under test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return set_; }

private:
    quint64 savedLimit_ = 0;   // may be "no limit", which is no number of bytes
    void (*savedHandler_)(int) = nullptr;
    bool saved_ = false;
    bool set_ = false;
};
// Runs `body` in a child process in which writing a regular file past `limit` bytes fails with
// EFBIG (the size limit is set and its signal ignored, so no root is needed), as on a full disk.
// Returns what `body` returned, or -1 when the child did not end normally.
int runWithFileSizeLimit(qint64 limit, const std::function<int()> &body);
// What runWhereOnlyFoldersAreWritable returns when the system gives the child no mounts of
// its own (no mount namespace, nor a user namespace that brings one), and when the child could
// not make a place read-only or full (it says which on its error output).
inline constexpr int NoMountsOfItsOwn = 124;
inline constexpr int PlacesNotPrepared = 126;
// Runs `body` in a child process with mounts of its own, in which every place on the machine is
// read-only (for root too) but the `writable` folders, and `fullFolder`, when named, is a small
// filesystem that is full: a file made there can take no byte. Nothing outside the child sees
// these mounts. Returns what `body` returned, one of the two above, or -1 when the child did not
// end normally.
int runWhereOnlyFoldersAreWritable(const QStringList &writable, const QString &fullFolder, const std::function<int()> &body);
} // namespace testfiles
