#pragma once
// What the settings dialog reads, offers and writes, without a window: the language files it
// lists, the device item it selects, the port its device text names and the values it keeps
// under the product key.
#include "device/USBThreads.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One language the dialog offers: the name shown (the file's first line) and the file's name
// without ".loc", which is what LocalInterfaceName holds.
struct LanguageFileEntry {
    QString displayName;
    QString fileName;
};

inline constexpr int MaxLanguageFiles = 10;
inline constexpr int MaxLanguageDisplayNameLength = 99;

// The language files of a folder: "*.loc" in name order, at most ten. Only files the language
// loader can open are offered (the extension exactly ".loc"); a file that cannot be read, or
// is no regular file (a named pipe would hold the dialog), is passed over.
QList<LanguageFileEntry> ListLanguageFiles(const QString &folder);

// The name shown for a language file from its first line (code page 1251): the line break
// dropped, every other control character a blank, at most 99 characters. A file without a
// name line is shown under its file name.
QString LanguageDisplayName(const QByteArray &firstLine, const QString &fileName);

// The item of the language in force (exact file name), or -1 when none of the files is it.
int LanguageItemFor(const QList<LanguageFileEntry> &languages, const QString &languageName);

// The device item selected when the dialog opens: the device the link uses (linkItem, as the
// device list reports it), else the item showing the device text last applied (the same device
// after a replug changed its number), else the first item; -1 with no items.
int PreselectDevice(const QStringList &items, int linkItem, const QString &lastDeviceText);

// The port that the text of the device list names: a listed device, or a serial port's path
// typed there. An empty text or "USB" keeps USB without naming a device.
struct PortChoice {
    QString serialPortName;              // empty: USB
    std::optional<int> usbDeviceNumber;  // the listed device's number
    QString deviceText;                  // the device's text or the typed path
};
PortChoice ChoosePort(const QString &text, const QList<UsbDeviceItem> &devices);

// The product key's values that the dialog shows when it opens.
struct ConfigSettings {
    bool updateSoftware = true;   // missing values count as on
    bool updateFirmware = true;
    QString serialPortName;
    QString deviceText;           // DevStr
    QString languageName;         // the user's LocalInterfaceName, else the local machine's
};
ConfigSettings ReadConfigSettings(const QString &keyPath);

// What Apply writes to the product key.
struct ConfigChoice {
    bool updateSoftware = true;
    bool updateFirmware = true;
    int kukUnit = 0;
    PortChoice port;
    std::optional<QString> languageFileName;   // written only when a language is chosen
};
// Writes the choice; false when the settings file could not be written, and then none of it
// is in force or pending.
bool WriteConfigChoice(const QString &keyPath, const ConfigChoice &choice);
