/*
 * Runs the cable dictionary dialog: one list shows the device's table, which always has
 * cabledict::TableSize numbered rows, and the other shows the local table read from a text file,
 * with LocalCount rows. Load, Save, Delete and Copy act on ActiveList, the table last made active
 * by focusing its list or clicking its group box. Each showing rereads the device table; a close
 * asked for during that reading is kept and carried out once showing is over. A second press on an
 * already selected row opens an in-place editor over the pressed cell: a combo for the impedance,
 * a line edit for the name or the factor. The editor state (EditList, EditItem, EditColumn, the
 * last pressed row of each list and committing_) is shared by the press, commit and cancel
 * handlers, and drag and drop moves records between the two tables.
 */
#include "device/DictCableForm.h"

#include "ui_DictCableForm.h"

#include "device/DictListView.h"
#include "device/LinkRQ624.h"
#include "device/LinkWidgets.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "localisation/Progcontrol.h"
#include "platform/Numbers.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScopeGuard>
#include <QShowEvent>

// The dialog most recently constructed; the destructor clears it only while it still names that
// dialog.
TDictCable *DictCable = nullptr;

namespace {
// Column 0 holds the row number. Columns NameColumn to FactorColumn are the ones a press can open
// an editor on, and ImpedanceColumn is edited with the combo instead of the line edit.
constexpr int NameColumn = 1;
constexpr int ImpedanceColumn = 2;
constexpr int FactorColumn = 3;
// In pixels; the second panel takes the rest of the status bar.
constexpr int StatusPanel0Width = 70;

// Caption of the warning boxes raised by tell and by the replace questions.
QString msgCaptionWarning() { return GetMsg(QStringLiteral("Предупреждение"), 72); }

// The group box caption for a dictionary file: its name without folder up to the first '.'
// ("my.cables.txt" -> "my"); the empty text when the name has no '.'.
QString fileCaption(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Only the first '.' counts, so "a.b.txt" gives "a"; a name that starts with '.' gives the
    // empty caption as well.
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? QString() : name.left(dot);
}

// Marks the active table's group box; the lists keep their own fonts, so only the caption changes.
void setBold(QWidget *groupBox, bool bold)
{
    QFont font = groupBox->font();
    font.setBold(bold);
    groupBox->setFont(font);
}

// The texts fill the columns from 1 on; columns beyond the list's length keep what they held.
void setRowTexts(QTreeWidgetItem *item, const QString &caption, const QStringList &texts)
{
    item->setText(0, caption);
    for (int column = 0; column < texts.size(); ++column)
        item->setText(column + 1, texts[column]);
}
} // namespace

// setupUi must run first: the fixed size is the designed size, and FormCreate reaches the designed
// widgets.
TDictCable::TDictCable(QWidget *owner) : QDialog(owner), ui_(std::make_unique<Ui::DictCable>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    FormCreate();
    DictCable = this;
}

TDictCable::~TDictCable()
{
    if (DictCable == this)
        DictCable = nullptr;
}

void TDictCable::FormCreate()
{
    // The lists' own fonts: a bold group box caption must not make its list bold.
    for (DictListView *list : {ui_->CableListView, ui_->LocalCableListView})
        list->setFont(font());

    // Both lists share the captions; the factor column's caption is then replaced by
    // setFactorCaptions for the current display mode.
    const QStringList captions{QStringLiteral("№ "), QStringLiteral("Название"), QStringLiteral("R, Ом"),
                               QStringLiteral("Кук")};
    ui_->CableListView->setHeaderLabels(captions);
    ui_->LocalCableListView->setHeaderLabels(captions);
    const int listWidth = ui_->CableListView->width();
    // Both lists take their widths from the device list's width, multiplied before the division so
    // small percentages do not round to zero. For example, 25 % of 403 pixels is 25 * 403 / 100 =
    // 100.
    for (int column = 0; column < 4; ++column) {
        const int width = ColumnPercent[column] * listWidth / 100;
        ui_->CableListView->setColumnWidth(column, width);
        ui_->LocalCableListView->setColumnWidth(column, width);
    }
    setKukRange();
    setFactorCaptions();
    // The device list keeps exactly TableSize rows for the dialog's life. They start blank;
    // showDeviceRows fills them from the table.
    for (int row = 0; row < cabledict::TableSize; ++row) {
        auto *item = new QTreeWidgetItem(ui_->CableListView);   // owned by the list
        setRowTexts(item, QString::number(row + 1), {QString(), QString(), QString()});
    }

    // setStatusText finds the second panel again by this object name.
    auto *panel0 = new QLabel(ui_->StatusBar1);
    panel0->setObjectName(QStringLiteral("StatusPanel0"));
    panel0->setFixedWidth(StatusPanel0Width);
    auto *panel1 = new QLabel(QStringLiteral("Справочник пуст"), ui_->StatusBar1);
    panel1->setObjectName(QStringLiteral("StatusPanel1"));
    panel1->setTextFormat(Qt::PlainText);
    ui_->StatusBar1->addWidget(panel0);
    ui_->StatusBar1->addWidget(panel1, 1);

    // A child of the list's viewport, so when shown it lies over the rows. It stays hidden until a
    // reading finds no device.
    deviceNotFound_ = new QLabel(ui_->CableListView->viewport());
    deviceNotFound_->setObjectName(QStringLiteral("DeviceNotFound"));
    deviceNotFound_->setTextFormat(Qt::PlainText);
    deviceNotFound_->setAlignment(Qt::AlignCenter);
    deviceNotFound_->setWordWrap(true);
    deviceNotFound_->hide();

    // Names never hold ';', which separates the fields of a dictionary file.
    ui_->EditValue->installEventFilter(this);
    // The filter turns Return, Enter and Escape in the editors, and focus leaving the line edit,
    // into commit or cancel. Both editors stay hidden until a cell is opened.
    ui_->cbWRSelect->installEventFilter(this);
    ui_->EditValue->hide();
    ui_->cbWRSelect->hide();

    connect(ui_->ButtonLoad, &QPushButton::clicked, this, &TDictCable::ButtonLoadClick);
    connect(ui_->ButtonSave, &QPushButton::clicked, this, &TDictCable::ButtonSaveClick);
    connect(ui_->ButtonDel, &QPushButton::clicked, this, &TDictCable::ButtonDelClick);
    connect(ui_->ButtonCopy, &QPushButton::clicked, this, &TDictCable::ButtonCopyClick);
    // The impedance is committed when the combo's drop-down closes, not on every change of the
    // index.
    connect(ui_->cbWRSelect, &DropDownComboBox::closedUp, this, &TDictCable::cbWRSelectCloseUp);

    DictListView *device = ui_->CableListView;
    DictListView *local = ui_->LocalCableListView;
    // The lists hand their presses, drag starts, drop checks, drops and keys to the handlers
    // below; the boolean hooks return the handlers' answers.
    connect(device, &DictListView::pressed, this, [this](const QPoint &at) { CableListViewMouseDown(at); });
    connect(local, &DictListView::pressed, this, [this](const QPoint &at) { LocalCableListViewMouseDown(at); });
    connect(local, &DictListView::doubleClicked, this, [this] { LocalCableListViewDblClick(); });
    device->startDragAllowed = [this] { return CableListViewStartDrag(); };
    local->startDragAllowed = [this] { return LocalCableListViewStartDrag(); };
    device->dropAccepted = [this](QObject *source, const QPoint &at) { return CableListViewDragOver(source, at); };
    local->dropAccepted = [this](QObject *source, const QPoint &at) { return LocalCableListViewDragOver(source, at); };
    device->dropped = [this](QObject *, const QPoint &at) { CableListViewDragDrop(at); };
    local->dropped = [this](QObject *, const QPoint &at) { LocalCableListViewDragDrop(at); };
    device->keyHandled = [this](QKeyEvent *event) { return CableListViewKeyDown(*event); };
    local->keyHandled = [this](QKeyEvent *event) { return LocalCableListViewKeyDown(*event); };
    // A click on a group box makes its table the active one, like focusing its list.
    ui_->GroupBox1->installEventFilter(this);
    ui_->GroupBox2->installEventFilter(this);
    // A list gaining focus makes its table the active one (eventFilter).
    device->installEventFilter(this);
    local->installEventFilter(this);
}

// Any list other than the device list counts as the local one.
bool TDictCable::isDevice(const DictListView *list) const { return list == ui_->CableListView; }

// The range that an edited factor must fall in, in the units shown. Mode 1 shows reciprocal
// values: were KukHighest 3, it would accept about 0.333 to 1.0. This is rerun on each showing, so
// a mode changed meanwhile takes effect.
void TDictCable::setKukRange()
{
    KukMin = cabledict::KukLowest;
    KukMax = cabledict::KukHighest;
    if (GetKukUnit() == 1) {
        KukMin = 1.0 / cabledict::KukHighest;
        KukMax = 1.0;
    }
}

// The label comes from the current display mode and is set on both lists' headers.
void TDictCable::setFactorCaptions()
{
    const QString caption = QString::fromLatin1(KukUnitLabel(GetKukUnit()));
    ui_->CableListView->headerItem()->setText(FactorColumn, caption);
    ui_->LocalCableListView->headerItem()->setText(FactorColumn, caption);
}

// ---- showing --------------------------------------------------------------------------------

bool TDictCable::Execute(QProgressBar *progressBar)
{
    LoadLastLocalFile();
    SetProgressBar(progressBar);
    exec();
    return DeviceCount > 0;
}

void TDictCable::SetProgressBar(QProgressBar *bar)
{
    // A null bar removes the wrapper; ProgressBar always points at the wrapper this dialog owns,
    // or at none.
    progressBar_ = bar ? std::make_unique<WidgetProgressBar>(bar) : nullptr;
    ProgressBar = progressBar_.get();
}

void TDictCable::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows that the window system makes on its own, such as restoring from a minimised state,
    // neither reread the device nor reset the editors.
    if (!event->spontaneous())
        FormShow();
}

void TDictCable::done(int result)
{
    // While the device table is read on showing, the wait's event loop can deliver a close. It is
    // only recorded, the latest result winning, because the dialog is still inside its own
    // showing.
    if (readingOnShow_) {
        doneDuringReading_ = result;
        return;
    }
    QDialog::done(result);
}

void TDictCable::FormShow()
{
    // Editors are dropped before anything is redrawn, so none commits into the rows that are about
    // to be replaced.
    dropLeftoverEditors();
    LocalizeForm(this);
    setKukRange();
    ActiveList = ui_->CableListView;
    {
        readingOnShow_ = true;
        // The guard clears the flag however loadDeviceTable leaves, so later closes act at once.
        const auto readingOver = qScopeGuard([this] { readingOnShow_ = false; });
        loadDeviceTable();
    }
    // exchange also clears the recorded result, so the next showing starts without one.
    if (const std::optional<int> result = std::exchange(doneDuringReading_, std::nullopt)) {
        // From the dialog's own event loop, which runs once showing is over.
        QMetaObject::invokeMethod(this, [this, result = *result] { done(result); }, Qt::QueuedConnection);
    }
    // The local table is the active one after showing, and its list takes the focus.
    ui_->LocalCableListView->setFocus();
    // Called directly, not only through the focus event, so the bold caption and the status text
    // are right as soon as the window shows.
    LocalCableListViewEnter();
    // The translation may have replaced the factor column's caption; the mode decides it.
    setFactorCaptions();
    showLocalRows();
}

void TDictCable::CableListViewEnter()
{
    setBold(ui_->GroupBox1, true);
    setBold(ui_->GroupBox2, false);
    ActiveList = ui_->CableListView;
    // Only the active table is shown in bold, and the status text names it.
    setStatusText(GetMsg(QStringLiteral("Справочник прибора"), 79));
}

void TDictCable::LocalCableListViewEnter()
{
    setBold(ui_->GroupBox2, true);
    setBold(ui_->GroupBox1, false);
    ActiveList = ui_->LocalCableListView;
    // The file name shows only while the local table has rows; an empty table says so instead.
    if (LocalCount > 0)
        setStatusText(QStringLiteral("%1 - %2").arg(GetMsg(QStringLiteral("Локальный спарвочник"), 80), FileName));
    else
        setStatusText(GetMsg(QStringLiteral("Локальный справочник пуст"), 81));
}

void TDictCable::setStatusText(const QString &text)
{
    // Does nothing if the panel cannot be found by the name given in FormCreate.
    if (auto *panel = ui_->StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel1")))
        panel->setText(text);
}

bool TDictCable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui_->EditValue) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // Consumed, so the dialog does not also act on the key: Enter would press its
                // default button and Escape would reject it.
                EditValueKeyPress(key);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Only the focus moving on inside the window commits, not the window losing it
            // (a message box, another program).
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                EditValueExit();
        }
    } else if (watched == ui_->cbWRSelect && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            cbWRSelectKeyDown(key);
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == ui_->CableListView)
            CableListViewEnter();
        else if (watched == ui_->LocalCableListView)
            LocalCableListViewEnter();
    } else if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui_->GroupBox1)
            CableListViewEnter();
        else if (watched == ui_->GroupBox2)
            LocalCableListViewEnter();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- rows -----------------------------------------------------------------------------------

void TDictCable::showDeviceRow(int row)
{
    // Rows past the list's items are skipped; DeviceRowTexts gives the texts of the columns after
    // the number.
    if (QTreeWidgetItem *item = ui_->CableListView->topLevelItem(row))
        setRowTexts(item, QString::number(row + 1), DeviceRowTexts(row));
}

void TDictCable::showDeviceRows()
{
    for (int row = 0; row < cabledict::TableSize; ++row)
        showDeviceRow(row);
}

void TDictCable::showLocalRow(int row)
{
    if (QTreeWidgetItem *item = ui_->LocalCableListView->topLevelItem(row))
        setRowTexts(item, QString::number(row + 1), LocalRowTexts(row));
}

void TDictCable::showLocalRows()
{
    QTreeWidget *list = ui_->LocalCableListView;
    // Resizes the list to LocalCount items, removing from the end and appending blank ones, then
    // fills every row. For example, with 5 items and LocalCount 3, the items at indexes 4 and 3
    // are deleted.
    while (list->topLevelItemCount() > LocalCount)
        delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
    while (list->topLevelItemCount() < LocalCount)
        new QTreeWidgetItem(list);   // owned by the list
    for (int row = 0; row < LocalCount; ++row)
        showLocalRow(row);
}

void TDictCable::showGroupCaption() { ui_->GroupBox2->setTitle(fileCaption(FileName)); }

// ---- messages -------------------------------------------------------------------------------

void TDictCable::tell(const QString &text)
{
    // A warning box with only an Ok button.
    showMessage(this, text, msgCaptionWarning(), prompt::Buttons::Ok, prompt::Icon::Warning);
}

bool TDictCable::ask(const QString &text, const QString &caption)
{
    // True only when the user answers Yes.
    return showMessage(this, text, caption, prompt::Buttons::YesNo, prompt::Icon::Question) == prompt::Answer::Yes;
}

// ---- load and save --------------------------------------------------------------------------

void TDictCable::LoadLastLocalFile()
{
    SettingsStore store;
    // The caption shows the stored name even when that file is gone.
    FileName = store.readString(QStringLiteral("LastCableDictionary"));
    showGroupCaption();
    // A stored file that no longer exists is skipped without a message, and the local table stays
    // as it was.
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile())
        loadLocalFile(FileName);
}

void TDictCable::ButtonLoadClick()
{
    // With the device table active, Load rereads the device instead of opening a file.
    if (ActiveList == ui_->CableListView) {
        loadDeviceTable();
        return;
    }
    SettingsStore store;
    prompt::FileRequest request;
    request.initialFolder = store.readString(QStringLiteral("LastDir"));
    // FileName takes the stored name before the dialog opens, so after a cancelled dialog it and
    // the caption show the stored file.
    FileName = store.readString(QStringLiteral("LastCableDictionary"));
    if (!FileName.isEmpty()) {
        request.initialFolder = QFileInfo(FileName).absolutePath();
        request.fileName = FileName;
    }
    request.filter = GetMsg(QStringLiteral("Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*"), 82);
    showGroupCaption();
    const prompt::FileResult chosen = prompter().openFiles(this, request);
    // Only the first chosen file is used.
    if (!chosen.accepted || chosen.files.isEmpty())
        return;
    FileName = chosen.files.first();
    // The settings are written before the file is read, so a file that then fails to load still
    // becomes the one offered next time.
    store.writeString(QStringLiteral("LastDir"), QFileInfo(FileName).absolutePath());
    store.writeString(QStringLiteral("LastCableDictionary"), FileName);
    loadLocalFile(FileName);
}

void TDictCable::loadLocalFile(const QString &path)
{
    QList<cabledict::FileLine> lines;
    // On failure the local table is left unchanged and the path is named in the message.
    if (!cabledict::readFile(path, lines)) {
        showMessage(this,
                    QStringLiteral("%1\n%2").arg(path, GetMsg(QStringLiteral("Не удается открыть файл по неизвестной причине!"), 27)),
                    GetMsg(QStringLiteral("Ошибка открытия файла"), 21), prompt::Buttons::Ok, prompt::Icon::Error);
        return;
    }
    showGroupCaption();
    SetLocalLines(lines);
    showLocalRows();
    // The status text is refreshed only when the local table is the active one; otherwise it keeps
    // naming the device table.
    if (ActiveList == ui_->LocalCableListView)
        LocalCableListViewEnter();
}

void TDictCable::ButtonSaveClick()
{
    // Save writes to the device (after a question) when the device table is active, and to a file
    // otherwise.
    if (ActiveList == ui_->CableListView)
        WriteToDevice();
    else
        saveLocalFile();
}

void TDictCable::saveLocalFile()
{
    SettingsStore store;
    prompt::FileRequest request;
    request.initialFolder = store.readString(QStringLiteral("LastDir"));
    request.fileName = store.readString(QStringLiteral("LastCableDictionary"));
    request.filter = GetMsg(QStringLiteral("Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*"), 82);
    // A name typed without a suffix gets ".txt", and an existing file is replaced only after the
    // prompter asks.
    request.defaultSuffix = QStringLiteral("txt");
    request.overwritePrompt = true;
    const prompt::FileResult chosen = prompter().saveFile(this, request);
    if (!chosen.accepted || chosen.files.isEmpty())
        return;
    const QString path = chosen.files.first();
    store.writeString(QStringLiteral("LastDir"), QFileInfo(path).absolutePath());
    // FileName and the group box caption stay as they were; only the settings and the status text
    // name the saved path.
    store.writeString(QStringLiteral("LastCableDictionary"), path);
    if (!cabledict::writeFile(path, LocalRecords())) {
        showMessage(this,
                    QStringLiteral("%1\n%2").arg(path, GetMsg(QStringLiteral("Не удается сохранить файл по неизвестной причине!"), 34)),
                    GetMsg(QStringLiteral("Ошибка открытия файла"), 21), prompt::Buttons::Ok, prompt::Icon::Error);
        return;
    }
    setStatusText(QStringLiteral("%1 - %2").arg(GetMsg(QStringLiteral("Локальный спарвочник"), 80), path));
}

// ---- the device table -------------------------------------------------------------------------

void TDictCable::loadDeviceTable()
{
    // Used both on showing and by Load; only a reading on showing can have doneDuringReading_ set.
    ReadFromDevice();
    // The rows show the table as it now stands: the device's, none when no device answered
    // (the list says so), or the one before a reading that broke off, which then says so.
    const bool noDevice = LastReadOutcome() == ReadOutcome::NoDevice;
    // With no device, the table is emptied so the rows show blank under the notice.
    if (noDevice)
        ForgetDeviceTable();
    showDeviceRows();
    showDeviceNotFound(noDevice);
    // A window closed during the reading has no use for its failure.
    if (LastReadOutcome() == ReadOutcome::LinkFailed && !doneDuringReading_)
        showMessage(this,
                    QStringLiteral("%1\n%2").arg(GetMsg(QStringLiteral("Ошибка чтения справочника!"), 50), LinkStatusText()),
                    GetMsg(QStringLiteral("Ошибка при работе с портом"), 2), prompt::Buttons::Ok, prompt::Icon::Error);
}

void TDictCable::showDeviceNotFound(bool notFound)
{
    if (!notFound) {
        deviceNotFound_->hide();
        return;
    }
    deviceNotFound_->setText(GetMsg(QStringLiteral("Прибор не обнаружен."), 48));
    // Sized to the viewport as it is at this moment, so the notice covers the rows.
    deviceNotFound_->setGeometry(ui_->CableListView->viewport()->rect());
    deviceNotFound_->show();
    deviceNotFound_->raise();
}

bool TDictCable::WriteToDevice()
{
    // Returns false when the user declines or when the outcome was not checked; otherwise it
    // returns true even though records were refused, invalid or lost to a link failure.
    if (!ask(GetMsg(QStringLiteral("Сохранить данные в прибор?"), 78), msgCaptionWarning()))
        return false;
    const WriteOutcome outcome = WriteChangedRecords();
    // The rows are redrawn before any message, so the list already shows what the table holds
    // while the user reads it.
    showDeviceRows();
    if (!outcome.checked)
        return false;
    // One message per refused record: two refused records give two boxes.
    for (int refused = 0; refused < outcome.refused.size(); ++refused)
        tell(GetMsg(QStringLiteral("Недостаточно памяти"), 100));
    if (!outcome.invalid.isEmpty()) {
        // The device takes 50 or 75 ohm and a factor from 1.0 to 3.0; the records say what they hold.
        QStringList lines{GetMsg(QStringLiteral("Ошибка сохранения справочника!"), 52)};
        // Each invalid record gets its own line with its name, its impedance and its factor,
        // labelled for the current display mode.
        for (const TCableRecord &record : outcome.invalid)
            lines << QStringLiteral("\"%1\": R = %2, %3 = %4")
                         .arg(record.Name, cabledict::impedanceText(record.R).trimmed(),
                              QString::fromLatin1(KukUnitLabel(GetKukUnit())), cabledict::kukText(record.Kuk).trimmed());
        tell(lines.join(u'\n'));
    }
    if (outcome.linkFailed)
        showMessage(this,
                    QStringLiteral("%1\n%2").arg(GetMsg(QStringLiteral("Ошибка сохранения справочника!"), 52), LinkStatusText()),
                    GetMsg(QStringLiteral("Ошибка при работе с портом"), 2), prompt::Buttons::Ok, prompt::Icon::Error);
    return true;
}

// ---- presses and the in-place editors ----------------------------------------------------------

void TDictCable::CableListViewMouseDown(const QPoint &at) { listPressed(ui_->CableListView, at); }
void TDictCable::LocalCableListViewMouseDown(const QPoint &at) { listPressed(ui_->LocalCableListView, at); }

// An editor opens only on the second press on a row: the first press records the row in lastRow,
// which each list keeps separately. For example, pressing row 4 and then pressing row 4's name
// cell opens the name editor.
void TDictCable::listPressed(DictListView *list, const QPoint &at)
{
    const bool device = isDevice(list);
    // A press on the local list hides the impedance combo at once; a device press hides it only
    // once the row turns out to hold a record.
    if (!device)
        ui_->cbWRSelect->hide();
    EditList = list;
    if (device)
        CableListViewEnter();
    else
        LocalCableListViewEnter();
    const int row = list->selectedRow();
    EditItem = row;
    int &lastRow = device ? LastDeviceRow : LastLocalRow;
    // A press outside any row forgets the last row, so the next press on a row only selects it.
    if (row < 0) {
        lastRow = -1;
        return;
    }
    // A device row without a record (or with a deleted one) has nothing to edit.
    if (device) {
        // Returns before lastRow is updated, so the device list's last row stays the one pressed
        // before.
        if (!DeviceRowHoldsRecord(row))
            return;
        ui_->cbWRSelect->hide();
    }
    if (row == lastRow) {
        // The column is taken from the press's x, whatever column the selection came from.
        EditColumn = list->header()->logicalIndexAt(at.x());
        if (EditColumn >= NameColumn && EditColumn <= FactorColumn)
            openEditor(list, row, EditColumn);
    }
    lastRow = row;
}

void TDictCable::openEditor(DictListView *list, int row, int column)
{
    const QTreeWidgetItem *item = list->topLevelItem(row);
    if (!item)
        return;
    const QRect rowRect = list->visualItemRect(item);
    const int viewportWidth = list->viewport()->width();
    // The cell is the header section clipped to the viewport, then mapped to dialog coordinates,
    // because the editors are children of the dialog. For example, a section at -20 that is 100
    // wide, in a 300-wide viewport, gives left 0, right 80 and a width of 79.
    const int left = std::max(list->header()->sectionViewportPosition(column), 0);
    const int right = std::min(list->header()->sectionViewportPosition(column) + list->header()->sectionSize(column),
                               viewportWidth);
    const QRect cell(list->viewport()->mapTo(this, QPoint(left, rowRect.top())),
                     QSize(std::max(right - left - 1, 8), rowRect.height()));
    const TCableRecord &record = (isDevice(list) ? DeviceTable : LocalTable)[std::size_t(row)];
    if (column == ImpedanceColumn) {
        QComboBox *combo = ui_->cbWRSelect;
        combo->setGeometry(cell.x(), cell.y(), cell.width(), std::max(cell.height(), combo->sizeHint().height()));
        // Index 1 stands for 75 ohm; any other stored value opens as 50 ohm.
        combo->setCurrentIndex(record.R == 75.0 ? 1 : 0);
        combo->show();
        combo->raise();
        combo->setFocus();
        return;
    }
    QLineEdit *edit = ui_->EditValue;
    if (column == NameColumn) {
        // ';' is refused while typing, because it separates the fields of a dictionary file.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;]*")), edit));
        edit->setText(record.Name);
    } else {
        // The factor text is not checked while typing; EditValueExit reads its leading number when
        // it commits.
        edit->setValidator(nullptr);
        edit->setText(cabledict::kukText(record.Kuk));
    }
    edit->setGeometry(cell);
    edit->show();
    edit->raise();
    edit->setFocus();
    edit->selectAll();
}

void TDictCable::dropLeftoverEditors()
{
    // An editor still open when the window closed belongs to the tables as they were then: the
    // window shows again without it, and nothing is committed.
    const QScopedValueRollback guard(committing_, true);
    ui_->cbWRSelect->hide();
    ui_->EditValue->hide();
    EditColumn = -1;
    LastDeviceRow = -1;
    LastLocalRow = -1;
}

void TDictCable::hideValueEditor()
{
    ui_->EditValue->hide();
    // Focus returns to the edited list; an EditColumn of -1 means no cell is being edited.
    if (EditList)
        EditList->setFocus();
    EditColumn = -1;
}

void TDictCable::EditValueExit()
{
    // committing_ also stops the re-entry that a message box's own focus change would cause.
    if (!ui_->EditValue->isVisible() || committing_ || !EditList)
        return;
    const QScopedValueRollback guard(committing_, true);
    const bool device = isDevice(EditList);
    const int row = EditItem;
    const QString text = ui_->EditValue->text();
    if (EditColumn == NameColumn) {
        if (device) {
            // A name already used by another device row is refused. The editor stays open with the
            // focus, so the user can change the name.
            if (FindDeviceRowByName(text, row) >= 0) {
                tell(GetMsg(QStringLiteral("Страница с таким именем уже существует!"), 98));
                ui_->EditValue->setFocus();
                return;
            }
            SetDeviceName(row, text);
        } else {
            // Local names are taken without a duplicate check.
            SetLocalName(row, text);
        }
    } else if (EditColumn == FactorColumn) {
        const double shown = leadingNumber(text);
        // A value outside the range of the display mode is ignored without a message.
        if (shown >= KukMin && shown <= KukMax)
            SetKuk(device, row, KukFromDisplay(shown));
    }
    // The row is redrawn even when nothing changed, so the cell shows the stored value again.
    if (device)
        showDeviceRow(row);
    else
        showLocalRow(row);
    hideValueEditor();
}

void TDictCable::EditValueKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EditValueExit();
    } else if (key == Qt::Key_Escape) {
        // Escape discards the typed text: committing_ stops the focus-out from committing it.
        const QScopedValueRollback guard(committing_, true);
        hideValueEditor();
    }
}

void TDictCable::cbWRSelectCloseUp()
{
    if (!ui_->cbWRSelect->isVisible())
        return;
    // EditColumn is -1 after Escape, so the combo then closes without setting the impedance.
    if (EditColumn >= 0 && EditList) {
        const bool device = isDevice(EditList);
        SetImpedance(device, EditItem, ui_->cbWRSelect->currentIndex() == 1 ? 75.0 : 50.0);
        if (device)
            showDeviceRow(EditItem);
        else
            showLocalRow(EditItem);
    }
    ui_->cbWRSelect->hide();
    if (EditList)
        EditList->setFocus();
    EditColumn = -1;
}

void TDictCable::cbWRSelectKeyDown(int key)
{
    // Clearing the column first turns the close that follows into a cancel.
    if (key == Qt::Key_Escape)
        EditColumn = -1;
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
        cbWRSelectCloseUp();
}

void TDictCable::LocalCableListViewDblClick()
{
    DictListView *list = ui_->LocalCableListView;
    // A double click on a row does nothing; only one on the list's empty space adds a record.
    if (list->selectedRow() >= 0)
        return;
    // When the record cannot be appended, nothing changes and no message is shown.
    if (!AppendNewLocalRecord(GetMsg(QStringLiteral("Новый тип кабеля"), 83)))
        return;
    showLocalRows();
    QTreeWidgetItem *item = list->topLevelItem(LocalCount - 1);
    list->clearSelection();
    list->setCurrentItem(item);
    item->setSelected(true);
    list->setFocus();
    // As a press on the new row: the next press on one of its cells opens that cell's editor.
    const QRect rowRect = list->visualItemRect(item);
    // Records the new row as last pressed, so the next press on one of its cells opens an editor;
    // its lastRow differs from the new row, so no editor opens now.
    listPressed(list, QPoint(ColumnPercent[0] + ColumnPercent[1] + 5, rowRect.center().y()));
}

// ---- delete and copy ---------------------------------------------------------------------------

void TDictCable::ButtonDelClick()
{
    if (ActiveList == ui_->LocalCableListView) {
        const QList<int> rows = ui_->LocalCableListView->selectedRows();
        if (rows.isEmpty())
            return;
        // The selection is cleared because the deleted rows' indexes now name other records.
        DeleteLocalRows(rows);
        ui_->LocalCableListView->clearSelection();
        showLocalRows();
        ui_->LocalCableListView->setFocus();
    } else if (ActiveList == ui_->CableListView) {
        // The device list keeps all its rows, so only their texts are redrawn.
        DeleteDeviceRows(ui_->CableListView->selectedRows());
        showDeviceRows();
    }
}

void TDictCable::ButtonCopyClick()
{
    // Copies the active table's selected rows into the other table.
    if (ActiveList == ui_->LocalCableListView)
        copyLocalRowsToDevice(ui_->LocalCableListView->selectedRows());
    else if (ActiveList == ui_->CableListView)
        copyDeviceRowsToLocal(ui_->CableListView->selectedRows());
}

void TDictCable::copyLocalRowsToDevice(const QList<int> &rows)
{
    const CopyOutcome outcome = CopyLocalToDevice(rows);
    // The copied rows show before the message about where copying stopped; a full table and a
    // missing free page give the same text.
    showDeviceRows();
    switch (outcome.stop) {
    case CopyStop::None:
        break;
    case CopyStop::DuplicateName:
        tell(GetMsg(QStringLiteral("Страница с таким именем уже существует!"), 98));
        break;
    case CopyStop::TableFull:
    case CopyStop::NoFreePage:
        tell(GetMsg(QStringLiteral("Достигнуто максимально возможное количество страниц."), 99));
        break;
    case CopyStop::NoDevice:
        tell(GetMsg(QStringLiteral("Прибор не обнаружен."), 48));
        break;
    }
}

void TDictCable::copyDeviceRowsToLocal(const QList<int> &rows)
{
    bool full = false;
    // full is set when the local table could not take every row.
    CopyDeviceToLocal(rows, &full);
    showLocalRows();
    if (full)
        tell(GetMsg(QStringLiteral("Достигнуто максимально возможное количество страниц."), 99));
}

// ---- drag and drop -----------------------------------------------------------------------------

bool TDictCable::CableListViewStartDrag()
{
    // DragSource is recorded on every attempt; the drop checks accept a drag only when it started
    // in the other list.
    DragSource = ui_->CableListView;
    return DeviceCount > 0 && DeviceRowHoldsRecord(ui_->CableListView->selectedRow());
}

bool TDictCable::LocalCableListViewStartDrag()
{
    DragSource = ui_->LocalCableListView;
    return ui_->LocalCableListView->selectedRow() >= 0;
}

bool TDictCable::LocalCableListViewDragOver(QObject *source, const QPoint &at) const
{
    const DictListView *list = ui_->LocalCableListView;
    if (source != ui_->CableListView || DragSource != ui_->CableListView)
        return false;
    // The rows and one row's height below them; an empty list takes a drop in its first row.
    const int rowHeight = LocalCount > 0 ? list->visualItemRect(list->topLevelItem(0)).height()
                                         : list->fontMetrics().height() + 4;
    const int bottom = LocalCount > 0 ? list->visualItemRect(list->topLevelItem(LocalCount - 1)).bottom() : 0;
    return at.y() <= bottom + rowHeight;
}

bool TDictCable::CableListViewDragOver(QObject *source, const QPoint &at) const
{
    const DictListView *list = ui_->CableListView;
    if (source != ui_->LocalCableListView || DragSource != ui_->LocalCableListView)
        return false;
    // Drops reach down to the first free row after the filled ones, index DeviceCount, but no
    // further than the last row. This relies on the device list always having TableSize items.
    const int lastRow = std::min(DeviceCount, cabledict::TableSize - 1);
    return at.y() <= list->visualItemRect(list->topLevelItem(lastRow)).bottom();
}

bool TDictCable::askReplaceNamed(DictListView *list, int row, const QString &name)
{
    // Selects the clashing row, so the user sees which record the question is about.
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
    return ask(QStringLiteral("%1 \"%2\" %3\n\r%4")
                   .arg(GetMsg(QStringLiteral("Запись"), 69), name, GetMsg(QStringLiteral("уже существует!"), 70),
                        GetMsg(QStringLiteral("Заменить параметры существующией записи?"), 71)),
               msgCaptionWarning());
}

void TDictCable::CableListViewDragDrop(const QPoint &at)
{
    DictListView *device = ui_->CableListView;
    const int localRow = ui_->LocalCableListView->selectedRow();
    const int target = device->rowAt(at);
    // A drop below the first free row is ignored; a drop on the first free row appends all the
    // selected local rows.
    if (localRow < 0 || target < 0 || target > DeviceCount)
        return;
    if (target == DeviceCount) {
        copyLocalRowsToDevice(ui_->LocalCableListView->selectedRows());
        return;
    }
    // Only the first selected local row takes part in a replacement.
    const TCableRecord dragged = LocalTable[std::size_t(localRow)];
    const QList<int> named = DeviceRowsNamed(dragged.Name);
    for (const int row : named) {
        if (askReplaceNamed(device, row, dragged.Name)) {
            ReplaceDeviceRecord(row, localRow);
            showDeviceRow(row);
        }
    }
    // When records of that name exist, each is offered for replacement, and the target row is left
    // alone.
    if (!named.isEmpty())
        return;
    const QString question =
        QStringLiteral("%1 № %2 -\"%3\" %4\n\r  %5 \"%6\" %7")
            .arg(GetMsg(QStringLiteral("Заменить запись"), 73), QString::number(target + 1),
                 DeviceTable[std::size_t(target)].Name, GetMsg(QStringLiteral("в памяти DO-624"), 74),
                 GetMsg(QStringLiteral("записью"), 75), dragged.Name,
                 GetMsg(QStringLiteral("из локального справочника?"), 76));
    if (ask(question, GetMsg(QStringLiteral("Запись уже сущуствует"), 77))) {
        ReplaceDeviceRecord(target, localRow);
        showDeviceRow(target);
    }
}

void TDictCable::LocalCableListViewDragDrop(const QPoint &at)
{
    DictListView *local = ui_->LocalCableListView;
    const int deviceRow = ui_->CableListView->selectedRow();
    if (!DeviceRowHoldsRecord(deviceRow))
        return;
    // A drop below the rows appends all the selected device rows; a drop on a row replaces records
    // of the same name or inserts at that row.
    const int target = local->rowAt(at);
    if (target < 0) {
        copyDeviceRowsToLocal(ui_->CableListView->selectedRows());
        return;
    }
    const TCableRecord dragged = DeviceTable[std::size_t(deviceRow)];
    const QList<int> named = LocalRowsNamed(dragged.Name);
    for (const int row : named) {
        if (askReplaceNamed(local, row, dragged.Name)) {
            ReplaceLocalRecord(row, deviceRow);
            showLocalRow(row);
        }
    }
    if (!named.isEmpty())
        return;
    if (InsertLocalRecord(target, deviceRow))
        showLocalRows();
    else
        tell(GetMsg(QStringLiteral("Достигнуто максимально возможное количество страниц."), 99));
}

// ---- keys ----------------------------------------------------------------------------------------

bool TDictCable::CableListViewKeyDown(const QKeyEvent &event)
{
    // Only Select All is handled; other keys are left to the list.
    if (!event.matches(QKeySequence::SelectAll))
        return false;
    QTreeWidget *list = ui_->CableListView;
    list->clearSelection();
    // Selects only the rows that have names, so the blank rows of the device table are left out.
    for (const int row : DeviceRowsWithNames())
        list->topLevelItem(row)->setSelected(true);
    return true;
}

bool TDictCable::LocalCableListViewKeyDown(const QKeyEvent &event)
{
    if (!event.matches(QKeySequence::SelectAll))
        return false;
    // Every local row holds a record, so the local list selects all of its rows.
    ui_->LocalCableListView->selectAll();
    return true;
}
