#pragma once
// What the update checks read from the update server's info texts, and the names under which
// their downloads are kept. Nothing here touches the network or a window.
#include "update/VersionCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

// The lines of an info text: separated by CR LF, LF or CR; a break at the very end adds no line.
QStringList SplitInfoLines(const QString &text);

// The parts of a version text: parts end at '.' and at characters 1 to 32 (which are skipped),
// and a part in double quotes is taken whole ("1.0.20" -> "1", "0", "20").
QStringList SplitVersionParts(const QString &version);

// Whether the server's version is newer than the program's own. With the same number of parts
// the first part that differs decides (a server part that is not a number counts as -1, an own
// part that is not a number as 0); with different numbers of parts the server's is newer
// exactly when it has more.
bool IsNewerVersion(const QString &ownVersion, const QString &serverVersion);

// Why a download's local name is refused.
enum class NameRefusal {
    None,
    Empty,             // the address ends in "/" or names nothing
    Hidden,            // starts with "." (also "." and "..")
    Separator,         // holds "/" or "\" once decoded
    Control,           // holds a control character
    Unsupported,       // a character or a length the file system cannot take
    UpdaterSettings,   // the updater's settings file
};
struct LocalName {
    QString name;   // empty when refused
    NameRefusal refusal = NameRefusal::None;
    QString segment;   // the decoded last segment, also when refused
};
// The name under which a download from this address is kept: the last segment of its path
// after percent-decoding. Spaces and letters of any alphabet are fine; refused are only names
// that could leave the download folder, hide, confuse the file system or replace the updater's
// settings.
LocalName SafeLocalName(const QString &address);
// The status text that ends a check over a refused name.
QString RefusedNameText(const LocalName &refused);

// The software info text: line 1 the newest version, line 2 the installer's address, from line 3
// on release-notes lines ("ru" or "en", one separator character, the notes address).
struct SoftwareInfo {
    QString version;
    QString installerAddress;   // empty when the text has no second line
    QString notesAddress;       // of the first notes line for the language; empty when none
};
SoftwareInfo ParseSoftwareInfo(const QStringList &lines, const QString &language);

// One group of the firmware info list for the interface language: line 1 the language (its
// characters 2 and 3), line 2 the package to test, line 3 the package to install, line 4 the
// release notes. The last two may be missing in a short last group.
struct FirmwareGroup {
    QString testAddress;
    std::optional<QString> installAddress;
    std::optional<QString> notesAddress;
};
// The groups for the language, in the list's order; a group counts only when its line 2 exists.
std::vector<FirmwareGroup> FirmwareGroupsFor(const QStringList &lines, const QString &language);

// The device information a firmware check compares packages with: the first three module
// records (missing ones empty), with the geometry factors the host sets for the known kinds.
TDeviceInfo FirmwareDeviceInfo(std::span<const TProg> modules);

// The user agents of the two checks. The firmware one exists only when a record is of the base
// module's kind (1); the last such record gives its numbers.
QString SoftwareUserAgent(const QString &ownVersion);
std::optional<QString> FirmwareUserAgent(const TDeviceInfo &device);
