#pragma once
// The text of a settings file, made in memory: byte for byte what QSettings' INI writer writes
// for the same values into a new file (the settings files this program and its earlier versions
// wrote read back exactly as before), without QSettings writing a file anywhere. QSettings writes
// by file name only, through a temporary and a lock file of its own beside that name, so its
// writing needs a scratch folder somewhere; the settings file's save needs none but its own
// temporary beside the settings file.
//
// As QSettings writes them: the root keys under "[General]", then one section per first part
// of a key, sections and keys in name order; key names escaped ("%XX", "%UXXXX", "\" for a
// further "/"), texts escaped ("\\", "\"", "\n", "\xXX", quotes around a text with ";", ","
// or "=" or a space at either end, UTF-8), lists as ", "-separated texts, other kinds of
// value in QSettings' "@" forms.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// Keys are taken as QSettings takes them: "/" separates the section, empty parts are dropped,
// and an empty key is passed over.
QByteArray settingsIniText(const QMap<QString, QVariant> &values);
