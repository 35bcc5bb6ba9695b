#pragma once
// The cable type the live measurement and the cable-length window work with: a record of the
// device's cable table, or the user's own type, whose velocity factor and impedance the user
// types and which the program remembers between runs (LastCableName, UserCDec, UserWR under
// the product key). The rules for reading those values back, for accepting a typed factor and
// for picking the remembered list item live here, shared by both windows.
#include "device/CableDictionary.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SettingsStore;

// The user's own cable type. It is a record of its own, never a slot of the device table, so
// a device that fills all 200 pages leaves it intact.
struct UserCableType {
    double Kuk = 1.0;   // velocity factor c/v, 1.0 to 3.0
    double R = 50.0;    // 50.0 or 75.0
};

// What the product key remembers of the last choice.
struct StoredCableChoice {
    QString lastCableName;   // empty: the user's own type was chosen
    UserCableType user;
};

namespace cablechoice {
inline constexpr double KukLowest = 1.0;
inline constexpr double KukHighest = 3.0;
inline constexpr double VopLowest = 0.333;
inline constexpr double VopHighest = 1.0;

// UserCDec: its leading decimal number (0 when there is none or the value is missing); a value
// below 1.0 or above 3.0 reads as 1.0.
double readUserKuk(const QString &stored);
// UserWR: its leading integer; anything but 50 or 75 reads as 50.
int readUserImpedance(const QString &stored);
// Both, and LastCableName, from the product key.
StoredCableChoice readStoredChoice(const SettingsStore &settings);
// Remembers the chosen cable's name (empty: the user type). A name the settings already hold is
// not written again: every write costs the settings file a flush to disk, and the same cable is
// chosen again at each start of control mode and of the length window.
void rememberCableName(SettingsStore &settings, const QString &name);

// UserCDec as it is written: "%3.5f" of the factor.
QString userKukText(double kuk);
// UserWR as control mode writes it ("%i") and as the cable-length window writes it ("%3.0f",
// a blank before the two digits); both read back alike.
QString userImpedanceText(int impedance);
QString userImpedanceTextPadded(double impedance);

// A factor typed in the display mode (0 "PVF": c/v from 1.0 to 3.0; 1 "VOP": v/c from 0.333 to
// 1.0, both ends included): the factor c/v to store, or none when the text is refused. A "VOP"
// value is inverted, and the factor it gives is held to 3.0, so that "0.333" stores 3.0 and
// survives the next reading.
std::optional<double> acceptTypedKuk(const QString &text, int kukUnit);
// A stored factor as the display mode shows it, with the given decimals ("%4.*f").
QString shownKukText(double kuk, int kukUnit, int decimals);

// One cable-list text: "%s (%2.0f %s)" of the name, the impedance and message 3 "Ом".
QString cableItemText(const QString &name, double impedance);

// The list item to select for a remembered name. `names` are the device records' names in list
// order; the user's own type is the item after them. An empty name selects the user type; else
// the last item whose name equals it, case-sensitively; without a match, `noMatch`.
int itemForRememberedName(const QStringList &names, const QString &lastCableName, int noMatch);

// The device records a cable list offers, in table order: those with a name, a factor and an
// impedance (a record deleted and not yet written has none of its name).
std::vector<TCableRecord> offeredDeviceCables(const CableDictionary &dictionary);
// The offered record that is the chosen cable: the same name, factor and impedance. The device
// table is packed after a write, so a slot number says nothing about which cable it holds.
std::optional<std::size_t> findChosenCable(const std::vector<TCableRecord> &offered, const TCableRecord &chosen);
} // namespace cablechoice
