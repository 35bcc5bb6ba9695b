#include "shell/ProgramEntry.h"

#include "device/DeviceWindow.h"
#include "device/DictCableForm.h"
#include "device/Wait.h"
#include "localisation/Localize.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "shell/AboutForm.h"
#include "shell/ConfigForm.h"
#include "shell/HandOverChannel.h"
#include "shell/HandOverMessage.h"
#include "shell/InstanceLock.h"
#include "shell/MainImages.h"
#include "shell/MainWindow.h"
#include "shell/QtTranslations.h"
#include "shell/UpdateGlobals.h"
#include "shell/UpdatePart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <cstdio>
#include <exception>
#include <memory>

namespace {
constexpr const char *ProductName = "Halvoscope";
// How long a hand-over start waits for the instance to end before it is turned away, and how
// long it waits after that before it starts in its place.
constexpr int InstanceWaitMilliseconds = 2000;
constexpr int TakeOverPauseMilliseconds = 1000;

// A start is a hand-over start when its first argument is exactly "-a".
bool isHandOverStart(const QStringList &arguments)
{
    return arguments.size() > 1 && arguments[1] == QLatin1String("-a");
}

// The settings command shows the dialog; a device picked there runs the main window's firmware
// check, which reads the dialog's device list and unticks its firmware box when told to.
void connectSettingsDialog(TMainForm &mainForm, TConfig &config)
{
    const QPointer<TConfig> dialog(&config);
    mainForm.SetSettingsDialog([dialog](QWidget *) {
        if (!dialog)
            return TMainForm::SettingsDialogResult{};
        const bool accepted = dialog->Execute();
        return TMainForm::SettingsDialogResult{accepted, dialog->KukItem()};
    });
    config.SetFirmwareUpdateCheck(
        [form = &mainForm](int usbDeviceNumber) {
            form->Updates()->CheckFirmwareUpdate(UrlFirmwareInfo, UpdatePart::CheckStart::User, usbDeviceNumber);
        });
    mainForm.Updates()->SetSettingsDialogHooks({
        [dialog] { return dialog ? dialog->cbPortName()->currentIndex() : -1; },
        [dialog](bool ticked) {
            if (dialog)
                dialog->FirmwareCheckBoxUpdate()->setChecked(ticked);
        },
    });
}

// A hand-over start that the running instance did not answer: its files may never open, and
// whoever started it learns which.
void reportNamesNotTaken(const QStringList &names)
{
    if (names.isEmpty())
        return;
    QByteArray text = "Halvoscope: the running instance did not acknowledge these files:\n";
    for (const QString &name : names)
        text += "  " + QFile::encodeName(name) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

int runInstance(QApplication &application)
{
    LoadLanguage(QString::fromLatin1(ProductKey));
    application.setObjectName(QString::fromLatin1(ProductName));
    QApplication::setWindowIcon(ProgramIcon());

    // The forms, in the order they are created; each lives until the program ends. The main
    // window comes first, then the cable dictionary, the settings dialog, the about box and the
    // device and waiting windows.
    auto mainForm = std::make_unique<TMainForm>();
    if (mainForm->StartupAborted())
        return exitcode::StartupFailed;
    const auto dictCable = std::make_unique<TDictCable>();
    auto config = std::make_unique<TConfig>();
    auto aboutDlg = std::make_unique<TAboutDlg>();
    connectSettingsDialog(*mainForm, *config);
    // The device information dialog is centred on the main window.
    const auto deviceForm = std::make_unique<TDeviceForm>(mainForm.get());
    const auto waiting = std::make_unique<TWaiting>();

    mainForm->show();
    mainForm->RethrowStartupError();
    return application.exec();
}
} // namespace

int WinMain(QApplication &application)
{
    QApplication::setApplicationName(QString::fromLatin1(ProductName));
    const QStringList arguments = QApplication::arguments();

    const QString runtimeFolder = InstanceRuntimeFolder();
    // Held while the program runs: the instance keeps its place until it ends. Without a
    // folder of the user's own for it, every start runs as an instance.
    InstanceLock instanceLock(runtimeFolder, QString::fromLatin1(ProductName));
    if (!runtimeFolder.isEmpty() && !instanceLock.tryLock() && isHandOverStart(arguments)) {
        const QStringList names = arguments.mid(2);
        const bool taken = SendCommandLineToInstance(runtimeFolder, BuildHandOverMessage(names, QDir::currentPath()));
        // An instance that ends meanwhile leaves its place to this start, which then opens the
        // files itself.
        if (!instanceLock.waitForLock(InstanceWaitMilliseconds)) {
            if (!taken)
                reportNamesNotTaken(names);
            return exitcode::TurnedAway;
        }
        QThread::msleep(TakeOverPauseMilliseconds);
    }

    // The standard dialogs and buttons in the desktop's language.
    InstallQtTranslations(application, QLocale::system());
    try {
        return runInstance(application);
    } catch (const std::exception &error) {
        showMessage(nullptr, QString::fromUtf8(error.what()), QString::fromLatin1(ProductName),
                    prompt::Buttons::Ok, prompt::Icon::Error);
    } catch (...) {
        showMessage(nullptr, QString(), QString::fromLatin1(ProductName), prompt::Buttons::Ok, prompt::Icon::Error);
    }
    return exitcode::StartupFailed;
}
