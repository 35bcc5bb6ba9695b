/*
 * Implements the cable-choice rules declared alongside. Stored text is read back through
 * leadingNumber and leadingInteger and pulled into range, and values are written out through
 * formatC, so anything written reads back the same. A factor the user types is checked in the
 * display mode it was typed in and stored as c/v. The list helpers filter the device table and
 * find the chosen cable by its values, not by its slot.
 */
#include "device/CableChoice.h"

#include "localisation/Localize.h"
#include "platform/Numbers.h"
#include "platform/SettingsStore.h"

#include <algorithm>

namespace cablechoice {

double readUserKuk(const QString &stored)
{
    const double kuk = leadingNumber(stored);
    // The value is read first and range-checked afterwards: "2.5abc" gives 2.5, while "0", "0.9"
    // and "3.2" each give 1.0.
    return kuk < KukLowest || kuk > KukHighest ? 1.0 : kuk;
}

int readUserImpedance(const QString &stored)
{
    const int impedance = leadingInteger(stored);
    return impedance == 50 || impedance == 75 ? impedance : 50;
}

StoredCableChoice readStoredChoice(const SettingsStore &settings)
{
    StoredCableChoice choice;
    choice.lastCableName = settings.readString(QStringLiteral("LastCableName"));
    choice.user.Kuk = readUserKuk(settings.readString(QStringLiteral("UserCDec")));
    choice.user.R = readUserImpedance(settings.readString(QStringLiteral("UserWR")));
    return choice;
}

void rememberCableName(SettingsStore &settings, const QString &name)
{
    const QString key = QStringLiteral("LastCableName");
    if (settings.readString(key, QStringLiteral("\n")) != name)
        settings.writeString(key, name);
}

QString userKukText(double kuk) { return formatC("%3.5f", kuk); }

QString userImpedanceText(int impedance) { return formatC("%i", impedance); }

QString userImpedanceTextPadded(double impedance) { return formatC("%3.0f", impedance); }

std::optional<double> acceptTypedKuk(const QString &text, int kukUnit)
{
    const double value = leadingNumber(text);
    const bool vop = kukUnit == 1;
    const double lowest = vop ? VopLowest : KukLowest;
    const double highest = vop ? VopHighest : KukHighest;
    // The negated test refuses NaN as well as values outside the range. In VOP mode "0.5" stores
    // 2.0, and "0.333" gives 3.003, which is held to 3.0.
    if (!(value >= lowest && value <= highest))
        return std::nullopt;
    return vop ? std::min(1.0 / value, KukHighest) : value;
}

QString shownKukText(double kuk, int kukUnit, int decimals)
{
    // A factor of 0 is shown as it is in VOP mode rather than inverted, so no division by zero can
    // happen.
    const double shown = kukUnit == 1 && kuk != 0.0 ? 1.0 / kuk : kuk;
    return QString::asprintf("%4.*f", decimals, shown);
}

QString cableItemText(const QString &name, double impedance)
{
    return QStringLiteral("%1 (%2 %3)").arg(name, formatC("%2.0f", impedance), GetMsg(QStringLiteral("Ом"), 3));
}

int itemForRememberedName(const QStringList &names, const QString &lastCableName, int noMatch)
{
    // An empty name selects the item after the device names, which is the user's own type.
    if (lastCableName.isEmpty())
        return int(names.size());
    // lastIndexOf makes the later of two equal names win.
    const int last = int(names.lastIndexOf(lastCableName));
    return last >= 0 ? last : noMatch;
}

std::vector<TCableRecord> offeredDeviceCables(const CableDictionary &dictionary)
{
    std::vector<TCableRecord> offered;
    for (int i = 0; i < dictionary.DeviceCount; ++i) {
        const TCableRecord &record = dictionary.DeviceTable[std::size_t(i)];
        // Each copy gets its change mark and page set to zero, so an offered record carries only
        // its name, factor and impedance.
        if (record.R > 0.0 && !record.Name.isEmpty() && record.Kuk > 0.0)
            offered.push_back(TCableRecord{record.Name, record.Kuk, record.R, 0, 0});
    }
    return offered;
}

std::optional<std::size_t> findChosenCable(const std::vector<TCableRecord> &offered, const TCableRecord &chosen)
{
    const auto same = std::find_if(offered.begin(), offered.end(), [&chosen](const TCableRecord &record) {
        // The doubles are compared exactly, and the first offered record that matches is returned.
        return record.Name == chosen.Name && record.Kuk == chosen.Kuk && record.R == chosen.R;
    });
    if (same == offered.end())
        return std::nullopt;
    return std::size_t(same - offered.begin());
}

} // namespace cablechoice
