/*
 * Runs the cable-length window on the window's thread and sends the device work to the device's
 * thread through the shared side_ object. Posted tasks hold or release the link, restart the scan
 * and tick it there, and side->report carries each result back to the window, where showTick shows
 * it. A 100 ms timer starts each tick, and measuring_ keeps a second tick from being posted before
 * the first one's result has come back. Every change of cable choice greys the read-out and
 * resumes measuring, and closing stops the timer and releases the link. RunCableLengthCommand
 * reads the device's cable table first and only then builds and runs the window.
 */
#include "device/MeasLengthForm.h"

#include "ui_MeasLengthForm.h"

#include "device/DeviceThread.h"
#include "device/DictCableForm.h"
#include "device/LinkRQ624.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "localisation/Progcontrol.h"
#include "platform/CaptionRoom.h"
#include "platform/SettingsStore.h"

#include <QKeyEvent>
#include <QPalette>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

namespace {
constexpr std::uint32_t GradientLightBlue = 0xEEDCC8;   // red 200, green 220, blue 238
constexpr std::uint32_t GradientWhite = 0xFFFFFF;
// Period of Timer1 in milliseconds. A tick that fires while the previous one is still out returns
// at once, so real measurements can come less often than this.
constexpr int TickMs = 100;
constexpr int ReadoutPixels = 40;

// Caption of the list's last item, which stands for the user's own cable type.
QString userTypeName() { return GetMsg(QStringLiteral("Пользовательский тип"), 4); }
} // namespace

// Sets up the fixed-size dialog with a teal indicator and a greyed read-out, and wires the timer
// and both lists. The timer is not started here; resumeMeasuring starts it once the window is
// shown.
TMeasLength::TMeasLength(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::MeasLength>())
{
    ui->setupUi(this);
    MarkAsForm(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // A single fixed border with only the system menu.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The dialog keeps the size the form file gave it.
    setFixedSize(size());
    QFont readout = ui->StaticText1->font();
    readout.setFamily(QStringLiteral("Arial"));
    readout.setPixelSize(ReadoutPixels * 3 / 4);   // a cell of 40 pixels holds characters of about 30
    ui->StaticText1->setFont(readout);
    showIndicator(Indicator::Teal);
    showLengthCurrent(false);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(TickMs);
    connect(timer1_, &QTimer::timeout, this, &TMeasLength::Timer1Timer);
    connect(ui->ComboBox1, &DropDownComboBox::droppedDown, this, &TMeasLength::ComboBox1DropDown);
    connect(ui->ComboBox1, &DropDownComboBox::closedUp, this, &TMeasLength::ComboBox1CloseUp);
    connect(ui->ComboBox1, &QComboBox::activated, this, &TMeasLength::pickCable);
    connect(ui->ComboBox2, &DropDownComboBox::droppedDown, this, &TMeasLength::ComboBox2DropDown);
    connect(ui->ComboBox2, &DropDownComboBox::closedUp, this, &TMeasLength::ComboBox2CloseUp);
    // Commits only when the field has really lost focus. Enter and Esc are committed by
    // eventFilter instead, and a rejected value puts the focus back without committing a second
    // time.
    connect(ui->Edit1, &QLineEdit::editingFinished, this, [this] {
        if (!ui->Edit1->hasFocus())
            Edit1Exit();
    });
    ui->Edit1->installEventFilter(this);
    // MeasCables always ends with one blank record for the user-type item. Before SetCables runs,
    // MeasCableCount is 0, so that record sits at index 0.
    MeasCables << TCableRecord{};
    // The device side needs the window so that it can hand its reports back to it.
    side_->owner = this;
}

TMeasLength::~TMeasLength() = default;

// Keeps only records that have a name and stops once CableLimit have been kept. For example, a
// table of 120 records whose first 110 are named yields 99. The user type is reset to its
// defaults, and the trailing blank record is appended again for the user item.
void TMeasLength::SetCables(const CableDictionary &dictionary)
{
    MeasCables.clear();
    for (int i = 0; i < dictionary.DeviceCount && MeasCables.size() < CableLimit; ++i) {
        const TCableRecord &record = dictionary.DeviceTable[std::size_t(i)];
        if (!record.Name.isEmpty())
            MeasCables << TCableRecord{record.Name, record.Kuk, record.R, 0, 0};
    }
    MeasCableCount = int(MeasCables.size());
    userType_ = UserCableType{};
    MeasCables << TCableRecord{};
}

// The user type is the item just after the dictionary records, at index MeasCableCount.
bool TMeasLength::userTypeChosen() const { return ui->ComboBox1->currentIndex() == MeasCableCount; }

double TMeasLength::chosenKuk() const
{
    const int item = ui->ComboBox1->currentIndex();
    if (item == MeasCableCount)
        return userType_.Kuk;
    // Falls back to a factor of 1.0 when nothing is selected (index -1) or the index is out of
    // range.
    return item >= 0 && item < MeasCableCount ? MeasCables[item].Kuk : 1.0;
}

void TMeasLength::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show asked for by the program sets the window up. A spontaneous show, such as
    // restoring after minimising, leaves the list and the scan alone.
    if (!event->spontaneous())
        FormShow();
}

// Runs at each programmatic show and after each impedance change. On the first run the list is
// still empty, so it loads the stored user type and looks up the remembered cable; later runs keep
// the current selection. It then refills the list, applies the choice and restarts the scan.
void TMeasLength::FormShow()
{
    LocalizeForm(this);
    makeRoomForCaption(*this);   // the caption of a language file may be longer still
    int select = ui->ComboBox1->currentIndex();
    if (ui->ComboBox1->count() == 0) {
        const StoredCableChoice stored = cablechoice::readStoredChoice(SettingsStore());
        userType_ = stored.user;
        QStringList names;
        for (int i = 0; i < MeasCableCount; ++i)
            names << MeasCables[i].Name;
        // Gives -1 when the remembered name is not among the records, and fillCableList turns that
        // into item 0.
        select = cablechoice::itemForRememberedName(names, stored.lastCableName, -1);
    }
    fillCableList(select);
    ComboBox1CloseUp();
    // The scan lives on the device's thread, so its restart is posted there rather than called
    // directly.
    DeviceThread::instance().post([side = side_] { side->scan.restart(); });
    resumeMeasuring();
    ui->Label4->setText(QString::fromLatin1(KukUnitLabel(GetKukUnit())));
}

void TMeasLength::fillCableList(int select)
{
    // No signal of the list reaches the window while the list is cleared and refilled.
    const QSignalBlocker blocker(ui->ComboBox1);
    ui->ComboBox1->clear();
    for (int i = 0; i < MeasCableCount; ++i)
        ui->ComboBox1->addItem(cablechoice::cableItemText(MeasCables[i].Name, MeasCables[i].R));
    ui->ComboBox1->addItem(cablechoice::cableItemText(userTypeName(), userType_.R));
    // Both 0 and -1 select the first item. For example, an unknown remembered cable falls back to
    // the first record, or to the user type when MeasCableCount is 0.
    ui->ComboBox1->setCurrentIndex(select > 0 ? select : 0);
}

// After a pick, a rebuild or a failed tick alike: the link is held again when it was let go, and
// the ticks run. A tick that still cannot hold it says so, and the next one tries again.
void TMeasLength::resumeMeasuring()
{
    holdLink();
    timer1_->start();
}

void TMeasLength::holdLink()
{
    // The hold is taken on the device's thread and its result is reported back, so linkHeld_
    // changes only when the window handles that report.
    DeviceThread::instance().post([side = side_] {
        side->report([held = side->hold.hold()](TMeasLength &window) { window.linkHeld_ = held; });
    });
}

void TMeasLength::releaseLink()
{
    // linkHeld_ drops at once on the window's side; the actual release follows later on the
    // device's thread.
    linkHeld_ = false;
    DeviceThread::instance().post([side = side_] { side->hold.release(); });
}

void TMeasLength::SetScanLink(LengthScanLink link)
{
    // The link is moved into the posted task and assigned there, so side_->link is only ever
    // written on the device's thread.
    DeviceThread::instance().post([side = side_, link = std::move(link)] { side->link = link; });
}

const CableLengthScan &TMeasLength::Scan() const
{
    return side_->scan;
}

void TMeasLength::showLengthCurrent(bool current)
{
    lengthCurrent_ = current;
    QPalette palette = ui->StaticText1->palette();
    palette.setColor(QPalette::WindowText, current ? QColor(Qt::black) : QColor(Qt::gray));
    // The attenuation label takes the same palette as the length, so both grey or darken together.
    for (QLabel *label : {ui->StaticText1, ui->Label6})
        label->setPalette(palette);
}

void TMeasLength::ComboBox1CloseUp()
{
    const bool user = userTypeChosen();
    ui->Edit1->setEnabled(user);
    ui->ComboBox2->setEnabled(user);
    const int item = ui->ComboBox1->currentIndex();
    // The impedance to show is the user type's own, the chosen record's, or 50 Ω when no valid
    // item is selected.
    const double r = user ? userType_.R : item >= 0 && item < MeasCableCount ? MeasCables[item].R : 50.0;
    ui->Edit1->setText(cablechoice::shownKukText(chosenKuk(), GetKukUnit(), 3));
    {
        const QSignalBlocker blocker(ui->ComboBox2);
        // Index 0 is 50 Ω and any other value shows 75 Ω. The set is blocked so that it does not
        // count as the user's change.
        ui->ComboBox2->setCurrentIndex(r == 50.0 ? 0 : 1);
    }
    // The length shown was measured with the cable chosen before, until a scan completes.
    showLengthCurrent(false);
    resumeMeasuring();
}

void TMeasLength::pickCable()
{
    // Only the user's pick is remembered: the first item the window falls back to when the
    // remembered cable is not in the table, or the list rebuilt, leaves the remembered one.
    const int item = ui->ComboBox1->currentIndex();
    SettingsStore settings;
    // The user type, or an out-of-range selection, stores an empty name.
    cablechoice::rememberCableName(settings, userTypeChosen() || item < 0 || item >= MeasCableCount ? QString() : MeasCables[item].Name);
    ComboBox1CloseUp();
}

void TMeasLength::ComboBox1DropDown()
{
    // Ticks pause while the list is open, and ComboBox1CloseUp resumes them.
    timer1_->stop();
    showLengthCurrent(false);
}

void TMeasLength::ComboBox2DropDown()
{
    timer1_->stop();
    showLengthCurrent(false);
}

void TMeasLength::writeUserType()
{
    // Both values of the user type are written each time either of them changes.
    SettingsStore settings;
    settings.writeString(QStringLiteral("UserCDec"), cablechoice::userKukText(userType_.Kuk));
    settings.writeString(QStringLiteral("UserWR"), cablechoice::userImpedanceTextPadded(userType_.R));
}

void TMeasLength::ComboBox2CloseUp()
{
    // Index 0 means 50 Ω; any other index means 75 Ω.
    userType_.R = ui->ComboBox2->currentIndex() == 0 ? 50.0 : 75.0;
    writeUserType();
    // The list text shows the new impedance and the scan starts over.
    FormShow();
}

void TMeasLength::Edit1Exit()
{
    const int mode = GetKukUnit();
    const std::optional<double> kuk = cablechoice::acceptTypedKuk(ui->Edit1->text(), mode);
    // A rejected entry restores the last accepted factor in the current unit and keeps the field
    // focused with its text selected, so the user has to correct it.
    if (!kuk) {
        ui->Edit1->setText(cablechoice::shownKukText(userType_.Kuk, mode, 3));
        ui->Edit1->setFocus();
        ui->Edit1->selectAll();
        return;
    }
    // An accepted entry is shown reformatted and becomes the user type's factor before it is
    // stored.
    ui->Edit1->setText(cablechoice::shownKukText(*kuk, mode, 3));
    userType_.Kuk = *kuk;
    writeUserType();
}

bool TMeasLength::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter and Esc commit the field; Esc here does not close the window.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            Edit1Exit();
            // Consumed, so neither the line edit nor the dialog sees these keys from the field.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMeasLength::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !ui->Edit1->hasFocus()) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;   // no default button to press
    QDialog::keyPressEvent(event);
}

void TMeasLength::closeEvent(QCloseEvent *event)
{
    // The timer stops first, so no new tick is posted after the release. With WA_DeleteOnClose the
    // window is deleted after it closes.
    timer1_->stop();
    releaseLink();
    QDialog::closeEvent(event);
}

void TMeasLength::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter canvas(this);
    // Fills the whole client area with the light-blue-to-white gradient.
    DrawGradient(canvas, 0, 0, width(), height(), GradientLightBlue, GradientWhite);
}

void TMeasLength::showFailure()
{
    ui->StaticText1->setText(lengthscan::failureText());
    showLengthCurrent(false);
    showIndicator(Indicator::Red);
}

void TMeasLength::showIndicator(Indicator indicator)
{
    indicator_ = indicator;
    // Teal is the resting colour. Ticks that ask for it swap between lime and teal, and red marks
    // a failure.
    const char *colour = indicator == Indicator::Red ? "#ff0000" : indicator == Indicator::Lime ? "#00ff00" : "#008080";
    ui->Shape1->setStyleSheet(
        QStringLiteral("QFrame#Shape1 { background: %1; border: 1px solid black; border-radius: 6px; }")
            .arg(QString::fromLatin1(colour)));
}

void TMeasLength::Timer1Timer()
{
    // Skips the tick while one is out, or while DeviceThread::waiting() is true.
    if (measuring_ || DeviceThread::waiting())
        return;
    // Factor, impedance and unit are read on the window's thread and copied into the task, so the
    // device's thread never touches the widgets.
    const double kuk = chosenKuk();
    // Index 1 is the 75 Ω item; any other index measures at 50 Ω.
    const int impedance = ui->ComboBox2->currentIndex() == 1 ? 75 : 50;
    const int units = LinkPublished().lengthUnits;
    LinkSuppressStatus();
    if (fillParamPanel_)
        fillParamPanel_(units);
    LinkRestoreStatus();
    measuring_ = true;
    DeviceThread::instance().post([side = side_, kuk, impedance, units] {
        TickResult result;
        int unit = units;   // the scan's commands take the device's unit as it reports it
        // Each tick takes the hold again, so the tick after a failure retries the link.
        result.held = side->hold.hold();
        if (!result.held) {
            result.outcome.failed = true;
        } else {
            // The callback runs while the tick is still busy and sends a section text straight to
            // Label1, so the section shows before the tick's result arrives.
            result.outcome = side->scan.tick(kuk, impedance, side->link, unit,
                                             [&side](const LengthTickOutcome &before) {
                                                 if (!before.section)
                                                     return;
                                                 side->report([section = *before.section](TMeasLength &window) {
                                                     window.ui->Label1->setText(section);
                                                 });
                                             });
            if (result.outcome.failed) {
                // The timer keeps running, and the next tick holds the link again.
                side->hold.release();
                result.held = false;
            }
            // The scan block is read after the tick, so showTick can decide whether the outcome's
            // section text may still be shown.
            result.scanBlock = side->scan.ScanBlock();
        }
        // The result is copied into the report and shown on the window's thread.
        side->report([result](TMeasLength &window) { window.showTick(result); });
    });
}

void TMeasLength::TickToEnd()
{
    // If a tick is already out, Timer1Timer returns at once and only the settle takes place.
    Timer1Timer();
    DeviceThread::instance().settle();
}

// Clears measuring_ so the next tick may run, and records whether the link is held. A failure
// shows the failure text and stops there. Otherwise each part of the outcome that is present
// updates its own label; for example, two toggles in a row turn the indicator teal→lime→teal.
void TMeasLength::showTick(const TickResult &result)
{
    measuring_ = false;
    linkHeld_ = result.held;
    const LengthTickOutcome &outcome = result.outcome;
    if (outcome.failed) {
        showFailure();
        return;
    }
    if (outcome.length) {
        ui->StaticText1->setText(*outcome.length);
        showLengthCurrent(true);
    }
    if (outcome.toggleIndicator)
        showIndicator(indicator_ == Indicator::Lime ? Indicator::Teal : Indicator::Lime);
    if (outcome.attenuation)
        ui->Label6->setText(*outcome.attenuation);
    // The section text is applied here only when the scan reports block 0.
    if (outcome.section && result.scanBlock == 0)
        ui->Label1->setText(*outcome.section);
}

// ---- the command --------------------------------------------------------------------------

bool RunCableLengthCommand(QWidget *owner, const CableLengthCommandHooks &hooks)
{
    // When there is no dictionary or the table cannot be read, nothing opens and control mode is
    // not paused.
    if (!DictCable || !DictCable->ReadFromDevice())
        return false;
    if (hooks.pauseControlMode)
        hooks.pauseControlMode();
    // Held through a QPointer because the window deletes itself once closed and may be gone after
    // it has run.
    QPointer<TMeasLength> window = new TMeasLength(owner);
    window->SetCables(*DictCable);
    window->SetFillParamPanel(hooks.fillParamPanel);
    if (hooks.runWindow)
        hooks.runWindow(*window);
    else
        window->exec();
    // A window still alive after running, such as one whose runWindow returned without closing it,
    // is closed here. Closing stops its timer and releases the link.
    if (window)
        window->close();
    if (hooks.afterWindowClosed)
        hooks.afterWindowClosed();
    return true;
}
