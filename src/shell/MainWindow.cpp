#include "shell/MainWindow.h"

#include "ui_MainWindow.h"

#include "documents/RGForm.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "localisation/Progcontrol.h"
#include "platform/Colors.h"
#include "platform/Folders.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "shell/HandOverChannel.h"
#include "shell/HandOverMessage.h"
#include "shell/InstanceLock.h"
#include "shell/MainImages.h"
#include "shell/UpdateGlobals.h"
#include "shell/UserFolders.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMdiSubWindow>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QTimer>

// What the shell does at start-up and on a hand-over, for tests and for finding faults
// (QT_LOGGING_RULES="halvo.shell.info=true").
Q_LOGGING_CATEGORY(lcShell, "halvo.shell", QtWarningMsg)

TMainForm *MainForm = nullptr;

namespace {
// Form and status bar colours (red in the low byte).
constexpr std::uint32_t FormColour = 14211288;
constexpr std::uint32_t StatusBarColour = 15654088;
constexpr std::uint32_t ButtonFaceColour = 0xFF00000F;

TRGDoc *documentOf(QMdiSubWindow *child)
{
    return child ? qobject_cast<TRGDoc *>(child->widget()) : nullptr;
}

TRGDoc *documentHoldingSamples(QMdiSubWindow *child)
{
    TRGDoc *document = documentOf(child);
    return document && !document->data().Samples.isEmpty() ? document : nullptr;
}

// The comparison window comes with its own unit; until it is wired in, no child is one.
TRFGCompForm *comparisonWindow(QMdiSubWindow *child)
{
    Q_UNUSED(child)
    return nullptr;
}

void setBackground(QWidget *widget, std::uint32_t colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, fromTColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
} // namespace

TMainForm::TMainForm(QWidget *owner) : TMainForm(owner, DocumentsFolder()) {}

TMainForm::TMainForm(QWidget *owner, const QString &documentsFolder)
    : QMainWindow(owner), ui_(std::make_unique<Ui::MainForm>())
{
    ui_->setupUi(this);
    commandLine_ = QCoreApplication::arguments();
    ui_->WindowListSeparator->setSeparator(true);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    timer1_->start();

    idHttp1_ = new QNetworkAccessManager(this);
    idHttp1_->setObjectName(QStringLiteral("IdHTTP1"));

    standartImage_ = new TImageList(QStringLiteral("StandartImage"), MakeStandardImages(), this);
    extList_ = new TImageList(QStringLiteral("ExtList"), MakeExtImages(), this);
    animImage_ = new TImageList(QStringLiteral("AnimImage"), MakeAnimationFrames(), this);
    applyPictures();
    connectHandlers();
    ui_->MenuToolBar->addActions(ui_->MainMenu1->actions());
    // A document learns that the frame made it the active child.
    connect(ui_->MDIArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *child) {
        if (TRGDoc *document = documentOf(child))
            document->MdiActivated();
    });

    if (documentsFolder.isEmpty()) {
        showMessage(this, QStringLiteral("My Documents not found!"), QStringLiteral("Halvoscope"));
        startupAborted_ = true;
        return;
    }
    const UserFolders folders = CreateUserFolders(documentsFolder);
    FetchwrightFolder = folders.fetchwrightFolder;
    ProductFolder = folders.productFolder;
    const UpdateAddresses addresses = ReadOrCreateSettingIni(ProductFolder, {UrlSoftwareInfo, UrlFirmwareInfo});
    UrlSoftwareInfo = addresses.software;
    UrlFirmwareInfo = addresses.firmware;

    // No control-mode document and no notebook window yet (both pointers start empty).
    LinkState = linkstate::Nothing;

    setBackground(this, FormColour);
    setBackground(ui_->Panel3, StatusBarColour);
    traceColours_ = MakeTraceColours();
    swatchList_ = new TImageList(QStringLiteral("SwatchList"), MakeTraceSwatches(traceColours_), this);

    setWindowState(Qt::WindowMaximized);
    FormResize();
    MainForm = this;   // only a main window that was built whole is the main window
}

TMainForm::~TMainForm()
{
    // The children outlive this part of the window: none may call back into it any more.
    disconnect(ui_->MDIArea, nullptr, this, nullptr);
    for (TRGDoc *document : findChildren<TRGDoc *>())
        disconnect(document, nullptr, this, nullptr);
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::connectHandlers()
{
    // A menu's hint belongs to its item in the menu bar, where the language file sets it too.
    for (QMenu *menu : {ui_->File1, ui_->Device1, ui_->Window1, ui_->Help1}) {
        menu->menuAction()->setStatusTip(menu->statusTip());
        menu->menuAction()->setToolTip(menu->toolTip());
    }

    const struct {
        QAction *action;
        void (TMainForm::*handler)();
    } menuItems[] = {
        {ui_->N3, &TMainForm::N3Click},           {ui_->N4, &TMainForm::N4Click},
        {ui_->N5, &TMainForm::N5Click},           {ui_->N10, &TMainForm::N10Click},
        {ui_->N12, &TMainForm::N12Click},         {ui_->N14, &TMainForm::N14Click},
        {ui_->N17, &TMainForm::N17Click},         {ui_->N18, &TMainForm::N18Click},
        {ui_->N19, &TMainForm::N19Click},         {ui_->N20, &TMainForm::N20Click},
        {ui_->N25, &TMainForm::N25Click},         {ui_->N31, &TMainForm::N31Click},
        {ui_->N8, &TMainForm::N8Click},           {ui_->N11, &TMainForm::N11Click},
        {ui_->Tile1, &TMainForm::Tile1Click},     {ui_->Cascade1, &TMainForm::Cascade1Click},
        {ui_->ArrangeAll1, &TMainForm::ArrangeAll1Click},
        {ui_->N24, &TMainForm::N24Click},         {ui_->NComm, &TMainForm::NCommClick},
        {ui_->NLen, &TMainForm::NLenClick},       {ui_->NDate, &TMainForm::NDateClick},
        {ui_->N21, &TMainForm::N21Click},         {ui_->N22, &TMainForm::N22Click},
        {ui_->N23, &TMainForm::N23Click},         {ui_->R1, &TMainForm::R1Click},
        {ui_->N26, &TMainForm::N26Click},         {ui_->N27, &TMainForm::N27Click},
        {ui_->N28, &TMainForm::N28Click},         {ui_->N29, &TMainForm::N29Click},
        {ui_->N30, &TMainForm::N30Click},
    };
    for (const auto &item : menuItems)
        connect(item.action, &QAction::triggered, this, item.handler);

    const struct {
        QAbstractButton *button;
        void (TMainForm::*handler)();
    } buttons[] = {
        {ui_->ToolButton1, &TMainForm::N3Click},         {ui_->ToolButton2, &TMainForm::N4Click},
        {ui_->ToolButton10, &TMainForm::ToolButton10Click}, {ui_->UpdateFirmware, &TMainForm::UpdateFirmwareClick},
        {ui_->ToolButton4, &TMainForm::ToolButton4Click}, {ui_->ToolButton5, &TMainForm::ToolButton5Click},
        {ui_->ToolButton6, &TMainForm::ToolButton6Click}, {ui_->ToolButton8, &TMainForm::ToolButton8Click},
        {ui_->ToolButton9, &TMainForm::ToolButton9Click}, {ui_->bbRFGCmp, &TMainForm::bbRFGCmpClick},
        {ui_->CheckBox1, &TMainForm::CheckBox1Click},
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
    FillParamPanel(0);

    const SettingsStore settings;
    QString portName = settings.readString(QStringLiteral("SerialPortName"));
    const int usbNumber = settings.readInteger(QStringLiteral("NumUSB"), 0);
    if (portName.isEmpty())
        portName = QStringLiteral("USB");
    SelectLinkPort(portName, usbNumber);

    RecalibrationPeriod = 10;
    for (bool &shown : PanelSwitches)
        shown = true;
    const QList<QAction *> panelItems = ui_->PopupMenu3->actions();
    for (qsizetype i = 0; i < panelItems.size() && i < 5; ++i)
        panelItems[i]->setChecked(PanelSwitches[i]);

    LocalizeForm(this);
    if (const std::optional<QStringList> titles = GetArrayValue(QStringLiteral("TDRParams")))
        SetDocListColumnTitles(*titles);

    setBackground(ui_->stPanel3, ButtonFaceColour);
    SetAnimationState(linkstate::Idle);

    DebugFlag = 0;
    ResetNotebookPendingRow();

    Update();
    setAcceptDrops(true);
    activateWindow();

    applyDebugSwitch();

    // The list panel floats at first; the refresh places it when a document first needs it.
    ui_->Panel5->hide();
    ui_->Panel5->setFloating(true);
    ui_->Panel5->move(ui_->Panel5->x(), -1);
    ui_->Panel5->hide();
    RebuildDocListColumns();

    LoadFirFilters();
    Update();
    update();

    ReadUpdateFlags(settings, UpdateSoftwareFlag, UpdateFirmwareFlag);
    if (UpdateSoftwareFlag)
        CheckSoftwareUpdate();
    if (UpdateFirmwareFlag)
        CheckFirmwareUpdate();

    ui_->Label7->setText(QString::fromLatin1(KukUnitLabel(GetKukUnit())));
    OpenCommandLineFiles();

    firstShowingDone_ = true;
    qCInfo(lcShell) << "first showing done";
}

void TMainForm::applyDebugSwitch()
{
    const int debugArguments = CountDebugArguments(commandLine_);
    for (int i = 0; i < debugArguments; ++i) {
        DebugFlag = 1;
        ui_->Label10->setMinimumWidth(152);
        ui_->Label10->show();
    }
    if (DebugFlag == 1) {
        ui_->CheckBox1->hide();
        ui_->Label11->show();
        ui_->ComboBox5->show();
    } else {
        ui_->CheckBox1->show();
        ui_->Label11->hide();
        ui_->ComboBox5->hide();
        ui_->CheckBox1->move(ui_->Label11->x() + 10, ui_->Label11->y());
    }
}

void TMainForm::LoadFirFilters()
{
    // The filter files are looked for in "filters" under the current folder, as always.
    filterSet_ = ::LoadFirFilters(DebugFlag == 1);
    QComboBox *list = ui_->ComboBox5;
    list->clear();
    list->addItems(filterSet_.listItems());
    list->setCurrentIndex(list->count() - 1);
    list->setEnabled(filterSet_.listEnabled());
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
    // Documents handed over open only once the first showing has prepared filters and panels.
    if (firstShowingDone_)
        ReceiveCommandLineFromPipe();
    if (LinkState >= 0) {
        SetAnimationState(LinkState);
        LinkState = linkstate::Nothing;
    }
    animation_.step();
    drawAnimationFrame();
}

void TMainForm::Update()
{
    // The refresh of menus, tool bars and panels comes with the state-refresh unit.
}

void TMainForm::OpenCommandLineFiles()
{
    const bool handOverStart = commandLine_.size() > 1 && commandLine_[1] == QLatin1String("-a");
    for (qsizetype i = handOverStart ? 2 : 1; i < commandLine_.size(); ++i) {
        const QFileInfo file(commandLine_[i]);
        if (!file.isFile())
            continue;
        qCInfo(lcShell).noquote() << "open:" << file.absoluteFilePath();
        OpenReflectogramFile(file.absoluteFilePath());
    }
    Update();
}

void TMainForm::ReceiveCommandLineFromPipe()
{
    // Opening a document may show a message box, whose event loop runs this timer again.
    if (polling_)
        return;
    polling_ = true;
    const auto done = qScopeGuard([this] { polling_ = false; });

    const std::optional<QByteArray> message = ReadHandOverMessage(InstanceRuntimeFolder());
    if (!message)
        return;
    const QStringList names = ParseHandOverMessage(*message);
    qCInfo(lcShell).noquote() << "hand-over:" << names.size() << "names";
    for (const QString &name : names) {
        qCInfo(lcShell).noquote() << "open:" << name;
        OpenReflectogramFile(name);
    }
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    Update();
    update();
    qCInfo(lcShell) << "repainted";
}

void TMainForm::WireDocument(TRGDoc *document, DocumentOrigin origin)
{
    RGDocWiring wiring;
    wiring.Edit1 = ui_->Edit1;
    wiring.Edit2 = ui_->Edit2;
    wiring.Edit3 = ui_->Edit3;
    wiring.ToolButton6 = ui_->ToolButton6;
    wiring.stPanel4 = ui_->stPanel4;
    if (origin != DocumentOrigin::File)
        wiring.ComboBox2 = ui_->ComboBox2;
    wiring.debugFlag = &DebugFlag;
    wiring.gateReference = &GateReference;
    // The marker, name and status fields show the active document only.
    wiring.showsDocument = [this](const TRGDoc *shown) { return GetActiveRGDoc() == shown; };
    document->setWiring(wiring);
    connect(document, &TRGDoc::ownerRefreshRequested, this, &TMainForm::Update);
}

void TMainForm::OpenReflectogramFile(const QString &fileName)
{
    bool found = false;
    for (QMdiSubWindow *child : ui_->MDIArea->subWindowList()) {
        TRGDoc *open = documentOf(child);
        if (!open || open->data().FileName != fileName)
            continue;
        child->show();
        ui_->MDIArea->setActiveSubWindow(child);
        found = true;
    }
    if (found)
        return;

    auto document = std::make_unique<TRGDoc>();
    WireDocument(document.get(), DocumentOrigin::File);
    if (!document->Open(fileName)) {
        const QString reason = document->OpenFailureReason();
        document.reset();
        showMessage(this,
                    QStringLiteral("%1\r\n%2\r\n%3")
                        .arg(GetMsg(QStringLiteral("Ошибка открытия файла"), 21), fileName, reason),
                    GetMsg(QStringLiteral("Непредвиденная ошибка"), 22), prompt::Buttons::Ok, prompt::Icon::Error);
        return;
    }
    TRGDoc *shown = document.release();   // the frame owns it from here
    QMdiSubWindow *child = ui_->MDIArea->addSubWindow(shown);
    // The new document fills the frame from the left edge down, beside the list panel.
    const QSize client = ui_->MDIArea->viewport()->size();
    child->move(0, child->y());
    child->resize(std::max(client.width() - 15 - ui_->Panel5->width(), child->minimumSizeHint().width()),
                  std::max(client.height() - child->y(), child->minimumSizeHint().height()));
    child->show();
    ui_->MDIArea->setActiveSubWindow(child);
    shown->ShowAndActivate();
    RefreshPanels();
}

void TMainForm::N10Click()
{
    close();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize()
{
    const int width = this->width();
    const int top = 2;
    const int height = 19;
    ui_->stPanel3->setGeometry(2, top, 34, height);
    ui_->stPanel3Bevel->setGeometry(ui_->stPanel3->geometry());
    const int width1 = width * 30 / 100;
    ui_->stPanel1->setGeometry(2 + 34 + 2, top, width1, height);
    const int left4 = ui_->stPanel1->x() + width1 + 2;
    ui_->stPanel4->setGeometry(left4, top, width * 30 / 100, height);
    const int width2 = width - left4 - 4 - ui_->stPanel4->width();
    ui_->stPanel2->setGeometry(left4 + ui_->stPanel4->width() + 2, top, width2, height);
    ui_->pbPanel2->setGeometry(ui_->stPanel2->geometry());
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
