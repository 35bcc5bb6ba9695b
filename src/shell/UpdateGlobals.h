#pragma once
// What both update checks share: the program's own version, the addresses of the two info
// files, the download folders and whether each check runs. The main window sets the folders
// and the addresses at start-up; the update checks read them.
#include <QString>

class SettingsStore;

extern const QString ProgramVersion;
extern QString UrlSoftwareInfo;
extern QString UrlFirmwareInfo;
extern QString FetchwrightFolder;   // ".../NORVAK/Fetchwright/", with the trailing separator
extern QString ProductFolder;       // ".../NORVAK/Halvoscope/", with the trailing separator
// The update server's user name and password: settings of the current user, never shown and
// never logged.
extern QString UpdateUserName;
extern QString UpdatePassword;
extern bool UpdateSoftwareFlag;
extern bool UpdateFirmwareFlag;

// The built-in addresses a new "setting.ini" receives.
QString DefaultUrlSoftwareInfo();
QString DefaultUrlFirmwareInfo();

// Reads the server's user name and password ("UpdateUserName", "UpdatePassword") from the
// product key of the current user.
void LoadUpdateCredentials(const SettingsStore &settings);
