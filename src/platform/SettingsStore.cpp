#include "platform/SettingsStore.h"

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/SafeSave.h"
#include "platform/SettingsIniText.h"
#include "platform/WriterLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace {
QString relativeKeyFile(const QString &keyPath)
{
    QString path = keyPath;
    path.replace(u'\\', u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QStringList kept = parts;
    if (!kept.isEmpty() && kept.first().compare(u"Software", Qt::CaseInsensitive) == 0)
        kept.removeFirst();
    if (kept.isEmpty())
        kept << QStringLiteral("Default");
    return kept.join(u'/') + QStringLiteral(".conf");
}

// The system config folders in their order of precedence, "/etc/xdg" last. Desktops put
// session folders of their own first (such as "/etc/xdg/xdg-ubuntu"), where no key of ours lies.
QStringList machineConfigFolders()
{
    QStringList folders = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    if (!folders.contains(QStringLiteral("/etc/xdg")))
        folders << QStringLiteral("/etc/xdg");
    return folders;
}

// The machine's key is the first folder's file that exists; with none, the first folder names it.
QString machineKeyFile(const QString &relativeFile)
{
    const QStringList folders = machineConfigFolders();
    for (const QString &folder : folders) {
        const QString file = QDir(folder).filePath(relativeFile);
        if (QFileInfo::exists(file))
            return file;
    }
    return QDir(folders.first()).filePath(relativeFile);
}

// QSettings opens its file by name and waits on a named pipe for ever, before the window
// appears: a settings file that is no regular file is neither read nor replaced, and its
// values read as their defaults.
std::unique_ptr<QSettings> readableSettings(const QString &path)
{
    if (!holdsNonRegularFile(path))
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    qCWarning(lcPlatform) << "settings file is no regular file, defaults used:" << QDir::toNativeSeparators(path);
    return nullptr;
}

// How long a flush waits for another writer of the same file. The window waits with it: a
// writer holds the lock only while it replaces the file, and a lock held longer (by a writer
// on another host, or one that hangs) costs no more than this.
constexpr int WriterWaitMilliseconds = 1000;

// True when the file holds exactly these keys with these values, and ends as QSettings ends
// every line it writes: a file cut after its last value but before its line end fails too.
bool holdsExactly(const QString &file, const QMap<QString, QVariant> &expected)
{
    QFile bytes(file);
    if (!bytes.open(QIODevice::ReadOnly) || (bytes.size() == 0) != expected.isEmpty())
        return false;
    char last = '\n';
    if (bytes.size() > 0 && !(bytes.seek(bytes.size() - 1) && bytes.getChar(&last)))
        return false;
    if (last != '\n')
        return false;
    const QSettings written(file, QSettings::IniFormat);
    if (written.status() != QSettings::NoError || written.allKeys().size() != expected.size())
        return false;
    for (auto value = expected.constBegin(); value != expected.constEnd(); ++value) {
        if (written.value(value.key()) != value.value())
            return false;
    }
    return true;
}

// QSettings reads a file again only when its size or its time (in milliseconds) changed: a
// new version of the same size written within the same millisecond gets a time of its own.
void keepApartInTime(const QString &replacement, const QString &old)
{
    const QFileInfo before(old);
    QFileInfo after(replacement);
    const QDateTime oldTime = before.lastModified();
    if (!before.exists() || before.size() != after.size() || after.lastModified() != oldTime)
        return;
    QFile file(replacement);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(oldTime.addMSecs(1), QFileDevice::FileModificationTime);
}

// Values written and not yet flushed, by settings file: every store of the file in this
// process reads them at once, as QSettings' own stores of one file share their changes.
QMutex pendingGuard;
QHash<QString, QMap<QString, QString>> &pendingByFile()
{
    static QHash<QString, QMap<QString, QString>> pending;
    return pending;
}
} // namespace

SettingsStore::SettingsStore(const QString &keyPath, Root root)
    : root_(root), path_(filePathFor(keyPath, root)), settings_(readableSettings(path_))
{
}

SettingsStore::~SettingsStore()
{
    // Only a store that wrote flushes as it ends: a store that only read must not hold the
    // window on a lock another writer holds.
    if (!wrote_)
        return;
    bool pending = false;
    {
        const QMutexLocker locked(&pendingGuard);
        pending = pendingByFile().contains(path_);
    }
    if (pending)
        flush();
}

QString SettingsStore::filePathFor(const QString &keyPath, Root root)
{
    if (root == Root::LocalMachine)
        return machineKeyFile(relativeKeyFile(keyPath));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(relativeKeyFile(keyPath));
}

QVariant SettingsStore::value(const QString &name) const
{
    {
        const QMutexLocker locked(&pendingGuard);
        const auto file = pendingByFile().constFind(path_);
        if (file != pendingByFile().constEnd()) {
            const auto written = file->constFind(name);
            if (written != file->constEnd())
                return *written;
        }
    }
    return settings_ ? settings_->value(name) : QVariant();
}

bool SettingsStore::valueExists(const QString &name) const { return value(name).isValid(); }

QString SettingsStore::readString(const QString &name, const QString &defaultValue) const
{
    const QVariant value = this->value(name);
    return value.isValid() ? value.toString() : defaultValue;
}

int SettingsStore::readInteger(const QString &name, int defaultValue) const
{
    const QVariant value = this->value(name);
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

bool SettingsStore::readBool(const QString &name, bool defaultValue) const
{
    return readInteger(name, defaultValue ? 1 : 0) != 0;
}

void SettingsStore::write(const QString &name, const QString &value)
{
    if (root_ != Root::CurrentUser)
        return;
    wrote_ = true;
    const QMutexLocker locked(&pendingGuard);
    pendingByFile()[path_].insert(name, value);
}

void SettingsStore::writeString(const QString &name, const QString &value) { write(name, value); }

void SettingsStore::writeInteger(const QString &name, int value) { write(name, QString::number(value)); }

void SettingsStore::writeBool(const QString &name, bool value) { writeInteger(name, value ? 1 : 0); }

bool SettingsStore::writeTogether(const QMap<QString, QString> &values)
{
    if (root_ != Root::CurrentUser)
        return false;
    QMap<QString, std::optional<QString>> before;
    {
        const QMutexLocker locked(&pendingGuard);
        QMap<QString, QString> &pending = pendingByFile()[path_];
        for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
            const auto earlier = pending.constFind(value.key());
            before.insert(value.key(), earlier == pending.constEnd() ? std::nullopt : std::optional<QString>(*earlier));
            pending.insert(value.key(), value.value());
        }
    }
    if (flush())
        return true;
    const QMutexLocker locked(&pendingGuard);
    const auto file = pendingByFile().find(path_);
    if (file == pendingByFile().end())
        return false;
    for (auto earlier = before.constBegin(); earlier != before.constEnd(); ++earlier) {
        if (earlier.value())
            file->insert(earlier.key(), *earlier.value());
        else
            file->remove(earlier.key());
    }
    if (file->isEmpty())
        pendingByFile().erase(file);
    return false;
}

bool SettingsStore::flush()
{
    const QMutexLocker locked(&pendingGuard);
    const QMap<QString, QString> pending = pendingByFile().value(path_);
    // The file may have been swapped for a pipe since the store read it.
    if (!settings_ || holdsNonRegularFile(path_))
        return false;
    if (pending.isEmpty())
        return settings_->status() == QSettings::NoError;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Another writer of the file (a second instance) takes the same lock. A lock that cannot
    // be taken leaves the changes pending for the next flush.
    WriterLock writer(path_ + QStringLiteral(".lock"));
    if (!writer.tryLock(WriterWaitMilliseconds)) {
        qCWarning(lcPlatform) << "settings lock not taken, changes kept for the next flush:"
                              << QDir::toNativeSeparators(path_ + QStringLiteral(".lock"));
        return false;
    }
    settings_->sync();   // reads what another writer may have written meanwhile
    if (settings_->status() != QSettings::NoError)
        return false;
    QMap<QString, QVariant> expected;
    for (const QString &key : settings_->allKeys())
        expected.insert(key, settings_->value(key));
    for (auto written = pending.constBegin(); written != pending.constEnd(); ++written)
        expected.insert(written.key(), written.value());

    // The text QSettings would write, made in memory: the save writes nothing but the lock and
    // its own temporary beside the settings file, held from its making until it replaces the
    // file (a kill leaves only those, which the next save removes), and needs no other folder.
    const QByteArray contents = settingsIniText(expected);
    ReplacementFile replacement(path_);
    if (!replacement.isCreated())
        return false;
    const auto write = [&contents](QIODevice &file) { return file.write(contents) == contents.size(); };
    if (replacement.fill(write) != SaveFileStatus::Ok || !holdsExactly(replacement.path(), expected))
        return false;
    keepApartInTime(replacement.path(), path_);
    if (replacement.moveIntoPlace() != SaveFileStatus::Ok)
        return false;
    pendingByFile().remove(path_);
    settings_->sync();   // reads the new file
    return true;
}

QString SettingsStore::readUserThenMachine(const QString &keyPath, const QString &name)
{
    const QString user = SettingsStore(keyPath, Root::CurrentUser).readString(name);
    if (!user.isEmpty())
        return user;
    return SettingsStore(keyPath, Root::LocalMachine).readString(name);
}

void SettingsStore::createKey(const QString &keyPath)
{
    const QString file = filePathFor(keyPath, Root::CurrentUser);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile keyFile(file);
    if (!keyFile.exists())
        keyFile.open(QIODevice::WriteOnly); // an empty INI file is an empty key
}
