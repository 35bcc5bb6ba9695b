#pragma once
// Control mode, the main window's concern of driving the reflectometer live: the command that
// starts and ends it, the cable and parameter panels (cable type, the user's own type, range,
// probe pulse, gain, averaging, offset) that the live document and the device follow, the
// panels' read-only view of a stored reflectogram in front, the start and stop buttons, and the
// pauses of the exchange while a drop-down list is open. TMainForm owns it; its named handlers
// call into it.
#include "device/CableChoice.h"
#include "device/CableDictionary.h"
#include "device/ExchangeGate.h"

#include "documents/DocumentHost.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DropDownComboBox;
class LiveAcquisition;
class LiveDocumentHost;
class QAbstractButton;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QWidget;
class TRGDoc;
class UpDownBar;

class ControlModePart : public QObject, public LiveDocumentHost
{
    Q_OBJECT
public:
    struct Widgets {
        DropDownComboBox *ComboBox1 = nullptr;   // cable type
        DropDownComboBox *ComboBox2 = nullptr;   // range
        DropDownComboBox *ComboBox3 = nullptr;   // probe pulse
        DropDownComboBox *ComboBox4 = nullptr;   // the user type's impedance
        QLineEdit *Edit4 = nullptr;              // gain
        QLineEdit *Edit5 = nullptr;              // velocity factor
        QLineEdit *Edit6 = nullptr;              // averaging
        QLineEdit *Edit7 = nullptr;              // offset
        UpDownBar *UpDown1 = nullptr;            // gain code 0..20
        UpDownBar *UpDown2 = nullptr;            // averaging exponent 0..7
        UpDownBar *UpDown3 = nullptr;            // offset clicks; its position never moves
        QLabel *Label10 = nullptr;               // statistics label; also the offset code
        QLabel *CableNotice = nullptr;           // says when the chosen cable left the device table
        QAction *N18 = nullptr;                  // the command, checked while control mode is in front
        QAbstractButton *ToolButton8 = nullptr;  // start
        QAbstractButton *ToolButton9 = nullptr;  // stop
        QMdiArea *MDIArea = nullptr;
        QCheckBox *CheckBox1 = nullptr;          // the filter box (hidden in "DEBUG" mode)
    };
    // What the part asks of the frame.
    struct Frame {
        std::function<TRGDoc *()> activeDocument;                        // the active document
        std::function<void(TRGDoc *)> wireLiveDocument;                  // hands it the frame's views
        std::function<void(std::unique_ptr<TRGDoc>)> showLiveDocument;   // into the frame, laid out, in front
        std::function<void()> refresh;                                   // TMainForm::refreshFromDocuments
        std::function<void()> autoSelectFilter;
        std::function<void(int mode, TRGDoc *)> refreshDocList;
        QPointer<TRGDoc> *controlModeDocument = nullptr;   // the frame's control-mode document
        std::function<LinkProgressBar *()> progressBar;    // the status bar's, once the link reports
        std::function<int()> linkState;                     // the frame's link state
        std::function<void(int)> setLinkState;
        std::function<int()> calibrationPeriod;             // minutes between recalibrations
    };

    // gate: the main window's exchange gate, which outlives the part.
    ControlModePart(const Widgets &widgets, Frame frame, ExchangeGate &gate, QWidget *owner);
    ~ControlModePart() override;

    // The one predicate for the panels: enabled, and their changes reaching the live document,
    // exactly while the live document is the active document.
    bool LiveInFront() const;
    TRGDoc *LiveDocument() const;
    // The live document's cable is the user's own type (whatever the list shows right now).
    bool UserTypeChosen() const { return chosenCable_ && chosenCable_->user; }
    const UserCableType &UserType() const { return userType_; }

    // The control-mode command: starts control mode, brings the live document forward when one
    // exists, or ends control mode when the command shows its check mark.
    void toggleControlMode();
    void RefreshPanels();
    // The live loop's view of the frame: the start and stop buttons, the parameter panels
    // (the part's own), the progress bar, the link state and the recalibration period.
    void showRunning(bool running) override;
    bool startEnabled() const override;
    LinkProgressBar *progressBar() const override { return frame_.progressBar(); }
    int linkState() const override { return frame_.linkState(); }
    void setLinkState(int state) override { frame_.setLinkState(state); }
    int calibrationPeriod() const override { return frame_.calibrationPeriod(); }
    void FillParamPanel(int unit) override;
    void ApplyParamPanel() override;
    // After the cable-length window: the exchange resumes and the remembered choice is applied.
    void AfterCableLengthWindow();
    // After the dictionary window: the cable list follows the device table as it now stands,
    // and the live document keeps the cable the user chose (or visibly falls back).
    void AfterDictionaryWindow();

    // The cable list's choice applied to the live document and remembered, unless the list
    // shows a fallback the user has not answered yet.
    void applyCable();
    // The user's pick from the cable list: applied and remembered, and any fallback is over.
    void pickCable();
    void applyRange();
    void applyPulse();
    void applyImpedance();
    // A list's drop-down pauses the live exchange while the live document is in front; its
    // close-up, which comes after the choice was applied, gives the exchange back.
    void pauseForList();
    void resumeAfterList();
    void applyTypedFactor();
    void stepGain();
    void stepAveraging();
    // An offset click: +1 up, -1 down.
    void stepOffset(int direction);
    void startLive() { startStopAll(1); }
    void stopLive() { startStopAll(0); }
    // The live loop's running state applied again (start or stop as it is now).
    void ReapplyLiveState();
    // The live loop while control mode runs; none otherwise.
    LiveAcquisition *Live() const { return live_.get(); }

Q_SIGNALS:
    // The user chose another probe pulse for the live document (its filter follows).
    void pulseChosen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startControlMode();
    void endControlMode();
    void startStopAll(int start);
    QList<TRGDoc *> liveDocuments() const;
    // The record behind a cable item: a device record, or the user type after them.
    TCableRecord recordOf(int item) const;
    bool userTypeItem(int item) const;
    // Rebuilds the cable list from the device table and selects the chosen cable again by its
    // name and values; false when it is gone, and the user type was selected in its place.
    bool fillCableList();
    // remember: the choice becomes the remembered cable (a user's pick does, a fallback does not).
    void applyCableChoice(bool remember);
    // The cable notice: the text holds for the live document on the device in use now; the
    // empty text ends it.
    void showCableNotice(const QString &text);
    // Shows the notice exactly while it holds for the document in front: the live document, on
    // the device it was noted for.
    void updateCableNotice();
    void fillRangeList(int unit);
    void showStoredDocument(TRGDoc &document);
    void selectRememberedCable(const QString &lastCableName, int noMatch);
    void writeUserType(int impedance);
    void focusLiveDocument();
    // The device's length unit from the reply to the panel's parameter command.
    void unitArrived(int unit);

    Widgets w_;
    Frame frame_;
    ExchangeGate &gate_;
    std::optional<ExchangePause> listPause_;
    std::unique_ptr<LiveAcquisition> live_;
    QWidget *owner_ = nullptr;
    UserCableType userType_;
    // The cable the live document measures with: a device record as it was when the user chose
    // it, or the user type. None before the first choice of a control-mode run.
    struct ChosenCable {
        bool user = false;
        TCableRecord record;
    };
    std::vector<TCableRecord> listedCables_;   // the device records behind the list's items, copied
    std::optional<ChosenCable> chosenCable_;
    bool cableFellBack_ = false;  // the chosen cable left the table and the user has not picked since
    int savedRange_ = 3;
    int savedPulse_ = 0;
    int rangeListUnit_ = -1;      // the unit the range list was built for
    bool starting_ = false;       // the new live document counts as in front while it starts
    QString cableNotice_;         // the cable notice in force; empty: none
    QString cableNoticeDevice_;   // the device (port) it holds for
};
