#pragma once
// TConfig: the settings dialog "Настройка параметров". The user picks the device (a USB device
// of the list, or a serial port's path typed there), the interface language, whether the
// software and firmware update checks run and the velocity-factor display mode. Apply writes
// them under the product key; the main window then selects the port and reloads the language.
// Picking a device checks it at once and, when firmware checks are ticked, runs the firmware
// update check for it.
#include "shell/ConfigSettings.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;

namespace Ui {
class Config;
}

class TConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TConfig(QWidget *parent = nullptr);
    ~TConfig() override;

    // Shows the dialog modally; true when it closed with Apply.
    bool Execute();
    // The main window's firmware update check, which a picked device that answers its check
    // runs when firmware checks are ticked.
    void SetFirmwareUpdateCheck(std::function<void(int usbDeviceNumber)> check) { firmwareUpdateCheck_ = std::move(check); }

    // The item of the velocity-factor list (0 "PVF", 1 "VOP"), read after the dialog closes.
    int KukItem() const;
    // The device list and the firmware check box, which the firmware update check reads and sets.
    QComboBox *cbPortName() const;
    QCheckBox *FirmwareCheckBoxUpdate() const;
    // The folder whose "loc_interface/" holds the language files (the program's by default).
    void SetProgramFolder(const QString &folder) { programFolder_ = folder; }
    const QList<LanguageFileEntry> &LanguageFiles() const { return languageFiles_; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormKeyDown(QKeyEvent *event);
    void fillDeviceList();
    void selectDevice(const ConfigSettings &settings, int linkItem);
    void fillLanguageList(const QString &languageName);
    QList<UsbDeviceItem> listedDevices() const;
    void cbPortNameDropDown();
    void cbPortNameSelect(int index);
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Config> ui_;
    QList<LanguageFileEntry> languageFiles_;
    std::function<void(int usbDeviceNumber)> firmwareUpdateCheck_;
    QString programFolder_;
};

// The settings dialog, set while it exists.
extern TConfig *Config;
