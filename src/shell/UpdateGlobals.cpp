#include "shell/UpdateGlobals.h"

namespace {
// The update server; "setting.ini" names the real addresses, this only fills a new file.
constexpr const char *DefaultUpdateServer = "http://update.norvak.example";
} // namespace

const QString ProgramVersion = QStringLiteral("1.0.20");
QString UrlSoftwareInfo = DefaultUrlSoftwareInfo();
QString UrlFirmwareInfo = DefaultUrlFirmwareInfo();
QString FetchwrightFolder;
QString ProductFolder;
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
