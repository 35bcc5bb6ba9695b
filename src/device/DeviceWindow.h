#pragma once
// TDeviceForm: the device information dialog. It shows what the reflectometer reports about
// its base module and its replaceable module (type, modification, serial number, program
// versions). Created at start-up; keeps its texts between showings.
#include "device/LinkRQ624Commands.h"

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class DeviceForm;
}

class TDeviceForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDeviceForm(QWidget *owner = nullptr);
    ~TDeviceForm() override;

    // Fills the edits from the module records; a kind that is not among them keeps its texts.
    void Fill(std::vector<TProg> records, const QString &baseSerial, const QString &replaceableSerial);
    void Button1Click() { close(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void centreOnOwner();
    std::unique_ptr<Ui::DeviceForm> ui;
};

// The dialog created at start-up, while it exists.
extern TDeviceForm *DeviceForm;

// The device information command: reads the module records and shows them in the dialog,
// modally. When the reading fails the dialog stays closed: the link's status text says that
// the device information could not be read. Returns whether the dialog was shown.
bool ShowDeviceInformation(TDeviceForm &form);
