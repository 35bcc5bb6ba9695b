/*
 * Turns the settings dialog's inputs and the product key's values into plain data, without
 * touching any window. ListLanguageFiles builds the offered languages and names each one by
 * passing its first line to LanguageDisplayName. LanguageItemFor and PreselectDevice pick the
 * items the dialog selects when it opens, and ChoosePort maps the device list's text to a port.
 * ReadConfigSettings reads what the dialog shows on opening, and WriteConfigChoice hands
 * everything Apply chose to a single writeTogether call.
 */
#include "shell/ConfigSettings.h"

#include "device/LinkRQ624.h"
#include "platform/CodePage.h"
#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>

namespace {
const QString LanguageSuffix = QStringLiteral(".loc");
} // namespace

QString LanguageDisplayName(const QByteArray &firstLine, const QString &fileName)
{
    // The line is cut to 99 bytes before its line break is chopped, so a long line keeps its first
    // 99 bytes. A trailing CR or LF inside them is still dropped. For example, "English\r\n"
    // becomes "English", while a line of just "\t\n" becomes one blank, trims to empty, and shows
    // the file name instead.
    QByteArray line = firstLine.left(MaxLanguageDisplayNameLength);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    QString name = fromCp1251(line);
    for (QChar &c : name)
        if (c.unicode() < u' ')
            c = u' ';
    return name.trimmed().isEmpty() ? fileName : name;
}

QList<LanguageFileEntry> ListLanguageFiles(const QString &folder)
{
    QList<LanguageFileEntry> languages;
    // Hidden files count too; the name filter alone would also match ".LOC", which the loader
    // (it appends ".loc") could never open.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*") + LanguageSuffix},
                                                     QDir::Files | QDir::Hidden | QDir::System,
                                                     QDir::Name);
    for (const QString &name : names) {
        // The count checks entries already added, so a skipped file does not use one of the ten
        // slots. Files past the tenth listed entry are never opened.
        if (languages.size() >= MaxLanguageFiles)
            break;
        if (!name.endsWith(LanguageSuffix, Qt::CaseSensitive))
            continue;
        QFile file;
        // A file that openRegularFile refuses is passed over, and the next name in order can still
        // fill the slot.
        if (!openRegularFile(file, QDir(folder).filePath(name)))
            continue;
        const QString fileName = name.chopped(LanguageSuffix.size());
        // Reading a little more than 99 bytes leaves room for a CR LF pair after a full-length
        // name; LanguageDisplayName then cuts the line to 99 bytes.
        languages.append({LanguageDisplayName(file.readLine(MaxLanguageDisplayNameLength + 2), fileName), fileName});
    }
    return languages;
}

// The comparison is exact and case-sensitive, and the first of any duplicate file names wins; an
// empty list gives -1.
int LanguageItemFor(const QList<LanguageFileEntry> &languages, const QString &languageName)
{
    for (qsizetype i = 0; i < languages.size(); ++i)
        if (languages[i].fileName == languageName)
            return int(i);
    return -1;
}

// Worked example with items {"A", "B"}: linkItem 1 gives 1. linkItem 5 with last text "B" gives 1.
// linkItem 5 with last text "C", or with an empty text, gives 0.
int PreselectDevice(const QStringList &items, int linkItem, const QString &lastDeviceText)
{
    if (items.isEmpty())
        return -1;
    if (linkItem >= 0 && linkItem < items.size())
        return linkItem;
    const qsizetype byText = lastDeviceText.isEmpty() ? -1 : items.indexOf(lastDeviceText);
    return byText >= 0 ? int(byText) : 0;
}

PortChoice ChoosePort(const QString &text, const QList<UsbDeviceItem> &devices)
{
    // Listed devices are matched on the untrimmed text first, so a listed device wins over a typed
    // path with the same text.
    for (const UsbDeviceItem &device : devices)
        if (device.text == text)
            return {QString(), device.deviceNumber, device.text};
    const QString typed = text.trimmed();
    // A blank text, or one that LinkPortNameIsUsb accepts, gives an empty PortChoice: no serial
    // name, no device number and no device text.
    if (typed.isEmpty() || LinkPortNameIsUsb(typed))
        return {};
    return {typed, std::nullopt, typed};
}

ConfigSettings ReadConfigSettings(const QString &keyPath)
{
    const SettingsStore settings(keyPath);
    ConfigSettings read;
    read.updateSoftware = settings.readBool(QStringLiteral("UpdateSoftware"), true);
    read.updateFirmware = settings.readBool(QStringLiteral("UpdateFirmware"), true);
    read.serialPortName = settings.readString(QStringLiteral("SerialPortName"));
    read.deviceText = settings.readString(QStringLiteral("DevStr"));
    // Only the language falls back from the user's value to the machine's; every other value comes
    // from keyPath with the defaults shown.
    read.languageName = SettingsStore::readUserThenMachine(keyPath, QStringLiteral("LocalInterfaceName"));
    return read;
}

bool WriteConfigChoice(const QString &keyPath, const ConfigChoice &choice)
{
    // Booleans are stored as "1" or "0". SerialPortName and DevStr are always put in the map,
    // empty for USB, while NumUSB and LocalInterfaceName are put in only when they have a value.
    QMap<QString, QString> values;
    values.insert(QStringLiteral("UpdateSoftware"), QString::number(choice.updateSoftware ? 1 : 0));
    values.insert(QStringLiteral("UpdateFirmware"), QString::number(choice.updateFirmware ? 1 : 0));
    values.insert(QStringLiteral("KukUnit"), QString::number(choice.kukUnit));
    values.insert(QStringLiteral("SerialPortName"), choice.port.serialPortName);
    if (choice.port.usbDeviceNumber)
        values.insert(QStringLiteral("NumUSB"), QString::number(*choice.port.usbDeviceNumber));
    values.insert(QStringLiteral("DevStr"), choice.port.deviceText);
    if (choice.languageFileName)
        values.insert(QStringLiteral("LocalInterfaceName"), *choice.languageFileName);
    // Choices that could not be written are not in force: the dialog keeps them to try again,
    // and once it is cancelled nothing of them is read or written.
    return SettingsStore(keyPath).writeTogether(values);
}
