#pragma once
// The main window's update checks: the software check (a newer program on the update server,
// its release notes, its installer), the firmware check (a package on the server that is an
// update for the connected device, handed to the maker's updater) and the start of the updater.
// The main window owns one UpdatePart, which answers the firmware update button itself.
#include "device/ExchangeGate.h"
#include "update/TUpdateInfoForm.h"
#include "update/UpdateHttp.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <initializer_list>
#include <memory>

class QAbstractButton;
class QNetworkAccessManager;
class QWidget;
class TUpdateInfoForm;
struct LocalName;

class UpdatePart : public QObject
{
    Q_OBJECT
public:
    // Caps of what the server may send.
    static constexpr qint64 InfoCap = 64 * 1024;
    static constexpr qint64 NotesCap = NotesSizeLimit;
    static constexpr qint64 DownloadCap = 64LL * 1024 * 1024;

    UpdatePart(QWidget *mainWindow, QNetworkAccessManager *network);
    ~UpdatePart() override;

    // The folder of this program, where the updater lies.
    void SetProgramFolder(const QString &folder) { programFolder_ = folder; }
    // The main window's exchange gate, which outlives the part: firmware work and the updater
    // pause the live exchange while they run.
    void SetExchangeGate(ExchangeGate &gate) { gate_ = &gate; }

    // The settings dialog's device list and firmware check box, while a dialog exists.
    struct SettingsDialogHooks {
        std::function<int()> selectedDevice;              // position of the chosen device, -1: none
        std::function<void(bool)> setFirmwareCheckBox;
    };
    void SetSettingsDialogHooks(SettingsDialogHooks hooks) { settingsDialog_ = std::move(hooks); }

    // How the notice is shown (modally; QDialog::Accepted for "update now").
    using NoticeShow = std::function<int(TUpdateInfoForm &notice)>;
    void SetNoticeShow(NoticeShow show) { noticeShow_ = std::move(show); }
    // How the program ends once the installer has started.
    void SetProgramEnd(std::function<void()> end) { programEnd_ = std::move(end); }
    // How a folder is shown to the user (an installer that is not started).
    void SetFolderShow(std::function<void(const QString &folder)> show) { folderShow_ = std::move(show); }
    // How the status text shows why a download was not made (a refused name), its start
    // visible; none: as the link's texts are shown.
    void SetStatusReport(std::function<void(const QString &text)> show) { statusReport_ = std::move(show); }

    UpdateHttp &Http() { return *http_; }
    // True while a check or the updater runs; a second one does not start then. Once the
    // installer has started and the program ends, nothing starts any more.
    bool Busy() const { return busy_ || ending_; }

    // Who started a check: one at start-up stays quiet when the server fails it, one the user
    // started says so.
    enum class CheckStart { Startup, User };

    // The start-up checks wait for the server, so they never hold the window: they start once
    // the main window is on screen, and the window answers the user while they wait.
    void ScheduleStartupChecks();

    // The software check: returns the installer's address when a notice was shown.
    QString CheckSoftwareUpdate(const QString &ownVersion, const QString &infoAddress);
    // The firmware check: returns the address of the package to install when a notice was shown.
    // It reads the modules of the USB device given (one picked in the settings dialog), or of
    // the link's own device.
    QString CheckFirmwareUpdate(const QString &infoAddress, CheckStart start = CheckStart::Startup,
                                std::optional<int> usbDeviceNumber = std::nullopt);
    // Starts a program without waiting for it; a failed start is not reported.
    void RunInstaller(const QString &path, const QStringList &arguments);
    // Writes the interface language into "Fetchwright.ini", starts the updater with the
    // arguments and waits for its end while the windows keep working.
    void RunFetchwright(const QStringList &arguments);
    // The firmware update button: the updater starts with no arguments.
    void updateFirmware();
    void answerFirmwareButton(QAbstractButton *button);

    // The updater beside this program.
    QString UpdaterPath() const;

Q_SIGNALS:
    // The start-up checks have ended, whatever became of them.
    void StartupChecksDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RunStartupChecks();
    QString checkSoftware(const QString &ownVersion, const QString &infoAddress);
    QString checkFirmware(const QString &infoAddress, std::optional<int> usbDeviceNumber);
    void runUpdater(const QStringList &arguments);
    // Sends the credentials to the origin of the configured info address only.
    void prepareHttp(const QString &infoAddress);
    // Fetches the notes into a file; false when they could not be fetched or kept.
    bool fetchNotes(const QString &address, const QString &fileName);
    int showNotice(TUpdateInfoForm &notice);
    // False, with the reason in the status text, when a name is refused or when the notes would
    // take the place of the file they describe.
    bool namesAccepted(std::initializer_list<const LocalName *> names) const;
    bool notesNameFree(const LocalName &notes, const LocalName &described) const;
    // Tells the user why a check that they started could not be done.
    void reportCheckFailure(UpdateHttp::Failure failure) const;
    // Tells the user that a download they asked for left no file: that it could not be written
    // (naming the file and its folder) after a storage failure, otherwise that it was not found.
    void reportMissingDownload(const QString &fileName, UpdateHttp::Failure failure) const;
    // Tells the user why the installer was kept but not started, and shows its folder.
    void reportInstallerKept(const QString &installerFile, bool downloaded);
    // A check or the updater is wanted while another runs.
    void tellBusy() const;
    // Why a download was not made, in the status text.
    void reportInStatus(const QString &text) const;
    // Ends the program once the installer has started.
    void endProgram();
    int updaterDeviceNumber() const;

    QWidget *mainWindow_;
    std::unique_ptr<UpdateHttp> http_;
    QString programFolder_;
    ExchangeGate *gate_ = nullptr;
    SettingsDialogHooks settingsDialog_;
    NoticeShow noticeShow_;
    std::function<void()> programEnd_;
    std::function<void(const QString &)> folderShow_;
    std::function<void(const QString &)> statusReport_;
    CheckStart start_ = CheckStart::Startup;
    bool awaitingExposure_ = false;
    bool busy_ = false;
    bool ending_ = false;
};
