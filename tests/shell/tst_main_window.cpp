// The main window: its component tree, what its constructor and first showing do, and the
// status animation on its timer.
#include "platform/AppCursors.h"
#include "platform/SettingsStore.h"
#include "documents/RGForm.h"
#include "documents/TdrBytes.h"
#include "ShellTestSupport.h"
#include "localisation/Localize.h"
#include "localisation/Progcontrol.h"
#include "shell/DocumentFramePart.h"
#include "shell/HandOverChannel.h"
#include "shell/HandOverMessage.h"
#include "shell/InstanceLock.h"
#include "shell/MainImages.h"
#include "shell/MainWindow.h"
#include "shell/UpdateGlobals.h"
#include "support/ProcessorWait.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QStyle>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void componentTree_data();
    void componentTree();
    void menuCaptions_data();
    void menuCaptions();
    void constructorPreparesFoldersAndSettings();
    void noDocumentsFolderEndsTheStart();
    void constructorRegistersTheMarkerCursor();
    void controlModeMarkIsTheRefreshsOnly();
    void firstShowingWithoutDocuments();
    void firstShowingTranslatesByComponentName();
    void velocityLabelFollowsTheDisplayMode();
    void debugSwitch_data();
    void debugSwitch();
    void animationOnTheTimer();
    void laterLinkStateWins();
    void childrenInFrameOrder();
    void activeDocumentIsTheFirstHoldingSamples();
    void opensAFileOnceAndBringsItToTheFront();
    void unreadableFileIsReportedAndLeavesNoWindow();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void documentActivatedThroughTheFrameShowsItsOwnValues();
    void newDocumentsCascade();
    void unreadableSettingFileIsNamedAndTheDefaultsServe();
    void commandLineFilesOpenAtTheFirstShowing();
    void commandLineNamesThatCannotOpenAreReported_data();
    void commandLineNamesThatCannotOpenAreReported();
    void statusBarWidths();
    void rightClickOnABarOffersThePanelSwitches();
    void handOverBeforeTheFirstShowingOpensAtItsEnd();
    void handedOverNamesThatHoldNoFileAreReported();
    void stoppedSenderHoldsUpNothing();

private:
    QTemporaryDir documents_;
    QTemporaryDir files_;
    // A readable reflectogram file of 1001 samples.
    QString tdrFile(const QString &name, const QByteArray &title = "cable-7") { return writeTdrFile(files_, name, title); }
    // A reflectogram file with its two stored marker values.
    QString tdrFileWithMarkers(const QString &name, const QByteArray &title, int marker1, int marker2)
    {
        QByteArray header = tdrbytes::header(title);
        tdrbytes::put16(header, 21, marker1);
        tdrbytes::put16(header, 17, marker2);
        const QString path = files_.filePath(name);
        testfiles::writeBytes(path, tdrbytes::file(header, 1001, tdrbytes::trace(1001)));
        return path;
    }
};

void MainWindowTest::componentTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    const QList<std::pair<const char *, QStringList>> components = {
        {"QMainWindow", {"MainForm"}},
        {"QMdiArea", {"MDIArea"}},
        {"QMenuBar", {"MainMenu1"}},
        {"QMenu", {"File1", "Device1", "Window1", "Help1", "PopupMenu2", "PopupMenu3"}},
        {"QAction", {"N3", "N4", "N5", "N12", "N14", "N10", "N18", "N25", "N19", "N20", "N31", "N17",
                     "Tile1", "Cascade1", "ArrangeAll1", "N11", "N8", "N24", "NComm", "NLen", "NDate",
                     "N21", "N22", "N23", "R1", "N26", "N27", "N28", "N29", "N30"}},
        {"TMToolBar", {"MenuToolBar", "CommandToolBar", "NavigatorToolBar", "ControlDeviceBar"}},
        {"QToolBar", {"CablePanel", "ParamPanel"}},
        {"QToolButton", {"ToolButton1", "ToolButton2", "ToolButton10", "UpdateFirmware", "ToolButton6",
                         "ToolButton4", "ToolButton5", "ToolButton8", "ToolButton9", "bbRFGCmp"}},
        {"QWidget", {"Panel1", "Panel2", "Panel4NTB"}},
        {"QLabel", {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9",
                    "Label10", "Label11", "Label12", "stPanel1", "stPanel2", "stPanel3", "stPanel4"}},
        {"QLineEdit", {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7"}},
        {"QComboBox", {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5"}},
        {"QScrollBar", {"UpDown1", "UpDown2", "UpDown3", "ScrollBar1"}},
        {"QCheckBox", {"CheckBox1"}},
        {"QStatusBar", {"Panel3"}},
        {"QFrame", {"stPanel3Bevel"}},
        {"QProgressBar", {"pbPanel2"}},
        {"QDockWidget", {"Panel5"}},
        {"QTreeWidget", {"ListView1"}},
        {"QTimer", {"Timer1"}},
        {"QNetworkAccessManager", {"IdHTTP1"}},
        {"TImageList", {"StandartImage", "ExtList", "AnimImage", "SwatchList"}},
    };
    for (const auto &[className, names] : components)
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name << QString::fromLatin1(className);
}

void MainWindowTest::componentTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    TMainForm form(nullptr, documents_.path());
    QObject *component = name == form.objectName() ? &form : form.findChild<QObject *>(name);
    QVERIFY2(component, qPrintable(name));
    QVERIFY2(component->inherits(className.toLatin1().constData()), component->metaObject()->className());
}

void MainWindowTest::menuCaptions_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("captions");   // the menu's title, then its items ("-" a separator)
    QTest::newRow("file") << "File1"
                          << QStringList{"&Файл", "&Открыть", "&Сохранить", "Со&хранить как...", "-", "&Печать...",
                                         "Пара&метры печати...", "-", "В&ыход"};
    QTest::newRow("device") << "Device1"
                            << QStringList{"&Рефлектометр", "Режим &управления", "Измерение длинн кабелей",
                                           "Справочник типов &кабеля...", "Записная книжка &рефлектограмм...",
                                           "О приборе", "-", "&Настройки..."};
    QTest::newRow("window") << "Window1" << QStringList{"Окн&о", "&Расположить", "&Каскадом", "&Упорядочить значки", "-"};
    QTest::newRow("help") << "Help1" << QStringList{"&?", "Помощь", "-", "О программе"};
    QTest::newRow("columns") << "PopupMenu2"
                             << QStringList{"", "Имя", "Комментарий", "Длина", "Дата/время", "Усиление", "Зонд", "Кук", "R, Ом"};
    QTest::newRow("panels") << "PopupMenu3"
                            << QStringList{"", "Панель управления рефлектограммой", "Панель прямого управления прибором",
                                           "Менеджер РФГ", "Панель типов кабеля", "Панель параметров измерения"};
}

void MainWindowTest::menuCaptions()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, captions);
    TMainForm form(nullptr, documents_.path());
    const auto *found = form.findChild<QMenu *>(menu);
    QVERIFY(found);
    QStringList shown{found->title()};
    for (const QAction *item : found->actions())
        shown << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(shown, captions);
    if (menu == QLatin1String("File1")) {
        QCOMPARE(part<QMenuBar>(form, "MainMenu1")->actions().size(), 4);
        QCOMPARE(found->menuAction()->statusTip(), QStringLiteral("Операции с файлами"));
        QCOMPARE(part<QAction>(form, "N3")->statusTip(), QStringLiteral("Открыть существующий файл"));
        QCOMPARE(part<QToolButton>(form, "ToolButton1")->toolTip(), QStringLiteral("Открыть существующий файл"));
        QCOMPARE(part<QAction>(form, "N11")->shortcut(), QKeySequence(Qt::Key_F1));
    }
}

void MainWindowTest::constructorPreparesFoldersAndSettings()
{
    QTemporaryDir documents;
    testfiles::writeBytes(documents.filePath("NORVAK/Halvoscope/setting.ini"),
                          "[UpdateSystem]\nURL_FW=http://mine/fw.txt\n");
    UrlFirmwareInfo = DefaultUrlFirmwareInfo();
    TMainForm form(nullptr, documents.path());
    QVERIFY(!form.StartupAborted());
    QCOMPARE(FetchwrightFolder, documents.filePath("NORVAK/Fetchwright/"));
    QCOMPARE(ProductFolder, documents.filePath("NORVAK/Halvoscope/"));
    QVERIFY(QFileInfo(documents.filePath("NORVAK/Fetchwright/Firmware")).isDir());
    QCOMPARE(UrlFirmwareInfo, QStringLiteral("http://mine/fw.txt"));
    QCOMPARE(UrlSoftwareInfo, DefaultUrlSoftwareInfo());
    QCOMPARE(form.linkState(), -1);
    QCOMPARE(form.SwatchList()->count(), 100);
}

void MainWindowTest::constructorRegistersTheMarkerCursor()
{
    TMainForm form(nullptr, documents_.path());
    const QCursor cursor = ApplicationCursor(MarkerCursorNumber, Qt::ArrowCursor);
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), QPoint(15, 15));
    // The hot spot lies on the drawn marker line.
    QCOMPARE(cursor.pixmap().toImage().pixelColor(15, 20), QColor(Qt::black));
}

void MainWindowTest::controlModeMarkIsTheRefreshsOnly()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    auto *item = part<QAction>(form, "N18");
    QVERIFY(!item->isChecked());
    item->trigger();   // a click must not tick the item by itself: no control-mode document is in front
    QVERIFY(!item->isChecked());
}

void MainWindowTest::noDocumentsFolderEndsTheStart()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, QString());
    QVERIFY(form.StartupAborted());
    QCOMPARE(prompter->messages.size(), 1);
    QCOMPARE(prompter->messages[0].text, QStringLiteral("My Documents not found!"));
}

void MainWindowTest::firstShowingWithoutDocuments()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    form.SetCommandLine({QStringLiteral("halvoscope")});
    form.Timer1()->stop();
    form.show();
    form.RethrowStartupError();
    QVERIFY(form.FirstShowingDone());
    QVERIFY(prompter->messages.isEmpty());
    // Only the command tool bar shows in the upper dock bar; the list panel floats, hidden.
    QVERIFY(!part<QToolBar>(form, "CommandToolBar")->isHidden());
    for (const char *hidden : {"MenuToolBar", "NavigatorToolBar", "ControlDeviceBar", "CablePanel", "ParamPanel"})
        QVERIFY2(part<QToolBar>(form, hidden)->isHidden(), hidden);
    auto *panel5 = part<QDockWidget>(form, "Panel5");
    QVERIFY(panel5->isHidden());
    QVERIFY(panel5->isFloating());
    QCOMPARE(panel5->y(), -1);
    QCOMPARE(form.calibrationPeriod(), 10);
    for (QAction *item : part<QMenu>(form, "PopupMenu3")->actions())
        QVERIFY(item->isChecked());
    QCOMPARE(part<QLabel>(form, "Label7")->text(), QStringLiteral("PVF"));
    QCOMPARE(form.AnimationFrame(), 0);
    QVERIFY(form.acceptDrops());
    QVERIFY(form.GetActiveRGDoc() == nullptr);
}

void MainWindowTest::firstShowingTranslatesByComponentName()
{
    QTemporaryDir dir;
    testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("en.loc")), {
        "FORM.MainForm.CAPTION = Halvoscope",
        "FORM.MainForm.File1.MENUITEM = &File",
        "FORM.MainForm.File1.MENUITEMHINT = File operations",
        "FORM.MainForm.N3.MENUITEM = &Open",
        "FORM.MainForm.ToolButton1.HINT = Open an existing file",
        "FORM.MainForm.Label3.CAPTION = Cable:",
        "FORM.MainForm.CheckBox1.CAPTION = Filter",
        "FORM.MainForm.Panel5.CAPTION = RFG manager",
        "FORM.MainForm.N26.MENUITEM = Reflectogram bar",
    });
    LoadLanguageFile(dir.filePath(QStringLiteral("en.loc")), QStringLiteral("en"));
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    // Back to the built-in texts for the other tests.
    LoadLanguageFile(dir.filePath(QStringLiteral("none.loc")), QString());
    QCOMPARE(part<QMenu>(form, "File1")->title(), QStringLiteral("&File"));
    QCOMPARE(part<QMenu>(form, "File1")->menuAction()->statusTip(), QStringLiteral("File operations"));
    QCOMPARE(part<QAction>(form, "N3")->text(), QStringLiteral("&Open"));
    QCOMPARE(part<QToolButton>(form, "ToolButton1")->toolTip(), QStringLiteral("Open an existing file"));
    QCOMPARE(part<QLabel>(form, "Label3")->text(), QStringLiteral("Cable:"));
    QCOMPARE(part<QCheckBox>(form, "CheckBox1")->text(), QStringLiteral("Filter"));
    QCOMPARE(part<QDockWidget>(form, "Panel5")->windowTitle(), QStringLiteral("RFG manager"));
    QCOMPARE(part<QAction>(form, "N26")->text(), QStringLiteral("Reflectogram bar"));
}

void MainWindowTest::velocityLabelFollowsTheDisplayMode()
{
    const int mode = GetKukUnit();
    SetKukUnit(1);
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    SetKukUnit(mode);
    QCOMPARE(part<QLabel>(form, "Label7")->text(), QStringLiteral("VOP"));
}

void MainWindowTest::debugSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("debug");
    QTest::newRow("none") << QStringList{"halvoscope"} << 0;
    QTest::newRow("lower case") << QStringList{"halvoscope", "debug"} << 1;
    QTest::newRow("upper case after a file") << QStringList{"halvoscope", "x.tdr", "DEBUG"} << 1;
    QTest::newRow("hyphen") << QStringList{"halvoscope", "-DEBUG"} << 0;
}

void MainWindowTest::debugSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, debug);
    TMainForm form(nullptr, documents_.path());
    form.SetCommandLine(arguments);
    form.Timer1()->stop();
    form.show();
    QCOMPARE(form.debugMode(), debug != 0);
    auto *label10 = part<QLabel>(form, "Label10");
    auto *label11 = part<QLabel>(form, "Label11");
    auto *checkBox1 = part<QCheckBox>(form, "CheckBox1");
    QCOMPARE(label10->isHidden(), debug == 0);
    QCOMPARE(label11->isHidden(), debug == 0);
    QCOMPARE(part<QComboBox>(form, "ComboBox5")->isHidden(), debug == 0);
    QCOMPARE(checkBox1->isHidden(), debug == 1);
    auto *filterList = part<QComboBox>(form, "ComboBox5");
    if (debug == 0) {
        QCOMPARE(checkBox1->pos(), label11->pos() + QPoint(10, 0));
        // The four built-in filters and "no filter", which is chosen.
        QCOMPARE(filterList->count(), 5);
        QCOMPARE(filterList->itemText(0), QStringLiteral("ПФ-7нс"));
        QVERIFY(filterList->isEnabled());
    } else {
        QCOMPARE(label10->minimumWidth(), 152);
        // No "filters" folder here: nothing but "no filter", and the list is disabled.
        QCOMPARE(filterList->count(), 1);
        QVERIFY(!filterList->isEnabled());
    }
    QCOMPARE(filterList->currentIndex(), filterList->count() - 1);
}

void MainWindowTest::animationOnTheTimer()
{
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.SetAnimationState(1);
    QList<int> frames{form.AnimationFrame()};
    for (int tick = 0; tick < 4; ++tick) {
        form.Timer1Timer();
        frames << form.AnimationFrame();
    }
    QCOMPARE(frames, (QList<int>{1, 2, 3, 1, 2}));
    QCOMPARE(part<QLabel>(form, "stPanel3")->pixmap().size(), QSize(34, 19));
}

void MainWindowTest::laterLinkStateWins()
{
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.setLinkState(1);
    form.setLinkState(4);
    form.Timer1Timer();
    QCOMPARE(form.AnimationFrame(), 12);
    QCOMPARE(form.linkState(), -1);
    form.setLinkState(3);   // applied at the tick, then the tick steps on once
    form.Timer1Timer();
    QCOMPARE(form.AnimationFrame(), 9);
    form.Timer1Timer();
    QCOMPARE(form.AnimationFrame(), 10);
}

void MainWindowTest::childrenInFrameOrder()
{
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    auto *area = part<QMdiArea>(form, "MDIArea");
    QList<QMdiSubWindow *> children;
    for (int i = 0; i < 3; ++i) {
        auto *child = area->addSubWindow(new QWidget);
        child->setObjectName(QStringLiteral("child%1").arg(i));
        child->show();
        children << child;
    }
    area->setActiveSubWindow(children[0]);
    area->setActiveSubWindow(children[2]);
    area->setActiveSubWindow(children[1]);
    QCOMPARE(form.ChildrenInFrameOrder(), (QList<QMdiSubWindow *>{children[1], children[2], children[0]}));
    QVERIFY(form.GetActiveRGDoc() == nullptr);
    QVERIFY(form.GetRFGCompForm() == nullptr);
}

void MainWindowTest::activeDocumentIsTheFirstHoldingSamples()
{
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    auto *area = part<QMdiArea>(form, "MDIArea");
    form.DocumentFrame()->OpenReflectogramFile(tdrFile("first.tdr"));
    form.DocumentFrame()->OpenReflectogramFile(tdrFile("second.tdr"));
    QCOMPARE(area->subWindowList().size(), 2);
    QMdiSubWindow *first = area->subWindowList()[0];
    QMdiSubWindow *second = area->subWindowList()[1];
    QMdiSubWindow *empty = area->addSubWindow(new TRGDoc);   // a document without samples
    QMdiSubWindow *plain = area->addSubWindow(new QWidget);
    empty->show();
    plain->show();

    area->setActiveSubWindow(first);
    QCOMPARE(form.GetActiveRGDoc(), qobject_cast<TRGDoc *>(first->widget()));
    area->setActiveSubWindow(second);
    area->setActiveSubWindow(empty);
    area->setActiveSubWindow(plain);   // the front-most document behind them counts
    QCOMPARE(form.GetActiveRGDoc(), qobject_cast<TRGDoc *>(second->widget()));
}

void MainWindowTest::opensAFileOnceAndBringsItToTheFront()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    auto *area = part<QMdiArea>(form, "MDIArea");
    const QString one = tdrFile("one.tdr", "first line");
    const QString two = tdrFile("two.tdr", "second line");
    form.DocumentFrame()->OpenReflectogramFile(one);
    form.DocumentFrame()->OpenReflectogramFile(two);
    QCOMPARE(area->subWindowList().size(), 2);
    TRGDoc *active = form.GetActiveRGDoc();
    QVERIFY(active);
    QCOMPARE(active->data().FileName, two);
    QCOMPARE(part<QLineEdit>(form, "Edit3")->text(), QStringLiteral("second line"));

    form.DocumentFrame()->OpenReflectogramFile(one);   // already open: only brought to the front
    QCOMPARE(area->subWindowList().size(), 2);
    QCOMPARE(form.GetActiveRGDoc()->data().FileName, one);
    QVERIFY(prompter->messages.isEmpty());
}

void MainWindowTest::unreadableFileIsReportedAndLeavesNoWindow()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    const QString broken = files_.filePath("broken.tdr");
    testfiles::writeBytes(broken, QByteArray(100, 'x'));
    form.DocumentFrame()->OpenReflectogramFile(broken);
    QVERIFY(part<QMdiArea>(form, "MDIArea")->subWindowList().isEmpty());
    QCOMPARE(prompter->messages.size(), 1);
    const prompt::Message &shown = prompter->messages[0];
    const QStringList lines = shown.text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Ошибка открытия файла"));
    QCOMPARE(lines[1], broken);
    QVERIFY2(lines[2].startsWith(QStringLiteral("Причина")), qPrintable(lines[2]));
    QCOMPARE(shown.caption, QStringLiteral("Непредвиденная ошибка"));
    QCOMPARE(shown.icon, prompt::Icon::Error);
}

void MainWindowTest::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "fifo" << QStringLiteral("Это именованный канал, а не файл.");
    QTest::newRow("folder") << "folder" << QStringLiteral("Это папка, а не файл.");
    QTest::newRow("missing") << "missing" << QStringLiteral("Не удается открыть файл по неизвестной причине!");
}

void MainWindowTest::onlyRegularFilesAreRead()
{
    // A named pipe would hold the window in open() until some writer came: the open command
    // (and a drop, which takes the same way) reports it like any file that cannot be opened,
    // saying what the name holds.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString name = files_.filePath(kind);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(files_.path()).mkdir(kind));
    ScopedScriptedPrompter prompter;
    prompt::FileResult chosen;
    chosen.accepted = true;
    chosen.files = {name};
    prompter->fileResults.push_back(chosen);
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    part<QAction>(form, "N3")->trigger();
    QVERIFY(part<QMdiArea>(form, "MDIArea")->subWindowList().isEmpty());
    QCOMPARE(prompter->messages.size(), 1);
    QCOMPARE(prompter->messages[0].text, QStringLiteral("Ошибка открытия файла\r\n%1\r\n%2").arg(name, reason));
}

void MainWindowTest::documentActivatedThroughTheFrameShowsItsOwnValues()
{
    // Stored markers 28, 104 and 180 lie on samples 109, 406 and 703 of 1000 (x 1000 / 256);
    // with the pulse edge at sample 10 of a 100 m trace those are 10, 40 and 70 m from the edge.
    ScopedScriptedPrompter prompter;
    const QString one = tdrFileWithMarkers("one.tdr", "first line", 28, 104);
    const QString two = tdrFileWithMarkers("two.tdr", "second line", 180, 28);
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    auto *area = part<QMdiArea>(form, "MDIArea");
    form.DocumentFrame()->OpenReflectogramFile(one);
    form.DocumentFrame()->OpenReflectogramFile(two);
    part<QAction>(form, "Tile1")->trigger();
    QMdiSubWindow *first = area->subWindowList(QMdiArea::CreationOrder)[0];
    QMdiSubWindow *second = area->subWindowList(QMdiArea::CreationOrder)[1];
    auto *edit1 = part<QLineEdit>(form, "Edit1");
    auto *edit2 = part<QLineEdit>(form, "Edit2");
    auto *edit3 = part<QLineEdit>(form, "Edit3");
    auto *status = part<QLabel>(form, "stPanel4");
    QCOMPARE(edit3->text(), QStringLiteral("second line"));
    QCOMPARE(edit1->text(), QStringLiteral("70.00 "));

    const struct {
        QMdiSubWindow *child;
        QString file, name, marker1, marker2, distance;
    } documents[] = {
        {first, one, "first line", "10.00 ", "40.00 ", " 30.00"},
        {second, two, "second line", "70.00 ", "10.00 ", " 60.00"},
    };
    QStringList draggedMarker1;
    for (const auto &d : documents) {
        area->setActiveSubWindow(d.child);
        QCOMPARE(edit1->text(), d.marker1);
        QCOMPARE(edit2->text(), d.marker2);
        QCOMPARE(edit3->text(), d.name);
        QCOMPARE(status->text(), QStringLiteral("Расстояние между маркерами - %1 м").arg(d.distance));

        // A marker drag and a save keep this document's own name.
        auto *document = qobject_cast<TRGDoc *>(d.child->widget());
        auto *image = document->findChild<QWidget *>(QStringLiteral("DocImage"));
        const int x = document->lastPaint().markerPixels[0];
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(x, 40));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(x + 30, 40));
        QVERIFY(document->data().Modified);
        QCOMPARE(document->data().Header.name(), d.name);
        QCOMPARE(edit3->text(), d.name);
        part<QAction>(form, "N4")->trigger();
        QVERIFY(!document->data().Modified);
        const QByteArray saved = testfiles::readBytes(d.file);
        QCOMPARE(int(std::uint8_t(saved[0])), int(d.name.size()));
        QCOMPARE(saved.mid(1, d.name.size()), d.name.toLatin1());
        draggedMarker1 << edit1->text();
    }
    QVERIFY(draggedMarker1[0] != QStringLiteral("10.00 "));
    // Back to the first: its own moved marker and its own name.
    area->setActiveSubWindow(first);
    QCOMPARE(edit1->text(), draggedMarker1[0]);
    QCOMPARE(edit2->text(), QStringLiteral("40.00 "));
    QCOMPARE(edit3->text(), QStringLiteral("first line"));
    QVERIFY(prompter->messages.isEmpty());
}

void MainWindowTest::newDocumentsCascade()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    auto *area = part<QMdiArea>(form, "MDIArea");
    const QStringList files = {tdrFile("a.tdr"), tdrFile("b.tdr"), tdrFile("c.tdr")};
    for (const QString &file : files)
        form.DocumentFrame()->OpenReflectogramFile(file);
    const QList<QMdiSubWindow *> children = area->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(children.size(), 3);
    // Each one title bar lower and further right than the one before; the title bar is as high
    // as the frame's style draws it.
    const int step = children[0]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, children[0]);
    QVERIFY(step > 0);
    QCOMPARE(children[0]->pos(), QPoint(0, 0));
    QCOMPARE(children[1]->pos(), QPoint(step, step));
    QCOMPARE(children[2]->pos(), QPoint(2 * step, 2 * step));
    // Each reaches down to the bottom of the frame.
    for (QMdiSubWindow *child : children)
        QCOMPARE(child->geometry().bottom() + 1, area->viewport()->height());

    // A document that would no longer fit starts again at the top left corner.
    children[2]->move(area->viewport()->width() - 100, area->viewport()->height() - 100);
    form.DocumentFrame()->OpenReflectogramFile(tdrFile("d.tdr"));
    QCOMPARE(area->subWindowList(QMdiArea::CreationOrder).last()->pos(), QPoint(0, 0));
}

// A "setting.ini" that exists but cannot be read (links that loop, which root cannot read
// either) no longer stops the start with "Cannot create file": the window opens with the
// default update addresses, and the user is told which file could not be read and why.
void MainWindowTest::unreadableSettingFileIsNamedAndTheDefaultsServe()
{
    QTemporaryDir documents;
    const QString product = documents.filePath(QStringLiteral("NORVAK/Halvoscope"));
    QVERIFY(QDir().mkpath(product));
    const QString file = product + QStringLiteral("/setting.ini");
    QVERIFY(QFile::link(product + QStringLiteral("/loop.ini"), file));
    QVERIFY(QFile::link(file, product + QStringLiteral("/loop.ini")));
    const QString software = UrlSoftwareInfo;
    const QString firmware = UrlFirmwareInfo;
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents.path());
    form.Timer1()->stop();
    // A command-line file that does not open is told after it.
    const QString folder = files_.filePath(QStringLiteral("a folder"));
    QVERIFY(QDir().mkpath(folder));
    form.SetCommandLine({QStringLiteral("halvoscope"), folder});
    QVERIFY(!form.StartupAborted());
    QCOMPARE(UrlSoftwareInfo, software);
    QCOMPARE(UrlFirmwareInfo, firmware);
    // Told once the window is on screen, not before it.
    QVERIFY(prompter->messages.isEmpty());
    form.show();
    QTRY_VERIFY(form.StartupTold());
    QCOMPARE(prompter->messages.size(), 2);
    QVERIFY2(prompter->messages[0].text.startsWith(file + QLatin1Char('\n')), qPrintable(prompter->messages[0].text));
    QCOMPARE(prompter->messages[0].caption, QStringLiteral("Ошибка открытия файла"));
    QVERIFY(prompter->messages[1].text.contains(folder));
    QVERIFY(QFileInfo(file).isSymLink());
}

void MainWindowTest::commandLineFilesOpenAtTheFirstShowing()
{
    ScopedScriptedPrompter prompter;
    const QString file = tdrFile("argument.tdr");
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.SetCommandLine({QStringLiteral("halvoscope"), files_.filePath("missing.tdr"), QStringLiteral("debug"), file});
    form.show();
    const QList<QMdiSubWindow *> children = part<QMdiArea>(form, "MDIArea")->subWindowList();
    QCOMPARE(children.size(), 1);
    QCOMPARE(qobject_cast<TRGDoc *>(children[0]->widget())->data().FileName, file);
    QTRY_VERIFY(form.StartupTold());
    QVERIFY(prompter->messages.isEmpty());   // a missing file is passed over without a word
}

// A name given on the command line that does not open is reported with its reason: a file that
// is no reflectogram, a name that holds something else than a file, or one that can never be
// opened (a path longer than the system takes, bytes that were not UTF-8 and arrive as U+FFFD).
// The message comes once the main window is on screen, never before it (the window would stay
// hidden until the user answers). A missing file is still passed over without a word.
void MainWindowTest::commandLineNamesThatCannotOpenAreReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no reflectogram") << "broken" << QStringLiteral("Причина: Ошибка чтения данных!");
    QTest::newRow("folder") << "folder" << QStringLiteral("Это папка, а не файл.");
    QTest::newRow("named pipe") << "pipe" << QStringLiteral("Это именованный канал, а не файл.");
    QTest::newRow("socket") << "socket" << QStringLiteral("Это сокет, а не файл.");
    QTest::newRow("device") << "device" << QStringLiteral("Это устройство, а не файл.");
    QTest::newRow("path over 4095 bytes") << "long" << QStringLiteral("Путь к файлу длиннее 4095 байт");
    QTest::newRow("name not UTF-8") << "utf8" << QStringLiteral("Имя файла не в кодировке UTF-8");
}

void MainWindowTest::commandLineNamesThatCannotOpenAreReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QString name = folder.filePath(kind);
    if (kind == QLatin1String("broken")) {
        testfiles::writeBytes(name, QByteArray("not a reflectogram"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(name));
    } else if (kind == QLatin1String("pipe")) {
        testfiles::makePipe(name);
    } else if (kind == QLatin1String("socket")) {
        testfiles::makeSocket(name);
    } else if (kind == QLatin1String("device")) {
        name = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("long")) {
        QString path = folder.path();
        while (QFile::encodeName(path).size() < 4200)
            path += QLatin1Char('/') + QString(200, u'd');
        name = path + QStringLiteral("/long.tdr");
    } else {
        // What Qt makes of the argument "\xff.tdr": the byte cannot be told again.
        name = folder.filePath(QString(QChar::ReplacementCharacter) + QStringLiteral(".tdr"));
    }
    ScopedScriptedPrompter prompter;
    bool windowOnScreen = false;
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.SetCommandLine({QStringLiteral("halvoscope"), folder.filePath("missing.tdr"), name});
    prompter->whileShown = [&form, &windowOnScreen](const prompt::Message &) {
        windowOnScreen = form.FirstShowingDone() && form.isVisible() && form.windowHandle()->isExposed();
    };
    form.show();
    QVERIFY(part<QMdiArea>(form, "MDIArea")->subWindowList().isEmpty());
    QTRY_VERIFY(form.StartupTold());
    QCOMPARE(prompter->messages.size(), 1);
    QVERIFY(windowOnScreen);
    const QStringList lines = prompter->messages[0].text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Ошибка открытия файла"));
    QCOMPARE(lines[1], name);
    QVERIFY2(lines[2].startsWith(reason), qPrintable(lines[2]));
}

void MainWindowTest::statusBarWidths()
{
    TMainForm form(nullptr, documents_.path());
    form.setWindowState(Qt::WindowNoState);
    form.resize(1000, 600);
    form.FormResize();
    auto *stPanel1 = part<QLabel>(form, "stPanel1");
    auto *stPanel2 = part<QLabel>(form, "stPanel2");
    auto *stPanel4 = part<QLabel>(form, "stPanel4");
    QCOMPARE(part<QLabel>(form, "stPanel3")->geometry(), QRect(2, 2, 34, 19));
    QCOMPARE(stPanel1->width(), 300);
    QCOMPARE(stPanel4->width(), 300);
    QCOMPARE(stPanel4->x(), stPanel1->x() + 300 + 2);
    QCOMPARE(stPanel2->x() + stPanel2->width(), 1000 - 2);
    QCOMPARE(part<QProgressBar>(form, "pbPanel2")->geometry(), stPanel2->geometry());
}

void MainWindowTest::rightClickOnABarOffersThePanelSwitches()
{
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    form.show();
    auto *bar = part<QToolBar>(form, "CommandToolBar");
    auto *menu = part<QMenu>(form, "PopupMenu3");
    const QPoint inBar = bar->mapTo(&form, QPoint(bar->width() - 3, bar->height() / 2));
    QContextMenuEvent click(QContextMenuEvent::Mouse, inBar, form.mapToGlobal(inBar));
    QApplication::sendEvent(&form, &click);
    QVERIFY(menu->isVisible());
    menu->hide();
    QVERIFY(form.createPopupMenu() == nullptr);
}

void MainWindowTest::handOverBeforeTheFirstShowingOpensAtItsEnd()
{
    ScopedScriptedPrompter prompter;
    const QString file = tdrFile("handed.tdr");
    bool sent = false;
    std::unique_ptr<QThread> sender(QThread::create([&sent, file] {
        sent = SendCommandLineToInstance(InstanceRuntimeFolder(), BuildHandOverMessage({file}, QString()),
                                         HandOverTimings{10000, 3000});
    }));
    TMainForm form(nullptr, documents_.path());
    form.Timer1()->stop();
    sender->start();
    QTRY_VERIFY(QFileInfo::exists(InstanceRuntimeFolder() + QStringLiteral("/Halvoscope_pipe")));

    // Not shown yet: the sender is answered as soon as events run, and its name waits for the
    // first showing.
    form.Timer1Timer();
    QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 10000);
    QVERIFY(sent);
    auto *area = part<QMdiArea>(form, "MDIArea");
    QVERIFY(area->subWindowList().isEmpty());

    form.SetCommandLine({QStringLiteral("halvoscope")});
    form.show();
    QVERIFY(area->subWindowList().isEmpty());   // not before the window is on screen
    QTRY_COMPARE(area->subWindowList().size(), 1);
    QCOMPARE(form.GetActiveRGDoc()->data().FileName, file);
    form.Timer1Timer();   // opened once only
    QCOMPARE(area->subWindowList().size(), 1);
}

// Handed-over names that hold something else than a file are reported with what they hold, in
// the order they came, and the files among them open; a missing file is passed over.
void MainWindowTest::handedOverNamesThatHoldNoFileAreReported()
{
    ScopedScriptedPrompter prompter;
    QTemporaryDir folder;
    const QString subfolder = folder.filePath(QStringLiteral("sub folder"));
    QVERIFY(QDir().mkpath(subfolder));
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    testfiles::makePipe(pipe);
    const QString file = tdrFile("beside.tdr");
    TMainForm form(nullptr, documents_.path());
    form.SetCommandLine({QStringLiteral("halvoscope")});
    form.show();
    QTRY_VERIFY(form.StartupTold());

    bool sent = false;
    const std::unique_ptr<QThread> sender(QThread::create([&sent, names = QStringList{subfolder, folder.filePath("gone.tdr"), pipe, file}] {
        sent = SendCommandLineToInstance(InstanceRuntimeFolder(), BuildHandOverMessage(names, QString()),
                                         HandOverTimings{20000, 3000});
    }));
    sender->start();
    QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 30000);
    QVERIFY(sent);
    QTRY_COMPARE_WITH_TIMEOUT(part<QMdiArea>(form, "MDIArea")->subWindowList().size(), 1, 10000);
    QCOMPARE(form.GetActiveRGDoc()->data().FileName, file);
    QCOMPARE(prompter->messages.size(), 2);
    QCOMPARE(prompter->messages[0].text,
             QStringLiteral("Ошибка открытия файла\r\n%1\r\nЭто папка, а не файл.").arg(subfolder));
    QCOMPARE(prompter->messages[1].text,
             QStringLiteral("Ошибка открытия файла\r\n%1\r\nЭто именованный канал, а не файл.").arg(pipe));
}

namespace {
// A hand-over start of the test's own making, in a child process: it serves the channel,
// writes the first half of its message, stops itself (as Ctrl+Z stops a start) and writes the
// rest once continued. Its exit code is 0 when the instance acknowledged the message.
pid_t startStoppingSender(const QString &runtimeFolder, const QByteArray &message)
{
    // Everything the child needs is made before the fork: the child only makes system calls.
    const QByteArray path = QFile::encodeName(runtimeFolder + QStringLiteral("/Halvoscope_pipe"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(server, 4) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(server);
        return child;
    }
    const int reader = ::accept(server, nullptr, nullptr);
    const qsizetype half = message.size() / 2;
    bool sent = reader >= 0 && ::write(reader, message.constData(), size_t(half)) == half;
    ::raise(SIGSTOP);
    sent = sent && ::write(reader, message.constData() + half, size_t(message.size() - half)) == message.size() - half;
    pollfd answer{reader, POLLIN, 0};
    char acknowledgement = 0;
    sent = sent && ::poll(&answer, 1, 20000) == 1 && ::read(reader, &acknowledgement, 1) == 1;
    ::unlink(path.constData());
    ::_exit(sent && acknowledgement == HandOverAcknowledgement ? 0 : 1);
}

// True when the child is stopped: its state in /proc is "T".
bool hasStopped(pid_t child)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(child));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = status.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');   // the name may hold blanks
    return nameEnd >= 0 && line.mid(nameEnd + 1).trimmed().startsWith('T');
}
} // namespace

void MainWindowTest::stoppedSenderHoldsUpNothing()
{
    ScopedScriptedPrompter prompter;
    const QString file = tdrFile("late.tdr");
    TMainForm form(nullptr, documents_.path());
    form.SetCommandLine({QStringLiteral("halvoscope")});
    form.show();
    auto *area = part<QMdiArea>(form, "MDIArea");
    QVERIFY(area->subWindowList().isEmpty());

    const pid_t sender = startStoppingSender(InstanceRuntimeFolder(), BuildHandOverMessage({file}, QString()));
    QVERIFY(sender > 0);
    bool ended = false;
    const auto reap = qScopeGuard([sender, &ended] {
        if (!ended) {
            ::kill(sender, SIGKILL);
            ::waitpid(sender, nullptr, 0);
        }
    });
    // The window's tick connects; the sender writes half its message and stops.
    QTRY_VERIFY_WITH_TIMEOUT(hasStopped(sender), 20000);

    // While it is stopped the window's thread runs on: a timer of its own is never late. A wait
    // on the stopped sender would make it late at every tick of the window's timer (each looks
    // at the channel), so the timer must keep time between at least one pair of ticks out of
    // three; a busy machine may hold the thread up now and then, but not at each tick. Time
    // the thread spent waiting for a processor is no lateness of its own either.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QElapsedTimer sinceLast;
    qint64 waitedBefore = 0;
    QList<qint64> latestPerTick{0};
    connect(&probe, &QTimer::timeout, this, [&] {
        const qint64 waited = waitedForAProcessorMs();
        latestPerTick.last() = std::max(latestPerTick.last(), sinceLast.restart() - probe.interval() - (waited - waitedBefore));
        waitedBefore = waited;
    });
    // The time after a tick, with the tick's own look at the channel, counts towards that tick.
    connect(form.Timer1(), &QTimer::timeout, this, [&latestPerTick] { latestPerTick.append(0); });
    waitedBefore = waitedForAProcessorMs();
    sinceLast.start();
    probe.start();
    QTRY_VERIFY_WITH_TIMEOUT(latestPerTick.size() >= 5, 20000);   // the time up to the first tick is no tick's
    probe.stop();
    const QList<qint64> ticks = latestPerTick.mid(1, 3);
    QStringList shown;
    for (const qint64 late : ticks)
        shown << QString::number(late);
    QVERIFY2(*std::min_element(ticks.cbegin(), ticks.cend()) <= 100,
             qPrintable(QStringLiteral("a timer was late after every tick: by %1 ms").arg(shown.join(u", "))));
    QVERIFY(area->subWindowList().isEmpty());

    // Continued, the sender writes the rest: the file opens and the sender is answered.
    ::kill(sender, SIGCONT);
    QTRY_COMPARE_WITH_TIMEOUT(area->subWindowList().size(), 1, 10000);
    QCOMPARE(form.GetActiveRGDoc()->data().FileName, file);
    int status = -1;
    // Reaped once; the check is asked again after it holds.
    const auto exited = [&] { return ended = ended || ::waitpid(sender, &status, WNOHANG) == sender; };
    QTRY_VERIFY_WITH_TIMEOUT(exited(), 20000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"

