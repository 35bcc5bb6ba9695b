#pragma once
// What the device information dialog shows of the module records, as plain data.
#include "device/LinkRQ624Commands.h"

#include <QString>
#include <optional>
#include <span>

// The texts of the dialog's edits; an edit without a text keeps what it shows.
struct ModuleTexts {
    // The base module: type, modification, serial number, program (OS) version.
    std::optional<QString> Edit1, Edit2, Edit3, Edit4;
    // The replaceable module: type, modification, serial number, and its program version,
    // which the dialog shows as the application's version in the base module's group.
    std::optional<QString> Edit5, Edit6, Edit7, Edit8;
    bool operator==(const ModuleTexts &) const = default;
};

// Modification word, byte and code, each as at least two digits, joined by ".".
QString ModificationText(const TProg &record);
// The four bytes of a program version, most significant first, each as at least two digits.
QString VersionText(std::uint32_t version);

// The texts for the records in order (later records of one kind win); records of other kinds
// change nothing.
ModuleTexts ModuleTextsOf(std::span<const TProg> records, const QString &baseSerial, const QString &replaceableSerial);
