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

// The addresses "setting.ini" gave, and why it could not be read.
struct SettingIniContents : UpdateAddresses {
    // Empty when the file was read or made; else the message that tells the user which file
    // could not be read and why, and that the given addresses serve meanwhile.
    QString readFailure;
};

// Reads "URL_SW" and "URL_FW" of section "UpdateSystem" from "setting.ini" in the product
// folder, the given values serving for missing keys; an existing file is left as it is. A
// missing file is created holding the given values. Throws FileCreateError when it cannot be.
// A file that exists but cannot be read (no permission, no regular file) is never replaced:
// the given values serve, and readFailure says so.
SettingIniContents ReadOrCreateSettingIni(const QString &productFolder, const UpdateAddresses &defaults);
