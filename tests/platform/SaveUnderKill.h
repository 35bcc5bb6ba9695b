#pragma once
// The two versions of the two files that the save-under-kill test's child saves in turn: a
// reflectogram and a cable dictionary, each version of a different length, so that a file cut
// short or mixed from both can never pass for either.
#include "device/CableDictionary.h"
#include "documents/RGHeader.h"

#include <QByteArray>
#include <QList>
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

} // namespace savekill
