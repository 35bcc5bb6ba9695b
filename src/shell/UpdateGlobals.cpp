#include "shell/UpdateGlobals.h"

#include "platform/SettingsStore.h"

namespace {
// The update server; "setting.ini" names the real addresses, this only fills a new file. The
// built-in name lies in the reserved domain "invalid", so an unconfigured check ends at once.
constexpr const char *DefaultUpdateServer = "http://update.norvak.invalid";
} // namespace

const QString ProgramVersion = QStringLiteral("1.0.20");
QString UrlSoftwareInfo = DefaultUrlSoftwareInfo();
QString UrlFirmwareInfo = DefaultUrlFirmwareInfo();
QString FetchwrightFolder;
QString ProductFolder;
QString UpdateUserName;
QString UpdatePassword;
bool UpdateSoftwareFlag = true;
bool UpdateFirmwareFlag = true;

QString DefaultUrlSoftwareInfo()
{
    return QString::fromLatin1(DefaultUpdateServer) + QStringLiteral("/rq62/Halvoscope/Halvoscope_Info.txt");
}

QString DefaultUrlFirmwareInfo()
{
    return QString::fromLatin1(DefaultUpdateServer) + QStringLiteral("/rq62/ZI624Z/ZI624Z_Info.txt");
}

void LoadUpdateCredentials(const SettingsStore &settings)
{
    UpdateUserName = settings.readString(QStringLiteral("UpdateUserName"));
    UpdatePassword = settings.readString(QStringLiteral("UpdatePassword"));
}
