/*
 * Runs the settings dialog: device port, update checks, interface language and the Kuk unit. Each
 * showing the program starts reads the saved settings and refills the device and language lists.
 * It then selects the saved device or serial port, localises the form and shows the Kuk unit in
 * force. Picking a listed device checks it on the device thread and, when firmware updates are
 * ticked, passes it to the firmware check callback. Apply writes every choice at once through
 * WriteConfigChoice: on failure it reports the settings file and stays open; on success it applies
 * the Kuk unit and closes.
 */
#include "shell/ConfigForm.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "device/USBDeviceCombo.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "localisation/Progcontrol.h"
#include "platform/Folders.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "shell/UpdateGlobals.h"
#include "ui_ConfigForm.h"

#include <QDir>
#include <QKeyEvent>
#include <QShowEvent>

// Set by the constructor and cleared by the destructor only while it still names this dialog.
TConfig *Config = nullptr;

// The program folder is read once here; each showing lists its language files from it.
TConfig::TConfig(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::Config>()), programFolder_(ProgramFolder())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    connect(ui_->Button1, &QPushButton::clicked, this, &TConfig::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TConfig::Button2Click);
    connect(ui_->cbPortName, &DropDownComboBox::droppedDown, this, &TConfig::cbPortNameDropDown);
    connect(ui_->cbPortName, &QComboBox::activated, this, &TConfig::cbPortNameSelect);
    FormCreate();
    Config = this;
}

TConfig::~TConfig()
{
    if (Config == this)
        Config = nullptr;
}

void TConfig::FormCreate()
{
    // Only unit 1 selects the second item; any other unit leaves the designed selection.
    if (GetKukUnit() == 1)
        ui_->Kuk->setCurrentIndex(1);
}

bool TConfig::Execute() { return exec() == QDialog::Accepted; }

int TConfig::KukItem() const { return ui_->Kuk->currentIndex(); }

QComboBox *TConfig::cbPortName() const { return ui_->cbPortName; }

QCheckBox *TConfig::FirmwareCheckBoxUpdate() const { return ui_->FirmwareCheckBoxUpdate; }

void TConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TConfig::FormShow()
{
    const ConfigSettings settings = ReadConfigSettings(QString::fromLatin1(ProductKey));
    ui_->cbPortName->clear();
    // The device list is rebuilt before anything is selected; its return is passed to
    // PreselectDevice as the link's item.
    const int linkItem = LinkFillDeviceList(ui_->cbPortName);
    ui_->SoftwareCheckBoxUpdate->setChecked(settings.updateSoftware);
    ui_->FirmwareCheckBoxUpdate->setChecked(settings.updateFirmware);
    selectDevice(settings, linkItem);
    fillLanguageList(settings.languageName);
    LocalizeForm(this);
    // The mode in force, so that closing without Apply leaves it as it is.
    ui_->Kuk->setCurrentIndex(GetKukUnit() == 1 ? 1 : 0);
}

void TConfig::selectDevice(const ConfigSettings &settings, int linkItem)
{
    QComboBox *list = ui_->cbPortName;
    if (!settings.serialPortName.isEmpty()) {
        // A serial port is in use: its path stands in the list's text.
        list->setCurrentIndex(-1);
        list->setEditText(settings.serialPortName);
        return;
    }
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    // Works on the items' texts; -1 means none matches, and then the edit text is emptied as well.
    const int item = PreselectDevice(items, linkItem, settings.deviceText);
    list->setCurrentIndex(item);
    if (item < 0)
        list->setEditText(QString());
}

void TConfig::fillLanguageList(const QString &languageName)
{
    // Relisted on every showing, so language files added since the last one appear.
    languageFiles_ = ListLanguageFiles(QDir(programFolder_).filePath(QStringLiteral("loc_interface")));
    ui_->ComboBox1->clear();
    for (const LanguageFileEntry &language : languageFiles_)
        ui_->ComboBox1->addItem(language.displayName);
    // No item when the language in force is none of the files: Apply then keeps it.
    ui_->ComboBox1->setCurrentIndex(LanguageItemFor(languageFiles_, languageName));
    // With no language files the list cannot be changed.
    ui_->ComboBox1->setEnabled(!languageFiles_.isEmpty());
}

QList<UsbDeviceItem> TConfig::listedDevices() const
{
    QList<UsbDeviceItem> devices;
    for (int i = 0; i < ui_->cbPortName->count(); ++i)
        devices.append({ui_->cbPortName->itemText(i), ui_->cbPortName->itemData(i).toInt()});
    return devices;
}

void TConfig::cbPortNameDropDown()
{
    // Devices plugged in meanwhile appear; the choices made so far stay.
    QComboBox *list = ui_->cbPortName;
    const QString text = list->currentText();
    list->clear();
    LinkFillDeviceList(list);
    // An exact match keeps the choice; when the device has gone, the old text stays as edit text,
    // so Apply still sees it.
    const int item = list->findText(text, Qt::MatchExactly);
    list->setCurrentIndex(item);
    if (item < 0)
        list->setEditText(text);
}

void TConfig::cbPortNameSelect(int index)
{
    const QVariant deviceNumber = ui_->cbPortName->itemData(index);
    // Only items that carry a device number are checked.
    if (!deviceNumber.isValid())
        return;
    // The check goes to the picked device on the device's thread, between two other commands;
    // nothing else ever reaches the picked device, nor the check the link's own device.
    const int picked = deviceNumber.toInt();
    bool answered = false;
    // answered is captured by reference and read once await returns, which relies on the job
    // having run by then.
    DeviceThread::instance().await([picked, &answered] {
        // The device choice lives only for the lambda, so it covers just this check.
        const LinkDeviceForCommand pickedDevice(picked);
        answered = LinkCheckDevice();
    }, DeviceThread::Place::BetweenJobs);
    if (!answered)
        return;   // the link has shown why
    // Runs only when the box is ticked and a callback was set; the update flag is raised before
    // the callback runs.
    if (ui_->FirmwareCheckBoxUpdate->isChecked() && firmwareUpdateCheck_) {
        UpdateFirmwareFlag = true;
        firmwareUpdateCheck_(picked);
    }
}

void TConfig::Button1Click()
{
    ConfigChoice choice;
    choice.updateSoftware = ui_->SoftwareCheckBoxUpdate->isChecked();
    choice.updateFirmware = ui_->FirmwareCheckBoxUpdate->isChecked();
    choice.kukUnit = KukItem();
    choice.port = ChoosePort(ui_->cbPortName->currentText(), listedDevices());
    const int language = ui_->ComboBox1->currentIndex();
    // The bounds check covers the no-item index of -1 and a list shorter than the index.
    if (language >= 0 && language < languageFiles_.size())
        choice.languageFileName = languageFiles_[language].fileName;
    if (!WriteConfigChoice(QString::fromLatin1(ProductKey), choice)) {
        // A full disk or a folder that cannot be written: the old settings stay, and so does
        // the dialog with the user's choices, to try again or cancel.
        showMessage(this,
                    QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(SettingsStore::filePathFor(
                                                      QString::fromLatin1(ProductKey), SettingsStore::Root::CurrentUser)),
                                                  GetMsg(QStringLiteral("Не удается сохранить файл по неизвестной причине!"), 34)),
                    GetMsg(QStringLiteral("Ошибка"), 28), prompt::Buttons::Ok, prompt::Icon::Error);
        return;
    }
    // The Kuk unit changes only after the settings were written; any item other than 1 becomes
    // unit 0.
    SetKukUnit(choice.kukUnit == 1 ? 1 : 0);
    accept();
}

void TConfig::Button2Click() { reject(); }

// Every key press goes through FormKeyDown.
void TConfig::keyPressEvent(QKeyEvent *event) { FormKeyDown(event); }

void TConfig::FormKeyDown(QKeyEvent *event)
{
    // Escape cancels like Button2; every other key gets the dialog's default handling.
    if (event->key() == Qt::Key_Escape)
        Button2Click();
    else
        QDialog::keyPressEvent(event);
}
