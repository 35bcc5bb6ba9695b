#pragma once
// TMeasLength: the cable-length window. The user picks the cable type (a record of the device's
// cable table or the user's own type, whose factor and impedance the user sets), and a 100 ms
// timer drives the reflectometer through a scan (CableLengthScan) until it finds the first echo
// after the probe pulse; the length between them shows in large digits, the attenuation below.
// The window holds the device link open while it is shown and frees itself when closed.
#include "device/CableChoice.h"
#include "device/CableDictionary.h"
#include "device/CableLengthScan.h"
#include "device/DeviceSide.h"
#include "device/LinkRQ624Commands.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class MeasLength;
}

class TMeasLength : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CableLimit = 99;   // dictionary records offered

    explicit TMeasLength(QWidget *owner = nullptr);
    ~TMeasLength() override;

    // Offers the named records of the device table (at most 99), then the user's own type.
    void SetCables(const CableDictionary &dictionary);
    // The main window's range-list builder, run with the length unit at every tick.
    void SetFillParamPanel(std::function<void(int unit)> fill) { fillParamPanel_ = std::move(fill); }
    // The commands a tick sends (the device link unless a test replaces them).
    void SetScanLink(LengthScanLink link);

    // The cable types offered: MeasCableCount dictionary records, the user type after them.
    QList<TCableRecord> MeasCables;
    int MeasCableCount = 0;
    UserCableType &UserType() { return userType_; }
    bool LinkOpened() const { return linkHeld_; }
    // Whether the read-out shows the length of a scan that ran with the cable now chosen and
    // measuring goes on; otherwise it is shown greyed.
    bool LengthCurrent() const { return lengthCurrent_; }
    QTimer *Timer1() const { return timer1_; }
    // The scan as the last tick left it (read between ticks).
    const CableLengthScan &Scan() const;

    // The handlers.
    void FormShow();
    void ComboBox1CloseUp();
    void ComboBox1DropDown();
    void ComboBox2CloseUp();
    void ComboBox2DropDown();
    void Edit1Exit();
    // A tick asks the device's thread for a measurement and shows the result when it arrives;
    // a tick that finds one still running skips, as a busy timer would.
    void Timer1Timer();
    // A tick and its result, for tests.
    void TickToEnd();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Indicator { Teal, Lime, Red };
    // A pick from the cable list: remembered as the last cable chosen, then applied.
    void pickCable();
    void showIndicator(Indicator indicator);
    // The read-out says "Ошибка!", greyed, and the indicator turns red.
    void showFailure();
    void fillCableList(int select);
    void resumeMeasuring();
    void showLengthCurrent(bool current);
    void writeUserType();
    bool userTypeChosen() const;
    double chosenKuk() const;

    // What one tick found, shown on the window's thread.
    struct TickResult {
        bool held = false;
        LengthTickOutcome outcome;
        int scanBlock = 0;
    };
    void showTick(const TickResult &result);
    void holdLink();
    void releaseLink();

    std::unique_ptr<Ui::MeasLength> ui;
    QTimer *timer1_ = nullptr;
    UserCableType userType_;
    // The scan, its commands and the hold on the link live on the device's thread.
    struct DeviceState {
        CableLengthScan scan;
        LengthScanLink link = LengthScanLink::deviceLink();
    };
    using Side = DeviceSide<TMeasLength, DeviceState>;
    std::shared_ptr<Side> side_ = std::make_shared<Side>();
    std::function<void(int)> fillParamPanel_;
    bool measuring_ = false;   // a tick runs on the device's thread
    bool linkHeld_ = false;    // as the device's thread last reported
    Indicator indicator_ = Indicator::Teal;
    bool lengthCurrent_ = true;
};

// What the cable-length command asks of control mode; each may be empty.
struct CableLengthCommandHooks {
    std::function<void()> pauseControlMode;    // before the window opens
    std::function<void()> afterWindowClosed;   // once it is closed
    std::function<void(int unit)> fillParamPanel;
    // Runs the window (modally, by default); tests replace it.
    std::function<void(TMeasLength &window)> runWindow;
};

// TMainForm::N25Click: reads the device's cable table into the dictionary window and, when
// that succeeded, shows the cable-length window modally. False when the table could not be
// read (the link has reported why) and nothing else happened.
bool RunCableLengthCommand(QWidget *owner, const CableLengthCommandHooks &hooks);
