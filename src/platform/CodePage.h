#pragma once
// Texts cross the program's boundary in the single-byte code pages of the device's world:
// Windows-1251 for language files, names, CSV and device texts, and the OEM page 866 for
// cable dictionary files. Inside the program every text is a QString.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString fromCp1251(QByteArrayView bytes);
QByteArray toCp1251(const QString &text);
QString fromOem(QByteArrayView bytes);
QByteArray toOem(const QString &text);

// A fixed-size text field of a binary record: the bytes up to the first NUL or the field's
// end, whichever comes first, so a name without a terminator never reads past its field.
QString fromCp1251Field(const char *field, qsizetype capacity);
