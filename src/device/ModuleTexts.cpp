/*
 * Builds the device information dialog's edit texts from module records. A record of kind 1 fills
 * the base module's four edits and a record of kind 2 fills the replaceable module's four. The
 * type name is given only when the modification word matches the expected value; otherwise the
 * edit shows a dash. Two helpers turn modification and version into dot-separated groups of at
 * least two digits.
 */
#include "device/ModuleTexts.h"

#include "localisation/Localize.h"

namespace {
constexpr std::uint16_t BaseModuleKind = 1;
constexpr std::uint16_t ReplaceableModuleKind = 2;
constexpr std::uint16_t BaseModuleWord = 80;
constexpr std::uint16_t ReplaceableModuleWord = 84;

QString twoDigits(unsigned value)
{
    // Pads to two digits but never cuts: 7 gives "07" and 123 gives "123".
    return QString::asprintf("%02u", value);
}
} // namespace

QString ModificationText(const TProg &record)
{
    return QStringList{twoDigits(record.ModificationWord), twoDigits(record.ModificationByte),
                       twoDigits(record.ModificationCode)}
        .join(QLatin1Char('.'));
}

QString VersionText(std::uint32_t version)
{
    QStringList groups;
    for (int shift = 24; shift >= 0; shift -= 8)
        groups << twoDigits((version >> shift) & 0xFF);
    return groups.join(QLatin1Char('.'));
}

ModuleTexts ModuleTextsOf(std::span<const TProg> records, const QString &baseSerial, const QString &replaceableSerial)
{
    const QString unknownType = QStringLiteral("-");
    ModuleTexts texts;
    // Records are taken in order, so a later record of the same kind overwrites the texts of an
    // earlier one.
    for (const TProg &record : records) {
        if (record.Kind == BaseModuleKind) {
            // Message 96 names the base module; the waiting window shows the same message.
            texts.Edit1 = record.ModificationWord == BaseModuleWord ? GetMsg(QStringLiteral("РК-62C"), 96) : unknownType;
            texts.Edit2 = ModificationText(record);
            texts.Edit3 = baseSerial;
            texts.Edit4 = VersionText(record.Version);
        } else if (record.Kind == ReplaceableModuleKind) {
            texts.Edit5 =
                record.ModificationWord == ReplaceableModuleWord ? GetMsg(QStringLiteral("RA-624D"), 35) : unknownType;
            texts.Edit6 = ModificationText(record);
            texts.Edit7 = replaceableSerial;
            texts.Edit8 = VersionText(record.Version);
        }
    }
    return texts;
}
