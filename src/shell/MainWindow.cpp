#include "shell/MainWindow.h"

#include "ui_MainWindow.h"

#include "device/DeviceThread.h"
#include "device/DeviceWindow.h"
#include "device/DictCableForm.h"
#include "device/MeasLengthForm.h"
#include "device/LinkRQ624.h"
#include "device/LinkPrompt.h"
#include "device/WaitScreen.h"
#include "device/LinkWidgets.h"
#include "device/RGListForm.h"
#include "device/VisaUnit.h"
#include "documents/RFGComp.h"
#include "documents/RFGView.h"
#include "documents/RGForm.h"
#include "documents/RGNotebookEntry.h"
#include "documents/TdrFile.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "localisation/Progcontrol.h"
#include "platform/AnchoredNotice.h"
#include "platform/AppCursors.h"
#include "platform/Colors.h"
#include "platform/Folders.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"
#include "shell/AboutForm.h"
#include "shell/DocListPart.h"
#include "shell/DocumentFramePart.h"
#include "shell/FilterPart.h"
#include "shell/FrameChildren.h"
#include "shell/HandOverChannel.h"
#include "shell/HandOverMessage.h"
#include "shell/InstanceLock.h"
#include "platform/DropDownComboBox.h"
#include "shell/MainImages.h"
#include "shell/MainWindowRefresh.h"
#include "shell/NavigatorPart.h"
#include "shell/NavigatorRules.h"
#include "shell/UpdateGlobals.h"
#include "shell/PrintPart.h"
#include "shell/UpdatePart.h"
#include "shell/UserFolders.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolBar>
#include <QLineEdit>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {
// Form and status bar colours (red in the low byte).
constexpr std::uint32_t FormColour = 14211288;
constexpr std::uint32_t StatusBarColour = 15654088;
constexpr std::uint32_t ButtonFaceColour = 0xFF00000F;

TRGDoc *documentHoldingSamples(QMdiSubWindow *child)
{
    TRGDoc *document = documentOf(child);
    return document && !document->data().Samples.isEmpty() ? document : nullptr;
}

void setBackground(QWidget *widget, std::uint32_t colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, fromTColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A control's hint is also its status text (the hint panel shows the hint under the mouse);
// the language file sets hints only.
void statusTipsFollowHints(QWidget *form)
{
    for (QWidget *control : form->findChildren<QWidget *>())
        if (!control->toolTip().isEmpty())
            control->setStatusTip(control->toolTip());
}

// The height of the list panel's header band, painted as a gradient.
constexpr int ListPanelHeaderHeight = 33;
constexpr std::uint32_t White = 0xFFFFFF;
// Windows of the frame listed in the window menu.
constexpr int WindowListLength = 9;
} // namespace

TMainForm::TMainForm(QWidget *owner) : TMainForm(owner, DocumentsFolder()) {}

TMainForm::TMainForm(QWidget *owner, const QString &documentsFolder)
    : QMainWindow(owner), ui_(std::make_unique<Ui::MainForm>()),
      deviceLoader_([this](TRGDoc &document, int entryNumber) { return LoadNotebookEntry(document, entryNumber, this); })
{
    ui_->setupUi(this);
    commandLine_ = QCoreApplication::arguments();
    ui_->WindowListSeparator->setSeparator(true);

    handOver_ = new HandOverReceiver(InstanceRuntimeFolder(), this);
    connect(handOver_, &HandOverReceiver::received, this, &TMainForm::takeHandedOverMessage);
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    timer1_->start();

    idHttp1_ = new QNetworkAccessManager(this);
    idHttp1_->setObjectName(QStringLiteral("IdHTTP1"));
    updates_ = new UpdatePart(this, idHttp1_);
    updates_->answerFirmwareButton(ui_->UpdateFirmware);
    updates_->SetStatusReport([this](const QString &text) { showStatusReport(text); });
    PrintPart::Frame printing;
    printing.front = [this]() -> const QWidget * {
        const QMdiSubWindow *front = ChildrenInFrameOrder().value(0);
        return front ? front->widget() : nullptr;
    };
    printing.document = [this] { return GetActiveRGDoc(); };
    printing.comparison = [this] { return GetRFGCompForm(); };
    printing.rangeText = [this] { return ui_->ComboBox2->currentText(); };
    prints_ = new PrintPart({ui_->ToolButton10, ui_->N12, ui_->N14}, std::move(printing), this, exchangeGate_);
    updates_->SetExchangeGate(exchangeGate_);
    filters_ = new FilterPart(ui_->Label11, ui_->ComboBox5, ui_->CheckBox1, [this] { return GetActiveRGDoc(); },
                              exchangeGate_, this);
    documentFrame_ = new DocumentFramePart({ui_->MDIArea, ui_->Panel5, ui_->Tile1, ui_->Cascade1, ui_->ArrangeAll1},
                                           {[this](TRGDoc *document) { WireDocument(document, DocumentOrigin::File); },
                                            [this] { controlMode_->RefreshPanels(); }},
                                           this);

    standartImage_ = new TImageList(QStringLiteral("StandartImage"), MakeStandardImages(), this);
    extList_ = new TImageList(QStringLiteral("ExtList"), MakeExtImages(), this);
    animImage_ = new TImageList(QStringLiteral("AnimImage"), MakeAnimationFrames(), this);
    SetProgramFolder(ProgramFolder());
    applyPictures();
    fitMarkerFields();
    // A panel alone in its row is as wide as the row: its controls stay together on the left.
    ui_->CablePanelLayout->addStretch(1);
    ui_->ParamPanelLayout->addStretch(1);
    connectHandlers();
    connectPanelMenus();
    createControlModePart();
    ui_->MenuToolBar->addActions(ui_->MainMenu1->actions());
    // A document learns that the frame made it the active child.
    connect(ui_->MDIArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *child) {
        if (TRGDoc *document = documentOf(child))
            document->MdiActivated();
        // The marker fields show the comparison's own markers while it is in front.
        if (TRFGCompForm *comparison = comparisonWindow(child)) {
            comparison->FormActivate();
            if (TRFGView *view = comparison->activeView())
                view->ShowMarkerEdits();
        }
    });
    traceColours_ = MakeTraceColours();
    swatchList_ = new TImageList(QStringLiteral("SwatchList"), MakeTraceSwatches(traceColours_), this);
    createParts();

    if (documentsFolder.isEmpty()) {
        showMessage(this, QStringLiteral("My Documents not found!"), QStringLiteral("Halvoscope"));
        startupAborted_ = true;
        return;
    }
    const UserFolders folders = CreateUserFolders(documentsFolder);
    FetchwrightFolder = folders.fetchwrightFolder;
    ProductFolder = folders.productFolder;
    const SettingIniContents addresses = ReadOrCreateSettingIni(ProductFolder, {UrlSoftwareInfo, UrlFirmwareInfo});
    UrlSoftwareInfo = addresses.software;
    UrlFirmwareInfo = addresses.firmware;
    // Said once the window is on screen: the start goes on with the defaults meanwhile.
    settingIniFailure_ = addresses.readFailure;

    // No control-mode document and no notebook window yet (both pointers start empty).
    linkState_ = linkstate::Nothing;

    setBackground(this, FormColour);
    setBackground(ui_->Panel3, StatusBarColour);
    RegisterCursor(MarkerCursorNumber, MarkerPlacingCursor());

    setWindowState(Qt::WindowMaximized);
    FormResize();
}

void TMainForm::SetProgramFolder(const QString &folder)
{
    programFolder_ = folder;
    updates_->SetProgramFolder(folder);
}

TMainForm::~TMainForm()
{
    // The children outlive this part of the window: none may call back into it any more.
    disconnect(ui_->MDIArea, nullptr, this, nullptr);
    for (TRGDoc *document : findChildren<TRGDoc *>())
        disconnect(document, nullptr, this, nullptr);
    if (linkStatusWindow_)
        LinkSetHooks(nullptr, nullptr, nullptr);
    if (linkStatLabel_)
        LinkSetStatLabel(nullptr);
}

bool TMainForm::BindLibusb() { return DynLoadDLL().LoadLibUsb(); }

void TMainForm::HandLinkReportingTargets()
{
    linkStatusWindow_ = std::make_unique<LabelStatusWindow>(ui_->stPanel4);
    linkProgressBar_ = std::make_unique<WidgetProgressBar>(ui_->pbPanel2);
    LinkSetHooks(linkStatusWindow_.get(), linkProgressBar_.get(), [this](int state) { linkState_ = state; });
    // The error counters, shown in debug mode (the label is hidden otherwise).
    linkStatLabel_ = std::make_unique<LabelStatLabel>(ui_->Label10);
    LinkSetStatLabel(linkStatLabel_.get());
    LinkInstallPrompterWarnings(this);
    InstallWaitScreen();
}

void TMainForm::N19Click()
{
    if (!DictCable)
        return;
    DictCable->Execute(ui_->pbPanel2);
    // Reading, writing or a failed check may all have changed the device table.
    controlMode_->AfterDictionaryWindow();
}

TRGDoc *TMainForm::controlModeDocument() const { return controlModeDocument_; }

void TMainForm::setControlModeDocument(TRGDoc *document) { controlModeDocument_ = document; }

void TMainForm::fitMarkerFields()
{
    // A marker field holds the longest distance it can show ("%-6.2f" of -99999.99) whole, in
    // its own font: a narrower field would scroll the text and show only its end.
    for (QLineEdit *field : {ui_->Edit1, ui_->Edit2}) {
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const QMargins margins = field->textMargins() + field->contentsMargins();
        // The edit's own margin of two pixels on each side of its text, and one for the cursor.
        const int text = field->fontMetrics().horizontalAdvance(QStringLiteral("-99999.99")) + 2 * 2 + 1
                         + margins.left() + margins.right();
        const int width =
            field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, field->height()), field).width();
        field->setFixedWidth(std::max(width, field->minimumWidth()));
    }
}

void TMainForm::connectHandlers()
{
    // A menu's hint belongs to its item in the menu bar, where the language file sets it too;
    // left on the pop-up itself it would cover the items under the mouse.
    for (QMenu *menu : {ui_->File1, ui_->Device1, ui_->Window1, ui_->Help1}) {
        menu->menuAction()->setStatusTip(menu->statusTip());
        menu->menuAction()->setToolTip(menu->toolTip());
        menu->setToolTip(QString());
        menu->setStatusTip(QString());
    }

    const struct {
        QAction *action;
        void (TMainForm::*handler)();
    } menuItems[] = {
        {ui_->N3, &TMainForm::N3Click},           {ui_->N4, &TMainForm::N4Click},
        {ui_->N5, &TMainForm::N5Click},           {ui_->N10, &TMainForm::N10Click},
        {ui_->N17, &TMainForm::N17Click},
        {ui_->N19, &TMainForm::N19Click},         {ui_->N20, &TMainForm::N20Click},
        {ui_->N25, &TMainForm::N25Click},         {ui_->N31, &TMainForm::N31Click},
        {ui_->N8, &TMainForm::N8Click},           {ui_->N11, &TMainForm::N11Click},
    };
    for (const auto &item : menuItems)
        connect(item.action, &QAction::triggered, this, item.handler);
    // The panel switch menu's items, entries 0 to 4 in order.
    QAction *const panelSwitchItems[panelswitch::Count] = {ui_->N26, ui_->N27, ui_->N28, ui_->N29, ui_->N30};
    for (int entry = 0; entry < panelswitch::Count; ++entry)
        connect(panelSwitchItems[entry], &QAction::triggered, this, [this, entry] { TogglePanelSwitch(entry); });

    const struct {
        QAbstractButton *button;
        void (TMainForm::*handler)();
    } buttons[] = {
        {ui_->ToolButton1, &TMainForm::N3Click},         {ui_->ToolButton2, &TMainForm::N4Click},
    };
    for (const auto &item : buttons)
        connect(item.button, &QAbstractButton::clicked, this, item.handler);
}

void TMainForm::applyPictures()
{
    ui_->ToolButton1->setIcon(standartImage_->icon(standardimage::Open));
    ui_->ToolButton2->setIcon(standartImage_->icon(standardimage::Save));
    ui_->ToolButton10->setIcon(standartImage_->icon(standardimage::Print));
    ui_->UpdateFirmware->setIcon(standartImage_->icon(standardimage::UpdateFirmware));
    ui_->N3->setIcon(standartImage_->icon(standardimage::Open));
    ui_->N4->setIcon(standartImage_->icon(standardimage::Save));
    ui_->N12->setIcon(standartImage_->icon(standardimage::Print));
    ui_->ToolButton4->setIcon(extList_->icon(extimage::ZoomIn));
    ui_->ToolButton5->setIcon(extList_->icon(extimage::ZoomOut));
    ui_->ToolButton6->setIcon(extList_->icon(extimage::AreaSelect));
    ui_->ToolButton8->setIcon(extList_->icon(extimage::Start));
    ui_->ToolButton9->setIcon(extList_->icon(extimage::Stop));
    ui_->bbRFGCmp->setIcon(extList_->icon(extimage::Compare));
}

void TMainForm::RethrowStartupError()
{
    if (startupError_) {
        const std::exception_ptr error = std::exchange(startupError_, nullptr);
        std::rethrow_exception(error);
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!frameOnScreen_ && windowHandle())
        windowHandle()->installEventFilter(this);
    try {
        FormShow();
    } catch (...) {
        startupError_ = std::current_exception();
    }
}

void TMainForm::FormShow()
{
    // The upper dock bar is the frame's tool bar area: it shows with the window.
    if (!BindLibusb()) {
        showMessage(this,
                    GetMsg(QStringLiteral("USB драйвер для прибора не установлен. Для работы с прибором подключите "
                                          "его к ПК, включите, войдите в режим работы с ПК, установите драйвер и "
                                          "выберите прибор из списка. "),
                           97),
                    QStringLiteral("Halvoscope"));
    }
    HandLinkReportingTargets();
    controlMode_->FillParamPanel(0);

    const SettingsStore settings;
    SelectLinkPortFromSettings();

    recalibrationPeriod_ = 10;
    for (bool &shown : panelSwitches_)
        shown = true;
    const QList<QAction *> panelItems = ui_->PopupMenu3->actions();
    for (qsizetype i = 0; i < panelItems.size() && i < 5; ++i)
        panelItems[i]->setChecked(panelSwitches_[i]);

    LocalizeForm(this);
    statusTipsFollowHints(this);
    if (const std::optional<QStringList> titles = GetArrayValue(QStringLiteral("TDRParams")))
        docList_->SetDocListColumnTitles(*titles);

    setBackground(ui_->stPanel3, ButtonFaceColour);
    SetAnimationState(linkstate::Idle);

    debugFlag_ = 0;

    refreshFromDocuments();
    setAcceptDrops(true);
    activateWindow();

    applyDebugSwitch();

    // The list panel floats at first; the refresh places it when a document first needs it.
    ui_->Panel5->hide();
    ui_->Panel5->setFloating(true);
    ui_->Panel5->resize(202, 279);
    ui_->Panel5->move(ui_->Panel5->x(), -1);
    listPanelAwaitsPlacement_ = true;
    ui_->Panel5->hide();
    docList_->RebuildDocListColumns();

    filters_->LoadFirFilters(debugFlag_ == 1);
    refreshFromDocuments();
    update();

    ReadUpdateFlags(settings, UpdateSoftwareFlag, UpdateFirmwareFlag);

    ui_->Label7->setText(QString::fromLatin1(KukUnitLabel(GetKukUnit())));
    OpenCommandLineFiles();

    firstShowingDone_ = true;
    qCInfo(lcShell) << "first showing done";
    if (!settingIniFailure_.isEmpty()) {
        startupMessages_.prepend({std::exchange(settingIniFailure_, QString()),
                                  GetMsg(QStringLiteral("Ошибка открытия файла"), 21), prompt::Buttons::Ok,
                                  prompt::Icon::Warning});
    }
    if (frameOnScreen_)
        QTimer::singleShot(0, this, &TMainForm::goOnOnScreen);
}

void TMainForm::goOnOnScreen()
{
    // What the start has to say comes over the window, each message in turn.
    while (!startupMessages_.isEmpty())
        prompter().message(this, startupMessages_.takeFirst());
    startupTold_ = true;
    // Names handed over while the window started open now.
    openHandedOverFiles();
    // The update checks wait for the server: they run once the window is on screen and never
    // keep the user from it or the documents from opening.
    updates_->ScheduleStartupChecks();
}

void TMainForm::applyDebugSwitch()
{
    const int debugArguments = CountDebugArguments(commandLine_);
    for (int i = 0; i < debugArguments; ++i) {
        debugFlag_ = 1;
        ui_->Label10->setMinimumWidth(152);
        ui_->Label10->show();
    }
    filters_->ShowMode(debugFlag_ == 1);
}


QList<QMdiSubWindow *> TMainForm::ChildrenInFrameOrder() const
{
    QList<QMdiSubWindow *> children;
    QMdiSubWindow *active = ui_->MDIArea->activeSubWindow();
    if (active)
        children << active;
    const QList<QMdiSubWindow *> backToFront = ui_->MDIArea->subWindowList(QMdiArea::StackingOrder);
    for (auto it = backToFront.crbegin(); it != backToFront.crend(); ++it)
        if (*it != active)
            children << *it;
    return children;
}

TRGDoc *TMainForm::GetActiveRGDoc() const
{
    for (QMdiSubWindow *child : ChildrenInFrameOrder())
        if (TRGDoc *document = documentHoldingSamples(child))
            return document;
    return nullptr;
}


TRFGCompForm *TMainForm::GetRFGCompForm() const
{
    for (QMdiSubWindow *child : ChildrenInFrameOrder())
        if (TRFGCompForm *comparison = comparisonWindow(child))
            return comparison;
    return nullptr;
}

void TMainForm::SetAnimationState(int state)
{
    animation_.setState(state);
    drawAnimationFrame();
}

void TMainForm::drawAnimationFrame()
{
    QLabel *target = ui_->stPanel3;
    QPixmap canvas(target->size());
    canvas.fill(fromTColor(ButtonFaceColour));
    const QPixmap frame = animImage_->pixmap(animation_.frame());
    QPainter painter(&canvas);
    painter.drawPixmap(1, (canvas.height() - frame.height()) / 2, frame);
    painter.end();
    target->setPixmap(canvas);
}

void TMainForm::Timer1Timer()
{
    ReceiveCommandLineFromPipe();
    if (const int state = linkState_.exchange(linkstate::Nothing); state >= 0) {
        SetAnimationState(state);
    }
    animation_.step();
    drawAnimationFrame();
}


void TMainForm::OpenCommandLineFiles()
{
    const bool handOverStart = commandLine_.size() > 1 && commandLine_[1] == QLatin1String("-a");
    for (qsizetype i = handOverStart ? 2 : 1; i < commandLine_.size(); ++i) {
        const QString name = QFileInfo(commandLine_[i]).absoluteFilePath();
        // A missing file is passed over; a name that holds no file or can never be opened is
        // reported with the files that could not be read, once the window is on screen.
        if (whatNameHolds(name) == NameHolds::Nothing && FaultOfGivenName(name) == GivenNameFault::None)
            continue;
        qCInfo(lcShell).noquote() << "open:" << name;
        if (std::optional<prompt::Message> failure = documentFrame_->openReflectogramFileOrSayWhy(name))
            startupMessages_ << *failure;
    }
    refreshFromDocuments();
}

void TMainForm::ReceiveCommandLineFromPipe()
{
    handOver_->poll();
    openHandedOverFiles();
}

void TMainForm::takeHandedOverMessage(const QByteArray &message)
{
    // Messages are read whenever events run, also while the first showing or an opening waits
    // on a message box, so the sender is answered at once; its names wait here until they can
    // open.
    const QStringList names = ParseHandOverMessage(message);
    qCInfo(lcShell).noquote() << "hand-over:" << names.size() << "names";
    handedOverNames_ << names;
    handOverWaiting_ = true;
    openHandedOverFiles();
}

void TMainForm::openHandedOverFiles()
{
    // Documents open only once the first showing has prepared filters and panels and the window
    // is on screen with what the start had to say told, and one at a time: opening may show a
    // message box, whose event loop runs the timer again. While the window waits for the device
    // or a modal window is up (a wait's error, a dialog) they wait too, and the timer opens them
    // once that is over, so that their messages never come on top of another.
    if (!startupTold_ || openingHandedOver_ || !handOverWaiting_ || DeviceThread::waiting()
        || QGuiApplication::modalWindow())
        return;
    openingHandedOver_ = true;
    const auto done = qScopeGuard([this] { openingHandedOver_ = false; });
    while (!handedOverNames_.isEmpty()) {
        const QString name = handedOverNames_.takeFirst();
        qCInfo(lcShell).noquote() << "open:" << name;
        documentFrame_->OpenReflectogramFile(name);
    }
    handOverWaiting_ = false;
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    refreshFromDocuments();
    update();
    qCInfo(lcShell) << "repainted";
}

void TMainForm::WireDocument(TRGDoc *document, DocumentOrigin)
{
    document->setHost(this);
    document->setExchangeGate(exchangeGate_);
    connect(document, &TRGDoc::ownerRefreshRequested, this, &TMainForm::refreshFromDocuments);
    connect(document, &TRGDoc::activated, this, &TMainForm::WMMDIActivate);
    connect(document, &TRGDoc::documentDestroyed, this, &TMainForm::WMMDIDestroy);
}

// ---- the documents' view of the frame ---------------------------------------------------------

// The marker, name and status fields show the active document only.
bool TMainForm::showsDocument(const TRGDoc *document) const { return GetActiveRGDoc() == document; }

QString TMainForm::markerField(int marker) const { return (marker == 0 ? ui_->Edit1 : ui_->Edit2)->text(); }

void TMainForm::setMarkerField(int marker, const QString &text) { (marker == 0 ? ui_->Edit1 : ui_->Edit2)->setText(text); }

void TMainForm::tintMarkerField(int marker, std::uint32_t colour)
{
    QLineEdit *field = marker == 0 ? ui_->Edit1 : ui_->Edit2;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, fromTColor(colour));
    field->setPalette(palette);
}

QString TMainForm::nameField() const { return ui_->Edit3->text(); }

void TMainForm::showName(const QString &name)
{
    // Showing the name is no edit of it.
    const QSignalBlocker blocker(ui_->Edit3);
    ui_->Edit3->setText(name);
}

void TMainForm::setStatusText(const QString &text) { ui_->stPanel4->setText(text); }

void TMainForm::showAreaSelecting(bool selecting) { ui_->ToolButton6->setDown(selecting); }

int TMainForm::rangeIndex() const { return ui_->ComboBox2->currentIndex(); }

// The CSV export names the coefficient and the impedance as the panel shows them.
QString TMainForm::velocityFactorLabel() const { return ui_->Label7->text(); }

QString TMainForm::impedanceLabel() const { return ui_->Label8->text(); }

void TMainForm::createControlModePart()
{
    ControlModePart::Widgets widgets;
    widgets.ComboBox1 = ui_->ComboBox1;
    widgets.ComboBox2 = ui_->ComboBox2;
    widgets.ComboBox3 = ui_->ComboBox3;
    widgets.ComboBox4 = ui_->ComboBox4;
    widgets.Edit4 = ui_->Edit4;
    widgets.Edit5 = ui_->Edit5;
    widgets.Edit6 = ui_->Edit6;
    widgets.Edit7 = ui_->Edit7;
    widgets.UpDown1 = ui_->UpDown1;
    widgets.UpDown2 = ui_->UpDown2;
    widgets.UpDown3 = ui_->UpDown3;
    widgets.Label10 = ui_->Label10;
    widgets.CableNotice = ui_->CableNotice;
    // The notice lies below the cable panel, over the documents: it takes no room in the bars.
    new AnchoredNotice(*ui_->CableNotice, *ui_->CablePanel);   // owned by the label
    widgets.N18 = ui_->N18;
    widgets.ToolButton8 = ui_->ToolButton8;
    widgets.ToolButton9 = ui_->ToolButton9;
    widgets.MDIArea = ui_->MDIArea;
    widgets.CheckBox1 = ui_->CheckBox1;
    ControlModePart::Frame frame;
    frame.activeDocument = [this] { return GetActiveRGDoc(); };
    frame.wireLiveDocument = [this](TRGDoc *document) { WireDocument(document, DocumentOrigin::ControlMode); };
    frame.showLiveDocument = [this](std::unique_ptr<TRGDoc> document) {
        documentFrame_->showLiveDocumentWindow(std::move(document));
    };
    frame.refresh = [this] { refreshFromDocuments(); };
    frame.autoSelectFilter = [this] {
        // The box shows the document's own choice first: the one in front before may have had
        // none, and the choice must not be taken from it.
        if (TRGDoc *document = GetActiveRGDoc())
            filters_->MirrorDocumentFilter(document);
        filters_->AutoSelectFilter();
    };
    frame.refreshDocList = [this](int mode, TRGDoc *document) { docList_->RefreshDocList(mode, document); };
    frame.controlModeDocument = &controlModeDocument_;
    frame.progressBar = [this] { return linkProgressBar_.get(); };
    frame.linkState = [this] { return linkState(); };
    frame.setLinkState = [this](int state) { setLinkState(state); };
    frame.calibrationPeriod = [this] { return calibrationPeriod(); };
    controlMode_ = new ControlModePart(widgets, std::move(frame), exchangeGate_, this);
    connect(controlMode_, &ControlModePart::pulseChosen, filters_, &FilterPart::followPulse);
}

void TMainForm::N20Click() { ShowNotebookWindow(*ui_->MDIArea, notebookWindow_, exchangeGate_, [this](int entry) { openNotebookEntry(entry); },
                       [this] { refreshFromDocuments(); }); }

void TMainForm::N31Click()
{
    if (DeviceForm)
        ShowDeviceInformation(*DeviceForm);
}

void TMainForm::N10Click()
{
    close();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
    keepListPanelAtTheRight();
    arrangePanelRows();
}

void TMainForm::arrangePanelRows()
{
    // The upper dock bar wraps its bands: the parameter panel goes to a row of its own when it
    // would not fit beside the cable panel, so no label of either is cut. The row follows the
    // window's width only: a break moved as panels come and go would lay out (and animate) the
    // whole frame at every refresh that shows or hides them.
    QToolBar *cables = ui_->CablePanel;
    QToolBar *parameters = ui_->ParamPanel;
    const int needed = cables->sizeHint().width() + std::max(parameters->sizeHint().width(), parameters->minimumWidth())
                       + 2 * style()->pixelMetric(QStyle::PM_ToolBarItemSpacing);
    const bool ownRow = needed > width();
    if (ownRow == toolBarBreak(parameters))
        return;
    if (ownRow)
        insertToolBarBreak(parameters);
    else
        removeToolBarBreak(parameters);
}

void TMainForm::FormResize()
{
    const StatusBarLayout layout = LayoutStatusBar(width(), 19);
    // The status panels are placed by hand, outside the bar's layout. Fixed in size, a new text
    // or animation frame in them asks no layout for room: otherwise each one would lay out the
    // bar and with it the whole frame, bars and docks again (and start their animations).
    const auto place = [](QWidget *panel, const QRect &where) {
        panel->setFixedSize(where.size());
        panel->move(where.topLeft());
    };
    place(ui_->stPanel3, layout.stPanel3);
    place(ui_->stPanel3Bevel, layout.stPanel3);
    place(ui_->stPanel1, layout.stPanel1);
    place(ui_->stPanel4, layout.stPanel4);
    place(ui_->stPanel2, layout.stPanel2);
    place(ui_->pbPanel2, layout.stPanel2);
    fitStatusText();
}

void TMainForm::fitStatusText()
{
    QLabel *panel = ui_->stPanel4;
    // The link and the documents write their texts straight into the panel: one of them
    // replaces a report.
    if (!statusReport_.isEmpty() && panel->text() != statusReportShown_)
        statusReport_.clear();
    const bool report = !statusReport_.isEmpty();
    const QString whole = report ? statusReport_ : panel->text();
    const QFontMetrics metrics = panel->fontMetrics();
    const int room = panel->contentsRect().width();
    const StatusTextFit fit = FitStatusText(metrics.horizontalAdvance(whole), report, room);
    if (report) {
        statusReportShown_ = fit.elideRight ? metrics.elidedText(whole, Qt::ElideRight, room) : whole;
        if (panel->text() != statusReportShown_)
            panel->setText(statusReportShown_);
    }
    const QString tip = fit.cut ? whole : QString();
    if (panel->toolTip() != tip)
        panel->setToolTip(tip);
    if (panel->alignment() != fit.alignment)
        panel->setAlignment(fit.alignment);
}

void TMainForm::showStatusReport(const QString &text)
{
    statusReport_ = text;
    statusReportShown_ = text;
    ui_->stPanel4->setText(text);
    fitStatusText();
}

void TMainForm::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click on the tool bars and panels or on the list panel offers the panel switches.
    for (QWidget *under = childAt(event->pos()); under && under != this; under = under->parentWidget()) {
        if (qobject_cast<QToolBar *>(under) || under == ui_->Panel5) {
            ui_->PopupMenu3->popup(event->globalPos());
            event->accept();
            return;
        }
    }
    QMainWindow::contextMenuEvent(event);
}

QMenu *TMainForm::createPopupMenu()
{
    return nullptr;   // the frame's own menu of bars is the panel switch menu above
}

bool TMainForm::event(QEvent *event)
{
    // Hints go to their own status panel; the bar never covers its panels with a message.
    if (event->type() == QEvent::StatusTip) {
        ui_->stPanel1->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// ---- refresh --------------------------------------------------------------------------------

void TMainForm::refreshFromDocuments()
{
    if (refreshing_) {
        refreshAgain_ = true;   // a document shown or a load failed meanwhile
        return;
    }
    // At most one run more: a refresh asked for meanwhile has seen what the first one saw.
    for (int run = 0; run < 2; ++run) {
        refreshAgain_ = false;
        {
            const QScopedValueRollback guard(refreshing_, true);
            refreshControls();
            paintListPanelHeader();
        }
        if (!refreshAgain_)
            break;
    }
}

void TMainForm::refreshControls()
{
    TRGDoc *document = GetActiveRGDoc();
    RefreshInputs inputs;
    inputs.hasDocument = document != nullptr;
    inputs.inControl = controlMode_->LiveInFront();
    inputs.hasComparison = GetRFGCompForm() != nullptr;
    for (int i = 0; i < panelswitch::Count; ++i)
        inputs.panelSwitches[size_t(i)] = panelSwitches_[i];
    inputs.userCableTypeSelected = controlMode_->UserTypeChosen();
    const RefreshState state = ComputeRefreshState(inputs);

    ui_->N18->setChecked(state.controlModeChecked);
    if (state.clearStatusText)
        ui_->stPanel4->clear();
    QWidget *const panels[panelswitch::Count] = {ui_->NavigatorToolBar, ui_->ControlDeviceBar, ui_->Panel5,
                                                 ui_->CablePanel, ui_->ParamPanel};
    for (int i = 0; i < panelswitch::Count; ++i)
        panels[i]->setVisible(state.panelsShown[size_t(i)] && (panels[i] != ui_->Panel5 || listPanelMayShow()));

    for (QAction *command : {ui_->N4, ui_->N5})
        command->setEnabled(state.saveAndPrintEnabled);
    ui_->ToolButton2->setEnabled(state.saveAndPrintEnabled);
    ui_->N12->setEnabled(state.printEnabled);
    ui_->ToolButton10->setEnabled(state.printEnabled);
    ui_->ParamPanel->setMinimumWidth(670);
    arrangePanelRows();

    const QList<QWidget *> deviceControls = {ui_->ComboBox1,   ui_->ComboBox2, ui_->ComboBox3, ui_->ToolButton8,
                                             ui_->ToolButton9, ui_->UpDown1,   ui_->UpDown2,   ui_->UpDown3,
                                             ui_->Edit4,       ui_->Edit6,     ui_->Edit7};
    for (QWidget *control : deviceControls)
        control->setEnabled(state.deviceControlsEnabled);
    ui_->Edit5->setEnabled(state.userCableTypeEnabled);
    ui_->ComboBox4->setEnabled(state.userCableTypeEnabled);
    if (state.controlModeChecked && controlModeDocument_) {
        // Only the running state is applied again; the link is opened or closed by the live
        // loop itself when that state changes.
        controlMode_->ReapplyLiveState();
        ui_->ComboBox4->setEnabled(ui_->Edit5->isEnabled());
    }

    placeFloatingListPanel(inputs.hasDocument);

    QLabel *animation = ui_->stPanel3;
    if (const int reported = linkState_.exchange(linkstate::Nothing); reported >= 0) {
        SetAnimationState(reported);
    } else {
        drawAnimationFrame();
    }
    animation->repaint();

    if (DictCable)
        DictCable->SetProgressBar(ui_->pbPanel2);
    controlMode_->RefreshPanels();
}

bool TMainForm::listPanelMayShow() const
{
    // A floating panel is a tool window transient for the frame. A window manager ties it to the
    // frame (and keeps it above) only when the frame was mapped first: a panel mapped before
    // names a window the manager does not know yet, and is stacked as a window of its own.
    return frameOnScreen_ || !ui_->Panel5->isFloating();
}

void TMainForm::placeFloatingListPanel(bool hasDocument)
{
    QDockWidget *panel = ui_->Panel5;
    // Placed once the frame is where the window manager put it.
    if (!listPanelAwaitsPlacement_ || !hasDocument || !panel->isFloating() || !frameOnScreen_)
        return;
    listPanelAwaitsPlacement_ = false;
    // The right edge of the client area, just below the upper dock bar, whose rows this
    // refresh has just shown.
    layout()->activate();
    const QPoint clientTopRight(width() - panel->width(), centralWidget()->y());
    panel->move(mapToGlobal(clientTopRight));
    listPanelPlacedAt_ = panel->pos();
}

void TMainForm::keepListPanelAtTheRight()
{
    // The window reaches its final size (maximised by the desktop) after the panel was placed:
    // until the user moves it, the panel stays at the right edge and off the graphs.
    QDockWidget *panel = ui_->Panel5;
    if (!listPanelPlacedAt_ || !panel->isFloating() || panel->pos() != *listPanelPlacedAt_)
        return;
    const QPoint clientTopRight(width() - panel->width(), centralWidget()->y());
    panel->move(mapToGlobal(clientTopRight));
    listPanelPlacedAt_ = panel->pos();
}

void TMainForm::openNotebookEntry(int entry)
{
    auto document = std::make_unique<TRGDoc>();
    WireDocument(document.get(), DocumentOrigin::Notebook);
    ui_->ComboBox1->setCurrentIndex(0);
    if (deviceLoader_ && deviceLoader_(*document, entry))
        documentFrame_->showDocumentWindow(documentFrame_->addDocumentWindow(std::move(document)));
    else
        document.reset();
    refreshFromDocuments();
}

void TMainForm::paintListPanelHeader() { ui_->Panel5Body->update(0, 0, ui_->Panel5Body->width(), ListPanelHeaderHeight); }

void TMainForm::FormActivate() { controlMode_->RefreshPanels(); }

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && !frameOnScreen_
        && windowHandle()->isExposed()) {
        // The frame is mapped: what waited for it (the floating list panel) shows now, and the
        // start goes on once the window has painted.
        frameOnScreen_ = true;
        windowHandle()->removeEventFilter(this);
        refreshFromDocuments();
        if (firstShowingDone_)
            QTimer::singleShot(0, this, &TMainForm::goOnOnScreen);
    }
    if (event->type() == QEvent::Paint) {
        if (watched == ui_->stPanel4) {
            // The link and the documents write the status text straight into the panel.
            fitStatusText();
        } else if (watched == ui_->Panel5Body) {
            QWidget *body = ui_->Panel5Body;
            PaintFormGradient(body, QRect(0, 0, body->width(), ListPanelHeaderHeight), GradientColour, White);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- panel menus and the window list --------------------------------------------------------

void TMainForm::connectPanelMenus()
{
    ui_->stPanel4->installEventFilter(this);
    ui_->Panel5Body->installEventFilter(this);
    connect(ui_->PopupMenu3, &QMenu::aboutToShow, this, &TMainForm::PopupMenu3Popup);
    ui_->Panel5->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->Panel5, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ui_->PopupMenu3->popup(ui_->Panel5->mapToGlobal(pos)); });
    connect(ui_->Window1, &QMenu::aboutToShow, this, &TMainForm::fillWindowList);
    // No device exchange while a menu of the main window is open: the main menus, the panel
    // switch menu and the list's column chooser.
    for (QMenu *menu : {ui_->File1, ui_->Device1, ui_->Window1, ui_->Help1, ui_->PopupMenu3, ui_->PopupMenu2})
        pauseBetween(menu, &QMenu::aboutToShow, &QMenu::aboutToHide, exchangeGate_);
}

void TMainForm::PopupMenu3Popup()
{
    QWidget *const panels[panelswitch::Count] = {ui_->NavigatorToolBar, ui_->ControlDeviceBar, ui_->Panel5,
                                                 ui_->CablePanel, ui_->ParamPanel};
    if (GetActiveRGDoc())
        for (int i = 0; i < panelswitch::Count; ++i)
            panelSwitches_[i] = panels[i]->isVisible();
    const QList<QAction *> items = ui_->PopupMenu3->actions();
    for (qsizetype i = 0; i < items.size() && i < panelswitch::Count; ++i)
        items[i]->setChecked(panelSwitches_[i]);
}

void TMainForm::fillWindowList()
{
    qDeleteAll(std::exchange(windowListItems_, {}));
    const QList<QMdiSubWindow *> children = ui_->MDIArea->subWindowList(QMdiArea::CreationOrder);
    QMdiSubWindow *active = ui_->MDIArea->activeSubWindow();
    ui_->WindowListSeparator->setVisible(!children.isEmpty());
    for (qsizetype i = 0; i < children.size() && i < WindowListLength; ++i) {
        QMdiSubWindow *child = children[i];
        QAction *item = ui_->Window1->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(child->windowTitle()));
        item->setCheckable(true);
        item->setChecked(child == active);
        connect(item, &QAction::triggered, this, [this, child = QPointer<QMdiSubWindow>(child)] {
            if (!child)
                return;
            if (child->isMinimized())
                child->showNormal();
            ui_->MDIArea->setActiveSubWindow(child);
        });
        windowListItems_ << item;
    }
}

// ---- file commands ----------------------------------------------------------------------------

void TMainForm::N3Click()
{
    SettingsStore settings;
    prompt::FileRequest request;
    request.initialFolder = settings.readString(QStringLiteral("LastDir"));
    request.filter = GetMsg(QStringLiteral("Файлы данных рефлектометра (*.tdr)|*.tdr|Все файлы (*.*)|*.*"), 1);
    request.multiSelect = true;
    const prompt::FileResult result = prompter().openFiles(this, request);
    if (!result.accepted || result.files.isEmpty())
        return;
    settings.writeString(QStringLiteral("LastDir"), LastDirOf(result.files.first()));
    for (const QString &file : result.files)
        documentFrame_->OpenReflectogramFile(file);
}

void TMainForm::N4Click()
{
    TRGDoc *document = GetActiveRGDoc();
    if (!document)
        return;
    const RGDocData &facts = document->data();
    if (ChooseSaveCommand(facts.FileName, facts.FromDevice, facts.Live) == SaveCommand::SaveToFile)
        document->SaveToFile();
    else
        N5Click();
}

void TMainForm::N5Click()
{
    TRGDoc *document = GetActiveRGDoc();
    if (!document)
        return;
    const ExchangePause pause(exchangeGate_);
    document->SaveAs();
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFileNames(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    if (!DroppedFileNames(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QStringList names = DroppedFileNames(event->mimeData()->urls());
    if (names.isEmpty())
        return;
    event->acceptProposedAction();
    for (const QString &name : names)
        documentFrame_->OpenReflectogramFile(name);
}

// ---- closing ----------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TMainForm::FormClose()
{
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow *child : ui_->MDIArea->subWindowList())
        children << child;
    bool allow = true;
    // Every document is asked, also after one has refused.
    for (const QPointer<QMdiSubWindow> &child : children) {
        if (!child)
            continue;
        const QPointer<TRGDoc> document = documentOf(child);
        // Each document comes to the front before its save question, so the user sees the
        // trace the answer is about.
        if (document)
            ui_->MDIArea->setActiveSubWindow(child);
        child->close();
        // A closed document is deleted only later: its answer can still be read.
        if (allow && document)
            allow = document->closingAccepted();
    }
    return allow;
}

// ---- settings and help ------------------------------------------------------------------------

void TMainForm::SelectLinkPortFromSettings()
{
    const SettingsStore settings;
    QString portName = settings.readString(QStringLiteral("SerialPortName"));
    const int usbNumber = settings.readInteger(QStringLiteral("NumUSB"), 0);
    if (portName.isEmpty())
        portName = QStringLiteral("USB");
    // The port changes between two device jobs, never under one in progress (a live tick).
    DeviceThread::instance().await([portName, usbNumber] { LinkSelectPort(portName, usbNumber); },
                                   DeviceThread::Place::BetweenJobs);
}

void TMainForm::N17Click()
{
    if (!settingsDialog_)
        return;   // none installed (a main window on its own, as in some tests)
    ApplySettingsDialogResult(settingsDialog_(this));
}

void TMainForm::ApplySettingsDialogResult(const SettingsDialogResult &result)
{
    if (result.accepted) {
        SelectLinkPortFromSettings();
        LoadLanguage(QString::fromLatin1(ProductKey), programFolder_);
        translateAll();
    }
    const int mode = result.kukItem == 1 ? 1 : 0;
    SetKukUnit(mode);
    ui_->Label7->setText(QString::fromLatin1(KukUnitLabel(mode)));
    controlMode_->applyCable();
    // The factor field shows the document in front in the mode now in force, also when it is a
    // stored reflectogram (the cable choice above reaches only the live document).
    controlMode_->RefreshPanels();
}

void TMainForm::translateAll()
{
    LocalizeForm(this);
    statusTipsFollowHints(this);
    controlMode_->RefreshPanels();
    if (const std::optional<QStringList> titles = GetArrayValue(QStringLiteral("TDRParams")))
        docList_->SetDocListColumnTitles(*titles);
    for (QMdiSubWindow *child : ui_->MDIArea->subWindowList()) {
        if (TRGDoc *document = documentOf(child)) {
            LocalizeForm(document);
            document->RefreshCaption();   // the live document's port may have changed
        }
    }
}

void TMainForm::N25Click()
{
    std::optional<ExchangePause> pause;
    CableLengthCommandHooks hooks;
    hooks.pauseControlMode = [this, &pause] { pause.emplace(exchangeGate_); };
    hooks.afterWindowClosed = [this, &pause] {
        pause.reset();
        controlMode_->AfterCableLengthWindow();
    };
    hooks.fillParamPanel = [this](int unit) { controlMode_->FillParamPanel(unit); };
    RunCableLengthCommand(this, hooks);
}

void TMainForm::N8Click()
{
    if (AboutDlg)
        AboutDlg->exec();
}

void TMainForm::N11Click()
{
    // Opened by the desktop, never through a shell; a help file that cannot be shown is not
    // reported.
    const QString path = HelpFilePath(programFolder_, GetHelpFileName());
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---- document notices -------------------------------------------------------------------------

void TMainForm::WMMDIActivate(TRGDoc *document)
{
    bool child = false;
    for (QMdiSubWindow *window : ui_->MDIArea->subWindowList())
        child = child || documentOf(window) == document;
    if (!child || !document->data().Loaded)
        return;
    docList_->RefreshDocList(DocListPart::DocumentActivated, document);
    filters_->MirrorDocumentFilter(document);
}


void TMainForm::WMMDIDestroy(TRGDoc *document)
{
    docList_->RefreshDocList(DocListPart::DocumentDestroyed, document);
    if (controlModeDocument_ == document)
        controlModeDocument_ = nullptr;
    // The frame shows one document less once it is gone.
    QTimer::singleShot(0, this, &TMainForm::refreshFromDocuments);
}

// ---- the open-reflectogram list, the navigator bar and the panel switches ---------------------

void TMainForm::createParts()
{
    DocListPart::Widgets list;
    list.Panel5 = ui_->Panel5;
    list.Panel5Body = ui_->Panel5Body;
    list.bbRFGCmp = ui_->bbRFGCmp;
    list.ListView1 = ui_->ListView1;
    list.PopupMenu2 = ui_->PopupMenu2;
    list.ComboBox2 = ui_->ComboBox2;
    list.MDIArea = ui_->MDIArea;
    docList_ = new DocListPart(list, traceColours_, swatchList_, this);
    docList_->SetComparisonHost(this);
    // Closing the list panel switches it off: it stays closed until switched on again.
    connect(docList_, &DocListPart::panelClosedByUser, this, [this] {
        panelSwitches_[panelswitch::ListPanel] = false;
        ui_->N28->setChecked(false);
    });

    NavigatorPart::Widgets navigator;
    navigator.ToolButton4 = ui_->ToolButton4;
    navigator.ToolButton5 = ui_->ToolButton5;
    navigator.ToolButton6 = ui_->ToolButton6;
    navigator.Edit1 = ui_->Edit1;
    navigator.Edit2 = ui_->Edit2;
    navigator.Edit3 = ui_->Edit3;
    navigator.MDIArea = ui_->MDIArea;
    navigator_ = new NavigatorPart(navigator, [this] { return GetActiveRGDoc(); }, this);
    ControlBar1DockOver();
}


void TMainForm::TogglePanelSwitch(int entry)
{
    panelSwitches_[entry] = !panelSwitches_[entry];
    const QList<QAction *> items = ui_->PopupMenu3->actions();
    for (qsizetype i = 0; i < items.size() && i < panelswitch::Count; ++i)
        items[i]->setChecked(panelSwitches_[i]);
    refreshFromDocuments();
}

void TMainForm::ControlBar1DockOver()
{
    for (QDockWidget *panel : findChildren<QDockWidget *>())
        if (!UpperDockBarAccepts(panel->objectName()))
            panel->setAllowedAreas(panel->allowedAreas() & ~Qt::TopDockWidgetArea);
}
