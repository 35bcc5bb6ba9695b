#pragma once
// The main window of the control-mode tests: shown as the program shows it, its link on the
// emulator's pseudo-terminal as the settings dialog leaves it, with its control-mode widgets
// by name; the remembered cable choice; the parameter commands sent since a point of the log.
#include "ShellDocuments.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"
#include "support/FormParts.h"
#include "support/OnDevice.h"
#include "support/UserInput.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "documents/LiveAcquisition.h"
#include "localisation/Progcontrol.h"
#include "platform/SettingsStore.h"
#include "shell/ControlModePart.h"
#include "shell/MainWindow.h"
#include "shell/UpdatePart.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

inline void remember(const QString &lastCableName, const QString &userCDec = QString(), const QString &userWR = QString())
{
    SettingsStore settings;
    settings.writeString(QStringLiteral("LastCableName"), lastCableName);
    settings.writeString(QStringLiteral("UserCDec"), userCDec);
    settings.writeString(QStringLiteral("UserWR"), userWR);
    settings.flush();
}

// What each control-mode test starts from: metres, the usual reply time-out, "PVF" and no
// remembered cable.
inline void resetControlModeSettings()
{
    onDevice([] { LinkKeepLengthUnits(0); });
    LinkTimeout = 1000;
    SetKukUnit(0);
    remember(QString());
}

class ShownMainWindow
{
public:
    // How the window is handed over: once its start is over (the start-up update checks ran to
    // their end), or while they may still run (for the tests of those checks).
    enum class Start { Over, Running };
    explicit ShownMainWindow(const PtyEmulator &emulator, Start start = Start::Over)
        : ShownMainWindow(emulator.slavePath(), start)
    {
    }
    // The port by its name, which may be the emulator's stable one.
    explicit ShownMainWindow(const QString &port, Start start = Start::Over)
    {
        SettingsStore settings;
        settings.writeString(QStringLiteral("SerialPortName"), port);
        settings.flush();
        form.SetCommandLine({QStringLiteral("halvoscope")});
        form.Timer1()->stop();
        form.resize(1280, 900);
        bool checked = false;
        const QMetaObject::Connection done =
            QObject::connect(form.Updates(), &UpdatePart::StartupChecksDone, [&checked] { checked = true; });
        form.show();
        form.RethrowStartupError();
        // The window as the user meets it once its start is over: the start-up update checks
        // read the device's modules, a device wait that shuts the windows' input out meanwhile.
        startChecked = start == Start::Running || QTest::qWaitFor([&checked] { return checked; }, 30000);
        QObject::disconnect(done);
    }
    template <class T>
    T *widget(const char *name) const { return part<T>(form, name); }
    QComboBox *list(const char *name) const { return widget<QComboBox>(name); }
    QAction *command() const { return widget<QAction>("N18"); }
    ControlModePart &part_() const { return *form.ControlMode(); }
    // Control mode started and its live exchange stopped: only the panels talk to the device.
    TRGDoc *startQuietly()
    {
        command()->trigger();
        TRGDoc *live = liveDocuments().value(0);
        if (live && part_().Live())
            part_().Live()->startStop(false);
        return live;
    }
    QList<TRGDoc *> liveDocuments() const
    {
        QList<TRGDoc *> live;
        for (TRGDoc *document : documentsOf(form))
            if (document->data().Live && document->data().Loaded)
                live << document;
        return live;
    }

    QTemporaryDir documents;
    TMainForm form{nullptr, documents.path()};
    bool startChecked = false;   // the start-up checks ran to their end
};

// The parameter commands sent since the given number of requests.
// The emulator's request count once the device's thread has sent what was asked of it.
inline qsizetype settledRequestCount(const PtyEmulator &emulator)
{
    DeviceThread::instance().settle();
    return emulator.requests().size();
}

// The parameter commands sent since `from`, once the device's thread has sent what the panels
// asked of it.
inline QStringList paramsSince(const PtyEmulator &emulator, qsizetype from)
{
    DeviceThread::instance().settle();
    return commandBlocksOf(emulator.requests().mid(from), QStringLiteral("03"));
}

// A command of the device menu chosen with the mouse.
[[nodiscard]] inline bool chooseDeviceCommand(const ShownMainWindow &shown, const char *command)
{
    return userinput::chooseFromMenu(shown.widget<QMenuBar>("MainMenu1"), shown.widget<QMenu>("Device1"),
                                     shown.widget<QAction>(command));
}

// Control mode started from its menu command: its live document.
inline TRGDoc *startFromTheMenu(const ShownMainWindow &shown)
{
    return chooseDeviceCommand(shown, "N18") ? shown.liveDocuments().value(0) : nullptr;
}

// The live frames' memory reads since the given number of requests.
inline qsizetype framesSince(const PtyEmulator &emulator, qsizetype from)
{
    return commandBlocksOf(emulator.requests().mid(from), QStringLiteral("04")).size();
}

// The shown main window on an emulator of its own (the caller checks emulator.started()).
struct EmulatedMainWindow {
    explicit EmulatedMainWindow(const QString &scenario) : emulator(scenario), shown(emulator) {}
    PtyEmulator emulator;
    ShownMainWindow shown;
};

// Control mode started from the menu against an emulator paced at the wire speed.
struct PacedControlMode : EmulatedMainWindow {
    explicit PacedControlMode(const QString &scenario = QStringLiteral("pace\n")) : EmulatedMainWindow(scenario)
    {
        if (emulator.started())
            live = startFromTheMenu(shown);
    }
    TRGDoc *live = nullptr;
};
