#pragma once
// The two versions of the three files that the save-under-kill test's child saves in turn: a
// reflectogram, a cable dictionary and the settings file, each version of a different length,
// so that a file cut short or mixed from both can never pass for either.
#include "device/CableDictionary.h"
#include "documents/RGHeader.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace savekill {

struct TdrVersion {
    TRGHeader header;
    QByteArray samples;
};

inline TdrVersion tdrVersion(int version)
{
    TdrVersion v;
    v.header.setNameText(version == 0 ? QStringLiteral("old trace") : QStringLiteral("new"));
    v.header.Flags = TRGHeader::NewFormFlag;
    v.samples = QByteArray(version == 0 ? 65535 : 40000, char(version == 0 ? 'a' : 'b'));
    return v;
}

inline QList<TCableRecord> dictionaryVersion(int version)
{
    QList<TCableRecord> records;
    const int count = version == 0 ? 200 : 120;
    for (int i = 0; i < count; ++i) {
        TCableRecord record;
        record.Name = QStringLiteral("%1-%2").arg(version == 0 ? QStringLiteral("OLD") : QStringLiteral("new")).arg(i);
        record.R = version == 0 ? 50.0 : 75.0;
        record.Kuk = 1.5;
        records.append(record);
    }
    return records;
}

// The settings key the child saves (in the test's throw-away home), as the settings dialog
// saves its values: all together.
inline QString settingsKey() { return QStringLiteral("Software\\Norvak\\SaveUnderKill\\Halvoscope"); }

// The same keys in both versions, a password among them: no copy of it may stay anywhere.
inline QMap<QString, QString> settingsVersion(int version)
{
    QMap<QString, QString> values;
    values.insert(QStringLiteral("LastDir"), version == 0 ? QStringLiteral("/home/u/old folder, with a comma") : QStringLiteral("/new"));
    values.insert(QStringLiteral("UpdatePassword"), version == 0 ? QStringLiteral("old \"secret\"") : QStringLiteral("new"));
    values.insert(QStringLiteral("LocalInterfaceName"), version == 0 ? QString::fromUtf8("Русский") : QStringLiteral("English"));
    for (int i = 0; i < 40; ++i)
        values.insert(QStringLiteral("Value%1").arg(i), version == 0 ? QStringLiteral("old value %1").arg(i) : QString::number(i));
    return values;
}

} // namespace savekill
