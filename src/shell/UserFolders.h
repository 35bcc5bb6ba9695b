#pragma once
// The folders the program keeps under the user's documents folder, and "setting.ini" in its
// product folder.
#include <QString>
#include <stdexcept>

struct UserFolders {
    QString fetchwrightFolder;   // <documents>/NORVAK/Fetchwright/ (holds Firmware/)
    QString productFolder;       // <documents>/NORVAK/Halvoscope/
};

// Creates, each when missing and in this order, NORVAK/, NORVAK/Fetchwright/,
// NORVAK/Fetchwright/Firmware/ and NORVAK/Halvoscope/ in the documents folder. A folder that
// cannot be created is not reported here: the settings file below then fails.
UserFolders CreateUserFolders(const QString &documentsFolder);

struct UpdateAddresses {
    QString software;   // "URL_SW"
    QString firmware;   // "URL_FW"
};

// Raised when a file the program must create cannot be written.
class FileCreateError : public std::runtime_error
{
public:
    explicit FileCreateError(const QString &fileName);
};

// Reads "URL_SW" and "URL_FW" of section "UpdateSystem" from "setting.ini" in the product
// folder, the given values serving for missing keys; an existing file is left as it is. A
// missing file is created holding the given values. Throws FileCreateError when it cannot be.
UpdateAddresses ReadOrCreateSettingIni(const QString &productFolder, const UpdateAddresses &defaults);
