/*
 * Runs the main window's control mode: the live reflectogram document, its LiveAcquisition loop,
 * and the panels for cable, range, pulse, impedance, gain, averaging, offset and the typed
 * velocity factor. toggleControlMode starts or ends the mode. startControlMode reads the device's
 * cable table, calibrates, builds the live document and its loop, then applies the remembered
 * cable. Each panel change goes through ApplyParamPanel, which writes the live header and hands
 * the values to LiveAcquisition; the device's length unit comes back through unitArrived.
 * RefreshPanels fills the lists for the live document, or shows a stored reflectogram's own values
 * read-only.
 */
#include "shell/ControlModePart.h"

#include "device/CableDictionary.h"
#include "device/DeviceThread.h"
#include "device/DictCableForm.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "documents/LiveAcquisition.h"
#include "documents/RGForm.h"
#include "documents/RGParams.h"
#include "localisation/Localize.h"
#include "localisation/Progcontrol.h"
#include "platform/CodePage.h"
#include "platform/DropDownComboBox.h"
#include "platform/Numbers.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/UpDownBar.h"
#include "shell/ControlModeRules.h"
#include "shell/FrameChildren.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {
// The user type's name in a live header.
constexpr char UserTypeName[] = "USER TYPE";

void setCableName(TRGHeader &header, const QString &name)
{
    // The field is zeroed first and at most capacity minus one bytes are copied, so the name
    // always ends with at least one NUL byte. Longer names are cut by their code page 1251 bytes,
    // not by characters.
    header.CableName.fill('\0');
    const QByteArray bytes = toCp1251(name).left(TRGHeader::CableNameCapacity - 1);
    std::copy(bytes.begin(), bytes.end(), header.CableName.begin());
}

// The device the link reaches: its port, and the device's number on USB.
QString deviceInUse()
{
    const LinkSnapshot link = LinkPublished();
    // On USB the device number is appended to the port name, so two devices on the same port give
    // different strings; the cable notice uses this to tell devices apart.
    return link.usesUsb() ? link.portName + QString::number(link.usbDeviceNumber) : link.portName;
}
} // namespace

ControlModePart::ControlModePart(const Widgets &widgets, Frame frame, ExchangeGate &gate, QWidget *owner)
    : QObject(owner), w_(widgets), frame_(std::move(frame)), gate_(gate), owner_(owner)
{
    // The command's mark shows what the refresh found, and the command reads it as it was: a
    // checkable item toggles itself on a click, so that toggle is undone first.
    connect(w_.N18, &QAction::triggered, this, [this](bool checked) {
        w_.N18->setChecked(!checked);
        toggleControlMode();
    });
    connect(w_.ToolButton8, &QAbstractButton::clicked, this, &ControlModePart::startLive);
    connect(w_.ToolButton9, &QAbstractButton::clicked, this, &ControlModePart::stopLive);
    connect(w_.ComboBox1, &QComboBox::activated, this, &ControlModePart::pickCable);
    connect(w_.ComboBox2, &QComboBox::activated, this, &ControlModePart::applyRange);
    connect(w_.ComboBox3, &QComboBox::activated, this, &ControlModePart::applyPulse);
    connect(w_.ComboBox4, &QComboBox::activated, this, &ControlModePart::applyImpedance);
    // Opening any of the four lists pauses the device exchange through the gate, and closing it
    // resumes the exchange; see pauseForList.
    for (DropDownComboBox *list : {w_.ComboBox1, w_.ComboBox2, w_.ComboBox3, w_.ComboBox4}) {
        connect(list, &DropDownComboBox::droppedDown, this, &ControlModePart::pauseForList);
        connect(list, &DropDownComboBox::closedUp, this, &ControlModePart::resumeAfterList);
    }
    connect(w_.UpDown1, &UpDownBar::positionChanged, this, &ControlModePart::stepGain);
    connect(w_.UpDown2, &UpDownBar::positionChanged, this, &ControlModePart::stepAveraging);
    // The offset up-down never moves: only the direction of a click counts.
    w_.UpDown3->setKeptInPlace(true);
    connect(w_.UpDown3, &UpDownBar::stepped, this, &ControlModePart::stepOffset);
    // The filter routes Enter, Return, Escape and focus loss on the velocity-factor field to
    // applyTypedFactor.
    w_.Edit5->installEventFilter(this);
}

ControlModePart::~ControlModePart() = default;

TRGDoc *ControlModePart::LiveDocument() const
{
    // The frame shares one pointer slot for the live document with this part; null means control
    // mode is off.
    return frame_.controlModeDocument ? frame_.controlModeDocument->data() : nullptr;
}

bool ControlModePart::LiveInFront() const
{
    TRGDoc *live = LiveDocument();
    // While startControlMode runs, starting_ counts the new document as in front before it is
    // shown, so the panel calls made during start act on it.
    return live && (starting_ || (frame_.activeDocument && frame_.activeDocument() == live));
}

QList<TRGDoc *> ControlModePart::liveDocuments() const
{
    // Every MDI child whose document is marked Live is collected, not only the one in the shared
    // slot, so endControlMode closes them all.
    QList<TRGDoc *> live;
    for (QMdiSubWindow *child : w_.MDIArea->subWindowList())
        if (TRGDoc *document = documentOf(child); document && document->data().Live)
            live << document;
    return live;
}

bool ControlModePart::userTypeItem(int item) const
{
    // The user type is the item right after the device cables. With three listed cables it is item
    // 3, and with an empty table it is item 0.
    return item >= 0 && std::size_t(item) == listedCables_.size();
}

TCableRecord ControlModePart::recordOf(int item) const
{
    // The list's own copies: the dictionary may have changed its table since the list was built.
    if (item >= 0 && std::size_t(item) < listedCables_.size())
        return listedCables_[std::size_t(item)];
    // Any item outside the cable list, -1 included, yields the user type's record: its stored
    // factor and impedance, with the last two fields zero.
    return TCableRecord{QString::fromLatin1(UserTypeName), userType_.Kuk, userType_.R, 0, 0};
}

// ---- the command ------------------------------------------------------------------------------

void ControlModePart::toggleControlMode()
{
    // The mark is the state the last refresh set, since the triggered handler undid Qt's own
    // toggle; a marked command ends the mode.
    if (w_.N18->isChecked()) {
        endControlMode();
        return;
    }
    // There is one live document: with a stored reflectogram in front the command brings the
    // live one forward instead of starting a second.
    if (TRGDoc *live = LiveDocument()) {
        for (QMdiSubWindow *child : w_.MDIArea->subWindowList())
            if (child->widget() == live)
                w_.MDIArea->setActiveSubWindow(child);
        frame_.refresh();
        return;
    }
    startControlMode();
}

void ControlModePart::startControlMode()
{
    w_.N18->setChecked(true);
    // Without the dictionary or a readable cable table, the mark is taken back and the port error
    // is shown; no document is made.
    if (!DictCable || !DictCable->ReadFromDevice()) {
        w_.N18->setChecked(false);
        showMessage(owner_, LinkStatusText(), GetMsg(QStringLiteral("Ошибка при работе с портом"), 2),
                    prompt::Buttons::Ok, prompt::Icon::Error);
        frame_.refresh();
        return;
    }
    // A failed calibration is reported by the link; the live mode starts anyway.
    DeviceThread::instance().await([] { LinkCalibrate(); });

    // The document stays owned here until showLiveDocument takes it, but the shared slot already
    // points at it, so LiveDocument and LiveInFront see it during start.
    auto document = std::make_unique<TRGDoc>();
    frame_.wireLiveDocument(document.get());
    *frame_.controlModeDocument = document.get();
    starting_ = true;
    // The guard clears starting_ on every early return; the explicit clear before showing lets
    // focusLiveDocument act again once the document is on screen.
    const auto started = qScopeGuard([this] { starting_ = false; });
    chosenCable_.reset();
    cableFellBack_ = false;
    showCableNotice(QString());

    // This first refresh fills the cable list, so that item 0's factor can seed the header's
    // KukCode.
    RefreshPanels();
    w_.ComboBox1->setCurrentIndex(0);
    TRGHeader &header = document->data().Header;
    header.KukCode = KukCodeFromKuk(recordOf(0).Kuk);
    const QDateTime now = QDateTime::currentDateTime();
    // The year byte holds the year plus 48, modulo 256, so it wraps every 256 years.
    header.Year = std::uint8_t((now.date().year() + 48) % 256);
    header.Month = std::uint8_t(now.date().month());
    header.Day = std::uint8_t(now.date().day());
    header.Hour = std::uint8_t(now.time().hour());
    header.Minute = std::uint8_t(now.time().minute());
    live_ = std::make_unique<LiveAcquisition>(*document, this);
    // If setup fails, the unshown document is deleted and the shared slot cleared, so nothing is
    // left pointing at it.
    if (!live_->setup()) {
        live_.reset();
        document.reset();
        *frame_.controlModeDocument = nullptr;
        frame_.refresh();
        return;
    }
    // The live loop goes with its document; the device's thread stays for the next command.
    connect(document.get(), &TRGDoc::documentDestroyed, this, [this] { live_.reset(); });
    RefreshPanels();
    // The stored user type and last cable name are read and the matching item is selected (item 0
    // when selectRememberedCable finds none). applyCable then sends that choice and remembers it,
    // since cableFellBack_ was cleared above.
    const StoredCableChoice stored = cablechoice::readStoredChoice(SettingsStore());
    userType_ = stored.user;
    selectRememberedCable(stored.lastCableName, 0);
    applyCable();
    starting_ = false;
    frame_.showLiveDocument(std::move(document));
    frame_.refresh();
}

void ControlModePart::endControlMode()
{
    w_.N18->setChecked(false);
    showCableNotice(QString());
    // Acquisition is stopped before its documents close; the documentDestroyed connection also
    // resets live_ when a document is destroyed.
    if (live_)
        live_->startStop(false);
    for (TRGDoc *live : liveDocuments()) {
        // A document inside an MDI child closes through its child window; one without a child
        // closes itself.
        if (auto *child = qobject_cast<QMdiSubWindow *>(live->parentWidget()))
            child->close();
        else
            live->close();
    }
    *frame_.controlModeDocument = nullptr;
    live_.reset();
    frame_.refresh();
}

void ControlModePart::selectRememberedCable(const QString &lastCableName, int noMatch)
{
    QStringList names;
    // The loop stops before the last item, so only the device cables are searched and the user
    // type is never matched by name. With a stored reflectogram's single item, no names are
    // passed.
    for (int item = 0; item < w_.ComboBox1->count() - 1; ++item)
        names << recordOf(item).Name;
    w_.ComboBox1->setCurrentIndex(cablechoice::itemForRememberedName(names, lastCableName, noMatch));
}

void ControlModePart::AfterCableLengthWindow()
{
    TRGDoc *live = LiveDocument();
    // Nothing happens when there is no live document or it is hidden.
    if (!live || !live->isVisible())
        return;
    // The command read the device table again before the window opened.
    if (LiveInFront())
        fillCableList();
    ApplyParamPanel();
    const StoredCableChoice stored = cablechoice::readStoredChoice(SettingsStore());
    userType_ = stored.user;
    // The current item is passed as noMatch, whereas startControlMode passes item 0.
    selectRememberedCable(stored.lastCableName, w_.ComboBox1->currentIndex());
    applyCable();
}

// ---- the panels -------------------------------------------------------------------------------

void ControlModePart::AfterDictionaryWindow()
{
    if (!LiveInFront())
        return;
    // Closing the dictionary is not a choice of the user's: the remembered cable stays.
    fillCableList();
    applyCableChoice(false);
}

bool ControlModePart::fillCableList()
{
    // With no dictionary the list holds only the user type.
    listedCables_ = DictCable ? cablechoice::offeredDeviceCables(*DictCable) : std::vector<TCableRecord>{};
    w_.ComboBox1->clear();
    for (const TCableRecord &record : listedCables_)
        w_.ComboBox1->addItem(cablechoice::cableItemText(record.Name, record.R));
    const QString userTypeText = GetMsg(QStringLiteral("Пользовательский тип"), 4);
    w_.ComboBox1->addItem(userTypeText);
    // A user factor below 0.001, zero or negative included, is reset to 1.0.
    if (userType_.Kuk < 0.001)
        userType_.Kuk = 1.0;

    const int userItem = int(listedCables_.size());
    // With no choice yet, as right after start, the first item is selected: the first device
    // cable, or the user type when the table is empty. Only the fallback path at the end returns
    // false.
    if (!chosenCable_) {
        w_.ComboBox1->setCurrentIndex(0);
        return true;
    }
    if (chosenCable_->user) {
        w_.ComboBox1->setCurrentIndex(userItem);
        return true;
    }
    if (const std::optional<std::size_t> item = cablechoice::findChosenCable(listedCables_, chosenCable_->record)) {
        w_.ComboBox1->setCurrentIndex(int(*item));
        return true;
    }
    // The chosen cable left the device table (deleted, renamed, or another device answers):
    // the live document must not go on with a record the user never picked.
    const QString gone = chosenCable_->record.Name;
    // The fallback becomes the chosen cable itself, so later refreshes keep the user type instead
    // of searching the table again.
    chosenCable_ = ChosenCable{true, recordOf(userItem)};
    cableFellBack_ = true;
    w_.ComboBox1->setCurrentIndex(userItem);
    showCableNotice(GetMsg(QStringLiteral("Кабеля \"%1\" нет в приборе, выбран \"%2\""), 113).arg(gone, userTypeText));
    return false;
}

void ControlModePart::showCableNotice(const QString &text)
{
    cableNotice_ = text;
    // The device in use when the notice is set is recorded, so updateCableNotice can drop the
    // notice once another device answers.
    cableNoticeDevice_ = deviceInUse();
    updateCableNotice();
}

void ControlModePart::updateCableNotice()
{
    // Another device has its own table: what was missing from the last one says nothing of it.
    if (!cableNotice_.isEmpty() && deviceInUse() != cableNoticeDevice_)
        cableNotice_.clear();
    if (!w_.CableNotice)
        return;
    // The label shows only while there is notice text and the live document is in front; its text
    // and size change only when the text differs.
    const bool shown = !cableNotice_.isEmpty() && LiveInFront();
    if (shown && w_.CableNotice->text() != cableNotice_) {
        w_.CableNotice->setText(cableNotice_);
        w_.CableNotice->adjustSize();
    }
    w_.CableNotice->setVisible(shown);
}

void ControlModePart::fillRangeList(int unit)
{
    // Drawing is off during the refill. rangeListUnit_ records the unit the texts are in, which
    // FillParamPanel compares against.
    w_.ComboBox2->setUpdatesEnabled(false);
    w_.ComboBox2->clear();
    w_.ComboBox2->addItems(controlmode::rangeListTexts(unit));
    w_.ComboBox2->setUpdatesEnabled(true);
    rangeListUnit_ = unit;
}

void ControlModePart::RefreshPanels()
{
    updateCableNotice();
    TRGDoc *live = LiveInFront() ? LiveDocument() : nullptr;
    bool fellBack = false;
    if (live) {
        // Selections are saved only while the pulse list has more than one item, that is, while it
        // holds the live lists and not a stored reflectogram's single value. An empty range
        // selection saves item 3.
        if (w_.ComboBox3->count() > 1) {
            savedRange_ = w_.ComboBox2->currentIndex();
            savedPulse_ = w_.ComboBox3->currentIndex();
        }
        if (w_.ComboBox2->currentIndex() < 0)
            savedRange_ = 3;
        if (!fillCableList())
            fellBack = true;
        fillRangeList(LinkPublished().lengthUnits);
        if (savedRange_ >= 0 && savedRange_ < w_.ComboBox2->count())
            w_.ComboBox2->setCurrentIndex(savedRange_);
        w_.ComboBox3->clear();
        w_.ComboBox3->addItems(controlmode::pulseListTexts());
        w_.ComboBox3->setCurrentIndex(0);
        if (savedPulse_ >= 0 && savedPulse_ < w_.ComboBox3->count())
            w_.ComboBox3->setCurrentIndex(savedPulse_);
        // The fallback reaches the live document at once, with the other panels as they stand.
        if (fellBack)
            applyCableChoice(false);
    }
    // With no live document in front, the active document's values fill the edits, and its header
    // picks the impedance item.
    TRGDoc *shown = live ? live : (frame_.activeDocument ? frame_.activeDocument() : nullptr);
    if (!shown)
        return;
    TRGParams params;
    shown->GetParams(params);
    w_.Edit4->setText(controlmode::gainText(params.GainDb));
    w_.Edit5->setText(formatC("%4.3f", params.ShownKuk));
    w_.Edit6->setText(controlmode::averagingText(params.Averages));
    w_.Edit7->setText(controlmode::offsetText(params.OffsetPct));
    // The filter is auto-selected only for the live document, and only while its check box exists
    // and is shown.
    if (live && w_.CheckBox1 && !w_.CheckBox1->isHidden() && frame_.autoSelectFilter)
        frame_.autoSelectFilter();
    if (!live)
        showStoredDocument(*shown);
    w_.ComboBox4->clear();
    w_.ComboBox4->addItems(controlmode::impedanceListTexts());
    w_.ComboBox4->setCurrentIndex(controlmode::storedImpedanceItem(shown->data().Header));
}

void ControlModePart::showStoredDocument(TRGDoc &document)
{
    // A stored reflectogram's own values, read only: each list holds just that value.
    TRGParams params;
    document.GetParams(params);
    const std::pair<QComboBox *, QString> lists[] = {
        {w_.ComboBox1, controlmode::storedCableText(document.data().Header)},
        {w_.ComboBox2, controlmode::storedRangeText(params)},
        {w_.ComboBox3, controlmode::storedPulseText(params)},
    };
    for (const auto &[list, text] : lists) {
        list->clear();
        list->addItem(text);
        list->setCurrentIndex(0);
    }
    // A unit of -1 marks the range list as holding a stored value, so FillParamPanel leaves it
    // alone until applyCableChoice or fillRangeList sets a real unit.
    rangeListUnit_ = -1;
}

void ControlModePart::FillParamPanel(int unit)
{
    // The list follows the device's unit at once; it is left alone while it shows a stored
    // reflectogram's range.
    if (rangeListUnit_ < 0 || unit == rangeListUnit_)
        return;
    // The selected index is restored after the refill, so a change of unit keeps the same range
    // item.
    const int selected = w_.ComboBox2->currentIndex();
    fillRangeList(unit);
    w_.ComboBox2->setCurrentIndex(selected);
}

void ControlModePart::ApplyParamPanel()
{
    if (!LiveInFront())
        return;
    TRGDoc *live = LiveDocument();
    RGDocData &data = live->data();
    TRGHeader &header = data.Header;
    // An empty cable list gives item -1, which recordOf turns into the user type's record.
    const int item = w_.ComboBox1->currentIndex();
    const TCableRecord record = recordOf(item);

    header.KukCode = KukCodeFromKuk(record.Kuk);
    if (w_.ComboBox2->currentIndex() >= 0)
        header.RangeExp = std::uint8_t(w_.ComboBox2->currentIndex());
    header.GainCode = std::uint8_t(w_.UpDown1->position());
    // The averaging position is an exponent: position 3 stores 1 << 3 = 8 averages.
    header.Averages = std::uint8_t(1 << w_.UpDown2->position());
    // GetParams can change the point count N. When it does, the view is reset to the whole trace,
    // from 0 to N - 1.
    const int countBefore = data.N;
    TRGParams params;
    live->GetParams(params);
    if (data.N != countBefore) {
        data.ViewFirst = 0;
        data.ViewLast = data.N - 1;
    }
    // An empty pulse list (index -1) stores pulse 0.
    header.Pulse = std::uint16_t(std::max(0, w_.ComboBox3->currentIndex()));
    // The chosen cable is recorded only when an item is selected; whether it is the user type is
    // taken from its position in the list.
    if (item >= 0)
        chosenCable_ = ChosenCable{userTypeItem(item), record};
    header.Impedance = std::uint8_t(std::trunc(record.R));
    setCableName(header, record.Name);

    // GetParams runs again after the pulse, impedance and name are set, so that params holds the
    // values sent below.
    live->GetParams(params);
    // What a pick or a click chose holds from now on: coming back to the live document later
    // shows it, and no later command sends another value.
    savedRange_ = header.RangeExp;
    savedPulse_ = header.Pulse;
    // The command goes out on the device's thread between two exchanges of the tick in progress,
    // merged with the changes that come before it goes; the header takes the device's length
    // unit when its reply arrives.
    LiveAcquisition::PanelParams sent;
    sent.gainDb = params.GainDb;
    sent.pulseNs = int(std::trunc(params.PulseNs));
    sent.averages = params.Averages;
    sent.impedance = std::uint8_t(std::trunc(record.R));
    sent.offset = header.Offset;
    // The range is sent as a power of two, with the exponent capped at RangeCount - 1: RangeExp 3
    // sends 8. The callback holds a QPointer, so a reply that arrives after this part is gone does
    // nothing.
    if (live_)
        live_->changePanel(sent, 1 << std::min<int>(header.RangeExp, controlmode::RangeCount - 1),
                           [self = QPointer<ControlModePart>(this)](int unit) {
                               if (self)
                                   self->unitArrived(unit);
                           });
    live->FormActivate();
}

void ControlModePart::unitArrived(int unit)
{
    // The range list is relabelled first. The header's unit is written, and the document redrawn,
    // only when the unit differs.
    FillParamPanel(unit);
    TRGDoc *live = LiveDocument();
    if (!live || live->data().Header.Units == unit)
        return;
    live->data().Header.Units = std::uint8_t(unit);
    live->FormActivate();
}

void ControlModePart::focusLiveDocument()
{
    TRGDoc *live = LiveDocument();
    // This does nothing while starting, so the start sequence's panel calls do not switch windows
    // before showLiveDocument runs.
    if (!live || starting_)
        return;
    for (QMdiSubWindow *child : w_.MDIArea->subWindowList())
        if (child->widget() == live && w_.MDIArea->activeSubWindow() != child)
            w_.MDIArea->setActiveSubWindow(child);
}

void ControlModePart::applyCable() { applyCableChoice(true); }

void ControlModePart::pickCable()
{
    // A pick by the user ends any fallback, so applyCableChoice remembers this cable and clears
    // the notice.
    cableFellBack_ = false;
    applyCableChoice(true);
}

void ControlModePart::applyCableChoice(bool remember)
{
    if (!LiveInFront())
        return;
    ApplyParamPanel();
    LiveDocument()->data().PrePulse = 0.0;
    const int item = w_.ComboBox1->currentIndex();
    const bool user = userTypeItem(item);
    // The factor field and the impedance list can be edited only for the user type.
    w_.Edit5->setEnabled(user);
    w_.ComboBox4->setEnabled(user);
    // The user type is remembered as the empty name, never by its header name. A fallback is
    // not the user's choice and leaves the remembered one alone, and it stays noted until the
    // user chooses: whatever applies the panels again meanwhile (a range, a pulse, the
    // settings dialog closed) remembers nothing.
    if (remember && !cableFellBack_) {
        showCableNotice(QString());
        SettingsStore settings;
        cablechoice::rememberCableName(settings, user ? QString() : recordOf(item).Name);
    }
    if (item >= 0) {
        const int units = LinkPublished().lengthUnits;
        const QStringList ranges = controlmode::rangeListTexts(units);
        const int selected = w_.ComboBox2->currentIndex();
        // When the item count matches, texts are replaced in place; otherwise the list is
        // refilled. In both cases the earlier index is put back if it moved.
        if (w_.ComboBox2->count() == ranges.size()) {
            for (int i = 0; i < ranges.size(); ++i)
                w_.ComboBox2->setItemText(i, ranges[i]);
        } else {
            fillRangeList(units);
        }
        rangeListUnit_ = units;
        if (w_.ComboBox2->currentIndex() != selected)
            w_.ComboBox2->setCurrentIndex(selected);
        const TCableRecord record = recordOf(item);
        w_.Edit5->setText(controlmode::kukFieldText(record.Kuk, GetKukUnit()));
        // Item 1 is 75 ohms and item 0 is 50 ohms, as applyImpedance reads them; any other
        // impedance shows item 0.
        w_.ComboBox4->setCurrentIndex(record.R == 75.0 ? 1 : 0);
    }
    focusLiveDocument();
}

void ControlModePart::applyRange()
{
    applyCable();
    if (TRGDoc *live = LiveDocument(); live && frame_.refreshDocList)
        frame_.refreshDocList(10, live);
}

void ControlModePart::applyPulse()
{
    applyCable();
    // pulseChosen is emitted only while the live document is in front.
    if (LiveInFront())
        Q_EMIT pulseChosen();
    focusLiveDocument();
}

void ControlModePart::writeUserType(int impedance)
{
    SettingsStore settings;
    // The user type's factor and impedance are kept in settings as UserCDec and UserWR, apart from
    // the remembered cable name.
    settings.writeString(QStringLiteral("UserCDec"), cablechoice::userKukText(userType_.Kuk));
    settings.writeString(QStringLiteral("UserWR"), cablechoice::userImpedanceText(impedance));
}

void ControlModePart::applyTypedFactor()
{
    if (!LiveInFront())
        return;
    const std::optional<double> kuk = cablechoice::acceptTypedKuk(w_.Edit5->text(), GetKukUnit());
    // A text that acceptTypedKuk rejects keeps focus in the field, and RefreshPanels puts the
    // document's factor back into it.
    if (!kuk) {
        w_.Edit5->setFocus();
        RefreshPanels();
        return;
    }
    // Impedance item 0 means 50 ohms and any other item 75 ohms, the same reading applyImpedance
    // uses.
    const int impedance = w_.ComboBox4->currentIndex() == 0 ? 50 : 75;
    userType_.Kuk = *kuk;
    writeUserType(impedance);
    ApplyParamPanel();
    LiveDocument()->data().PrePulse = 0.0;
    RefreshPanels();
}

void ControlModePart::applyImpedance()
{
    if (!LiveInFront())
        return;
    const int impedance = w_.ComboBox4->currentIndex() != 0 ? 75 : 50;
    userType_.R = impedance;
    writeUserType(impedance);
    LiveDocument()->data().PrePulse = 0.0;
    ApplyParamPanel();
    focusLiveDocument();
}

void ControlModePart::pauseForList()
{
    TRGDoc *document = frame_.activeDocument ? frame_.activeDocument() : nullptr;
    // The pause is created once, from the gate, and only for a live document; a second drop-down
    // while it is held adds nothing. resumeAfterList releases it.
    if (document && document->data().Live && !listPause_)
        listPause_.emplace(gate_);
}

void ControlModePart::resumeAfterList() { listPause_.reset(); }

void ControlModePart::stepGain()
{
    if (!LiveInFront())
        return;
    ApplyParamPanel();
    TRGParams params;
    LiveDocument()->GetParams(params);
    w_.Edit4->setText(controlmode::gainText(params.GainDb));
}

void ControlModePart::stepAveraging()
{
    if (!LiveInFront())
        return;
    ApplyParamPanel();
    TRGParams params;
    LiveDocument()->GetParams(params);
    w_.Edit6->setText(controlmode::averagingText(params.Averages));
}

void ControlModePart::stepOffset(int direction)
{
    if (!LiveInFront())
        return;
    TRGDoc *live = LiveDocument();
    TRGParams params;
    live->GetParams(params);
    TRGHeader &header = live->data().Header;
    // The new offset code is worked out from the old one, the click direction and the current
    // gain; the label shows the raw code.
    header.Offset = std::int16_t(controlmode::offsetAfterClick(header.Offset, direction, params.GainDb));
    w_.Label10->setText(QStringLiteral("Код смещения: %1").arg(header.Offset));
    ApplyParamPanel();
    live->GetParams(params);
    w_.Edit7->setText(controlmode::offsetText(params.OffsetPct));
    ApplyParamPanel();
}

void ControlModePart::startStopAll(int start)
{
    if (live_)
        live_->startStop(start != 0);
}

void ControlModePart::showRunning(bool running)
{
    // A button shows itself pressed through its checked state: Qt releases a "down" button
    // when it is disabled.
    const auto press = [](QAbstractButton *button, bool pressed) {
        button->setCheckable(true);
        button->setChecked(pressed);
        // The pressed button is also disabled, so Start is enabled only while the loop is shown as
        // stopped.
        button->setEnabled(!pressed);
    };
    press(w_.ToolButton8, running);
    press(w_.ToolButton9, !running);
}

bool ControlModePart::startEnabled() const { return w_.ToolButton8->isEnabled(); }

void ControlModePart::ReapplyLiveState()
{
    // This sends the loop's current running state again through startStop; nothing happens without
    // a loop.
    if (live_)
        live_->startStop(live_->running());
}

bool ControlModePart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == w_.Edit5) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Enter, Return and Escape all apply the typed factor and are consumed here. Focus
            // loss applies it as well but still passes the event on.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                applyTypedFactor();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            applyTypedFactor();
        }
    }
    return QObject::eventFilter(watched, event);
}
