#pragma once
// The settings dialog's list of connected devices.
class QComboBox;

// Fills the combo box's items (the caller empties it first) with the listed devices, each item's
// data holding its device number; returns the index of the device in use, or -1.
int LinkFillDeviceList(QComboBox *comboBox);
