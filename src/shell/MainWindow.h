#pragma once
// TMainForm: the program's multiple-document frame with its menus, tool bars, panels, status
// bar and one-second timer, and the state it shares with the document windows and the device
// link (the link state, the status animation, the debug switch, the exchange gate).
#include "device/ExchangeGate.h"
#include "documents/DocumentHost.h"
#include "shell/ControlModePart.h"
#include "shell/MainWindowRefresh.h"
#include "shell/MainWindowState.h"
#include "platform/Prompter.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DocListPart;
class DocumentFramePart;
class LabelStatLabel;
class LabelStatusWindow;
class NavigatorPart;
class QMdiSubWindow;
class WidgetProgressBar;
class QMenu;
class QNetworkAccessManager;
class QTimer;
class TImageList;
class TRGDoc;
class TRFGCompForm;
class PrintPart;
class UpdatePart;
class FilterPart;
class FirFilterSet;
class HandOverReceiver;

namespace Ui {
class MainForm;
}

class TMainForm : public QMainWindow, public DocumentHost
{
    Q_OBJECT
public:
    // Builds the frame, its folders under the documents folder and "setting.ini". When there is
    // no documents folder it says so and the program must end (StartupAborted). Throws
    // FileCreateError when "setting.ini" cannot be created.
    explicit TMainForm(QWidget *owner = nullptr);
    TMainForm(QWidget *owner, const QString &documentsFolder);
    ~TMainForm() override;

    bool StartupAborted() const { return startupAborted_; }
    // The arguments the first showing reads (program name first); the process's by default.
    void SetCommandLine(const QStringList &arguments) { commandLine_ = arguments; }
    // True once the first showing has run to its end; the hand-over is polled only then.
    bool FirstShowingDone() const { return firstShowingDone_; }
    // True once the window has been on screen after its first showing and the start's messages
    // (an unreadable "setting.ini", command-line files that did not open) have been answered.
    bool StartupTold() const { return startupTold_; }
    // An exception that left the first showing (which runs inside the show event) is raised
    // again here, so the program entry can show it and end.
    void RethrowStartupError();

    // The first document child, the active one first, that holds samples; none without one.
    TRGDoc *GetActiveRGDoc() const;
    // The first comparison window in the same order.
    TRFGCompForm *GetRFGCompForm() const;
    // The frame's children, the active one first, then the others from front to back.
    QList<QMdiSubWindow *> ChildrenInFrameOrder() const;

    // Selects the frames of a link state, restarts them and shows the first.
    void SetAnimationState(int state);
    int AnimationFrame() const { return animation_.frame(); }

    // The refresh of menus, tool bars and panels from the documents (run wherever the main
    // window is repainted); it talks to no device. A refresh asked for while one runs is run
    // once more after it.
    void refreshFromDocuments();

    // Opens each command-line argument that names a regular file. A name that names something
    // else (a folder, a named pipe, a socket, a device) or that can never open, and a file that
    // cannot be read, are told once the window is on screen; a missing file is passed over.
    void OpenCommandLineFiles();
    // One tick of the hand-over: looks for a message a hand-over start serves (read as it
    // arrives) and opens the files of those received once no modal window is up and the device
    // is not awaited (names that come during the start open once the window is on screen and
    // what the start had to say has been told).
    void ReceiveCommandLineFromPipe();

    // How a document came to be; it decides what the main window hands it.
    enum class DocumentOrigin { File, Notebook, ControlMode };
    // Hands a new document the main window's fields and shared state.
    void WireDocument(TRGDoc *document, DocumentOrigin origin);

    // The status bar layout.
    void FormResize();

    // Opens notebook entry `entry` of the device as a new document window (the notebook
    // window's load command); a failed load leaves no window.
    void openNotebookEntry(int entry);
    // Loads a notebook entry from the device into a new document (the notebook entry load);
    // false when it failed, which the load has reported.
    using DeviceLoader = std::function<bool(TRGDoc &document, int entryNumber)>;
    void SetDeviceLoader(DeviceLoader loader) { deviceLoader_ = std::move(loader); }
    // What the settings dialog gives back: closed with OK or not, and the item of its
    // velocity-factor list.
    struct SettingsDialogResult {
        bool accepted = false;
        int kukItem = 0;
    };
    // Shows the settings dialog modally; without one the settings command opens nothing.
    using SettingsDialog = std::function<SettingsDialogResult(QWidget *parent)>;
    void SetSettingsDialog(SettingsDialog dialog) { settingsDialog_ = std::move(dialog); }
    // The folder of the language files, the help file and the updater (the program's folder by
    // default).
    void SetProgramFolder(const QString &folder);
    // No menu of the frame's own: bars and panels offer the panel switch menu.
    QMenu *createPopupMenu() override;

    const TraceColourTable &TraceColours() const { return traceColours_; }
    TImageList *SwatchList() const { return swatchList_; }
    TImageList *StandartImage() const { return standartImage_; }
    TImageList *ExtList() const { return extList_; }
    TImageList *AnimImage() const { return animImage_; }
    QNetworkAccessManager *IdHTTP1() const { return idHttp1_; }
    QTimer *Timer1() const { return timer1_; }
    FilterPart *Filters() const { return filters_; }
    UpdatePart *Updates() const { return updates_; }
    ControlModePart *ControlMode() const { return controlMode_; }
    DocListPart *DocList() const { return docList_; }
    NavigatorPart *Navigator() const { return navigator_; }
    DocumentFramePart *DocumentFrame() const { return documentFrame_; }
    // The one exchange gate, for the window's whole life: menus, dialogs, drop-down lists, the
    // documents, the notebook window, printing and the update checks pause control mode's
    // exchange through it.
    ExchangeGate &exchangeGate() { return exchangeGate_; }

    // The documents' view of the frame: the marker, name and status fields, the panels, the
    // gate; the control-mode document's start and stop buttons, progress bar and link state.
    bool showsDocument(const TRGDoc *document) const override;
    QString markerField(int marker) const override;
    void setMarkerField(int marker, const QString &text) override;
    void tintMarkerField(int marker, std::uint32_t colour) override;
    QString nameField() const override;
    void showName(const QString &name) override;
    void setStatusText(const QString &text) override;
    void showAreaSelecting(bool selecting) override;
    int rangeIndex() const override;
    QString velocityFactorLabel() const override;
    QString impedanceLabel() const override;
    bool debugMode() const override { return debugFlag_ != 0; }

    // The link state the status animation shows; the link and the live loop write it.
    int linkState() const { return linkState_; }
    void setLinkState(int state) { linkState_ = state; }
    // Minutes between the live loop's recalibrations, from the settings.
    int calibrationPeriod() const { return recalibrationPeriod_; }

    // The panel switches (entries of panelswitch): a panel switched off stays hidden.
    bool panelSwitch(int entry) const { return panelSwitches_[size_t(entry)]; }
    void setPanelSwitch(int entry, bool on) { panelSwitches_[size_t(entry)] = on; }
    // The control-mode document while there is one.
    TRGDoc *controlModeDocument() const;
    void setControlModeDocument(TRGDoc *document);
    // The reflectogram notebook window while it is open.
    QWidget *notebookWindow() const { return notebookWindow_; }
    static constexpr std::uint32_t GradientColour = 0xEEDCC8;

public Q_SLOTS:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void FormShow();
    void connectHandlers();
    void applyPictures();
    void applyDebugSwitch();
    void fitMarkerFields();
    // Puts the parameter panel on a row of its own when it does not fit beside the cable panel.
    void arrangePanelRows();
    // The start's end, once the window is on screen after its first showing: the start's
    // messages, the names handed over meanwhile, the update checks.
    void goOnOnScreen();
    void takeHandedOverMessage(const QByteArray &message);
    void openHandedOverFiles();
    void drawAnimationFrame();
    void connectPanelMenus();

    // The refresh's step: the controls from the documents.
    void refreshControls();
    void placeFloatingListPanel(bool hasDocument);
    void keepListPanelAtTheRight();
    bool listPanelMayShow() const;
    // The status text fitted to its panel: aligned, a report cut at the right, and the whole
    // text in the panel's tool tip when the panel cannot show all of it.
    void fitStatusText();
    // A report in the status text whose start says what happened.
    void showStatusReport(const QString &text);
    void paintListPanelHeader();
    void fillWindowList();
    void PopupMenu3Popup();
    void FormActivate();
    // Asks every document to close; false when one of them stays open.
    bool FormClose();
    void ApplySettingsDialogResult(const SettingsDialogResult &result);
    void translateAll();
    // The document notices: a document was activated, or is being destroyed.
    void WMMDIActivate(TRGDoc *document);
    void WMMDIDestroy(TRGDoc *document);

    // The commands of the menus and tool bars that the main window carries out itself; the
    // others belong to the part objects (control mode, printing, the navigator, updates).
    void N3Click();
    void N4Click();
    void N5Click();
    void N10Click();
    void N17Click();
    void N19Click();
    void N20Click();
    void N25Click();
    void N31Click();
    void N8Click();
    void N11Click();
    // Inverts a panel switch, shows the switches as the menu's marks and refreshes.
    void TogglePanelSwitch(int entry);
    // The upper dock bar takes no panel that must dock at the right or float.
    void ControlBar1DockOver();
    // The parts of the frame, one per concern; the frame's handlers call into them.
    void createParts();

    // Start-up steps that rest on parts built later (the device link, the parameter panels,
    // the open-reflectogram list, the filter set, the update checks).
    bool BindLibusb();
    void HandLinkReportingTargets();
    // The port from the product key ("SerialPortName", empty for USB, and "NumUSB") handed
    // to the device link.
    void SelectLinkPortFromSettings();
    // Control mode and its panels (the control-mode part does the work).
    void createControlModePart();

    std::unique_ptr<Ui::MainForm> ui_;
    ExchangeGate exchangeGate_;
    // What the device link writes its status texts and progress into.
    std::unique_ptr<LabelStatusWindow> linkStatusWindow_;
    std::unique_ptr<WidgetProgressBar> linkProgressBar_;
    std::unique_ptr<LabelStatLabel> linkStatLabel_;
    QTimer *timer1_ = nullptr;
    QNetworkAccessManager *idHttp1_ = nullptr;
    UpdatePart *updates_ = nullptr;
    PrintPart *prints_ = nullptr;
    ControlModePart *controlMode_ = nullptr;
    DocListPart *docList_ = nullptr;
    NavigatorPart *navigator_ = nullptr;
    FilterPart *filters_ = nullptr;
    DocumentFramePart *documentFrame_ = nullptr;
    TImageList *standartImage_ = nullptr;
    TImageList *extList_ = nullptr;
    TImageList *animImage_ = nullptr;
    TImageList *swatchList_ = nullptr;
    TraceColourTable traceColours_{};
    StatusAnimation animation_;
    QStringList commandLine_;
    bool startupAborted_ = false;
    bool firstShowingDone_ = false;
    QString settingIniFailure_;   // why "setting.ini" could not be read; told after the first showing
    // What the start has to say (an unreadable "setting.ini", files named on the command line
    // that did not open), told once the window is on screen.
    QList<prompt::Message> startupMessages_;
    bool startupTold_ = false;
    // Names handed over and not opened yet; set when a message came, even an empty one.
    HandOverReceiver *handOver_ = nullptr;   // a child of the window
    QStringList handedOverNames_;
    bool handOverWaiting_ = false;
    bool openingHandedOver_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    bool listPanelAwaitsPlacement_ = false;
    bool frameOnScreen_ = false;   // the frame was exposed once: the window manager knows it
    std::optional<QPoint> listPanelPlacedAt_;   // where the list panel was put, until the user moves it
    DeviceLoader deviceLoader_;   // the document's own device load unless a test replaces it
    SettingsDialog settingsDialog_;
    QString programFolder_;
    QString statusReport_;        // the report the status text shows, whole; empty: none
    QString statusReportShown_;   // the report as the panel shows it
    QList<QAction *> windowListItems_;
    std::exception_ptr startupError_;
    // The link's state as the device's jobs reported it, which reaches the window's thread in
    // order with their other reports; the one-second tick shows it.
    std::atomic<int> linkState_ = linkstate::Nothing;
    int debugFlag_ = 0;
    int recalibrationPeriod_ = 0;
    std::array<bool, panelswitch::Count> panelSwitches_{};
    QPointer<TRGDoc> controlModeDocument_;
    QPointer<QWidget> notebookWindow_;
};
