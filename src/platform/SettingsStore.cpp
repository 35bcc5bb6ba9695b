#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
} // namespace

SettingsStore::SettingsStore(const QString &keyPath, Root root)
    : root_(root), settings_(std::make_unique<QSettings>(filePathFor(keyPath, root), QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::filePathFor(const QString &keyPath, Root root)
{
    if (root == Root::LocalMachine)
        return machineKeyFile(relativeKeyFile(keyPath));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(relativeKeyFile(keyPath));
}

bool SettingsStore::valueExists(const QString &name) const { return settings_->contains(name); }

QString SettingsStore::readString(const QString &name, const QString &defaultValue) const
{
    const QVariant value = settings_->value(name);
    return value.isValid() ? value.toString() : defaultValue;
}

int SettingsStore::readInteger(const QString &name, int defaultValue) const
{
    const QVariant value = settings_->value(name);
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

void SettingsStore::writeString(const QString &name, const QString &value)
{
    if (root_ == Root::CurrentUser)
        settings_->setValue(name, value);
}

void SettingsStore::writeInteger(const QString &name, int value)
{
    if (root_ == Root::CurrentUser)
        settings_->setValue(name, QString::number(value));
}

void SettingsStore::writeBool(const QString &name, bool value) { writeInteger(name, value ? 1 : 0); }

bool SettingsStore::flush()
{
    settings_->sync();
    return settings_->status() == QSettings::NoError;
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
