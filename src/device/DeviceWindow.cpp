#include "device/DeviceWindow.h"

#include "ui_DeviceWindow.h"

#include "device/DeviceThread.h"
#include "device/ModuleTexts.h"
#include "localisation/LocalizeForm.h"
#include "platform/Colors.h"

#include <QShowEvent>

TDeviceForm *DeviceForm = nullptr;

namespace {
constexpr std::uint32_t FormColour = 16248550;
// The records the command copies from the link: the base module, the replaceable module and
// one more.
constexpr int ShownRecords = 3;
} // namespace

TDeviceForm::TDeviceForm(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::DeviceForm>())
{
    ui->setupUi(this);
    MarkAsForm(this);
    // A single border with only the system menu.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, fromTColor(FormColour));
    setPalette(colours);
    setAutoFillBackground(true);
    connect(ui->Button1, &QPushButton::clicked, this, &TDeviceForm::Button1Click);
    if (!DeviceForm)
        DeviceForm = this;
}

TDeviceForm::~TDeviceForm()
{
    if (DeviceForm == this)
        DeviceForm = nullptr;
}

void TDeviceForm::Fill(std::vector<TProg> records, const QString &baseSerial, const QString &replaceableSerial)
{
    const ModuleTexts texts = ModuleTextsOf(records, baseSerial, replaceableSerial);
    const std::pair<const std::optional<QString> &, QLineEdit *> edits[] = {
        {texts.Edit1, ui->Edit1}, {texts.Edit2, ui->Edit2}, {texts.Edit3, ui->Edit3}, {texts.Edit4, ui->Edit4},
        {texts.Edit5, ui->Edit5}, {texts.Edit6, ui->Edit6}, {texts.Edit7, ui->Edit7}, {texts.Edit8, ui->Edit8},
    };
    for (const auto &[text, edit] : edits)
        if (text)
            edit->setText(*text);
}

void TDeviceForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TDeviceForm::FormShow()
{
    LocalizeForm(this);
    centreOnOwner();
}

void TDeviceForm::centreOnOwner()
{
    if (QWidget *owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - rect().center());
    }
}

bool ShowDeviceInformation(TDeviceForm &form)
{
    // The records are read on the device's thread while the window paints; the form shows
    // them once they are in.
    bool read = false;
    std::vector<TProg> records(ShownRecords);
    QString baseSerial;
    QString replaceableSerial;
    DeviceThread::instance().await([&] {
        read = LinkReadDeviceInfo();
        if (!read)
            return;
        for (int i = 0; i < ShownRecords; ++i)
            LinkGetModule(records[std::size_t(i)], i);
        baseSerial = LinkBaseSerialNumber();
        replaceableSerial = LinkReplaceableSerialNumber();
    });
    if (!read)
        return false;   // the link has shown message 111 in its status text
    form.Fill(std::move(records), baseSerial, replaceableSerial);
    form.exec();
    return true;
}
