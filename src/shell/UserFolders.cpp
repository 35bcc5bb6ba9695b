/*
 * Builds the program's folder tree under the documents folder and then reads, or first writes, the
 * settings file that holds the two update addresses. CreateUserFolders makes each folder parent
 * before child and returns the updater folder and the product folder. ReadOrCreateSettingIni takes
 * that product folder and has three outcomes: an unreadable file gives the defaults plus a
 * message, an existing file is only read, and a missing file is written with the defaults or
 * FileCreateError is thrown.
 */
#include "shell/UserFolders.h"

#include "platform/MemIniFile.h"

#include <QDir>

namespace {
const QString UpdateSection = QStringLiteral("UpdateSystem");
const QString SoftwareKey = QStringLiteral("URL_SW");
const QString FirmwareKey = QStringLiteral("URL_FW");

// The mkdir result is ignored, so an existing folder is fine; the path is returned either way, and
// a failure only shows later when the settings file cannot be written.
QString makeFolder(const QString &parent, const QString &name)
{
    const QString path = QDir(parent).filePath(name);
    QDir().mkdir(path);
    return path;
}
} // namespace

UserFolders CreateUserFolders(const QString &documentsFolder)
{
    const QString norvak = makeFolder(documentsFolder, QStringLiteral("NORVAK"));
    const QString fetchwright = makeFolder(norvak, QStringLiteral("Fetchwright"));
    makeFolder(fetchwright, QStringLiteral("Firmware"));
    const QString product = makeFolder(norvak, QStringLiteral("Halvoscope"));
    // The trailing '/' lets callers append a file name directly.
    return {fetchwright + QLatin1Char('/'), product + QLatin1Char('/')};
}

FileCreateError::FileCreateError(const QString &fileName)
    : std::runtime_error(QStringLiteral("Cannot create file \"%1\".").arg(QDir::toNativeSeparators(fileName)).toStdString())
{
}

SettingIniContents ReadOrCreateSettingIni(const QString &productFolder, const UpdateAddresses &defaults)
{
    const QString fileName = QDir(productFolder).filePath(QStringLiteral("setting.ini"));
    TMemIniFile ini(fileName);
    if (ini.ReadFailed()) {
        // The user's addresses may be in it: it stays as it is, and the user learns why they
        // do not serve.
        const QString reason = ini.ReadError() != 0 ? qt_error_string(ini.ReadError())
                                                    : QStringLiteral("это не обычный файл");
        // The message has three lines: the file with native separators, the system text for the
        // error code (a fixed text when the code is zero), and the note that the default addresses
        // serve until the next start.
        return {defaults, QStringLiteral("%1\n%2\n%3")
                              .arg(QDir::toNativeSeparators(fileName),
                                   reason,
                                   QStringLiteral("До следующего запуска действуют адреса обновлений по умолчанию."))};
    }
    if (ini.FileExisted()) {
        // Read only: the file keeps every line, and keys it lacks are not added.
        return {{ini.ReadString(UpdateSection, SoftwareKey, defaults.software),
                 ini.ReadString(UpdateSection, FirmwareKey, defaults.firmware)},
                QString()};
    }
    // Only a file that did not exist gets here; both keys are written and then saved in one step,
    // and a failed save throws instead of returning the defaults.
    ini.WriteString(UpdateSection, SoftwareKey, defaults.software);
    ini.WriteString(UpdateSection, FirmwareKey, defaults.firmware);
    if (!ini.UpdateFile())
        throw FileCreateError(fileName);
    return {defaults, QString()};
}
