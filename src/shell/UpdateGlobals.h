#pragma once
// What both update checks share: the program's own version, the addresses of the two info
// files, the download folders and whether each check runs. The main window sets the folders
// and the addresses at start-up; the update checks read them.
#include <QString>

extern const QString ProgramVersion;
extern QString UrlSoftwareInfo;
extern QString UrlFirmwareInfo;
extern QString FetchwrightFolder;   // ".../NORVAK/Fetchwright/", with the trailing separator
extern QString ProductFolder;       // ".../NORVAK/Halvoscope/", with the trailing separator
extern bool UpdateSoftwareFlag;
extern bool UpdateFirmwareFlag;

// The built-in addresses a new "setting.ini" receives.
QString DefaultUrlSoftwareInfo();
QString DefaultUrlFirmwareInfo();
