// The main window's refresh from its documents and its commands: open, save, drops, closing,
// window arrangement, settings, help, the panel menus and the pending notebook entry.
#include "device/LinkRQ624.h"
#include "device/DictCableForm.h"
#include "documents/RGForm.h"
#include "documents/TdrBytes.h"
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "localisation/Localize.h"
#include "localisation/Progcontrol.h"
#include "platform/SettingsStore.h"
#include "platform/DropDownComboBox.h"
#include "shell/DocumentFramePart.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowRefresh.h"
#include "support/OnDevice.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// A notebook window as the refresh sees it.
// Receives what the help command hands the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Each URL handed to open, in the order it arrived; the help slot expects exactly one.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices::setUrlHandler names this method by the string "open", so it must stay a
    // slot with this name and a single QUrl argument, or the help command's URL never reaches the
    // list.
    void open(const QUrl &url) { opened << url; }
};

// What tiling or cascading must leave as it was in every document.
struct Kept {
    // The header's name, read again after each arrangement to show that tiling or cascading kept
    // it.
    QString name;
    // Both markers are kept as the header's raw 16-bit values; the two positions beside them come
    // from the document's MarkerPos pair.
    std::uint16_t marker1 = 0;
    std::uint16_t marker2 = 0;
    double position1 = 0.0;
    double position2 = 0.0;
    bool modified = false;
    // The defaulted comparison lets whole lists of Kept be compared with ==, and any field added
    // here joins that comparison with no further code.
    bool operator==(const Kept &) const = default;
};

// Closing an MDI child only posts its deletion; sending just the DeferredDelete events carries
// that out now, without running the rest of the event loop, so documentsOf sees the close at once.
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
} // namespace

// Qt Test runs the private slots in declaration order and calls each _data slot before the slot of
// the same name, once per row; each slot builds its own main form.
class MainCommandsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refreshWithoutADocument();
    void refreshFollowsTheActiveDocument();
    void closingTheLastDocumentHidesThePanels();
    // Fills one row per link state with the frame a refresh must leave; the slot after it runs
    // once per row.
    void linkStateToAnimationFrames_data();
    void linkStateToAnimationFrames();
    void chosenEntryOpensAsADocument();
    void failedEntryLoadLeavesNoWindow();
    void floatingListPanelIsPlacedAtTheRight();
    void panelMenuTakesTheShownPanels();
    void columnMenuOnTheListHeader();
    void longStatusTextIsRightAligned();
    void hintUnderTheMouseShowsInTheHintPanel();
    void openSeveralFilesRemembersTheFirstFolder();
    void saveWritesTheDocumentsOwnFile();
    void droppedFilesOpenAsDocuments();
    void closingWithOneRefusingDocument();
    void quittingBringsEachUnsavedDocumentForward();
    void tileAndCascadeKeepNamesAndMarkers();
    void filterBoxPicksTheFilterForThePulse();
    void activationMirrorsTheDocumentsFilter();
    void filterListChoosesAFilter();
    void arrangeIconsLinesUpMinimisedWindows();
    void windowListNamesTheChildren();
    void settingsWithoutADialogOpenNothing();
    void settingsCancelledOnlySetTheDisplayMode();
    void settingsAcceptedReloadPortAndLanguage();
    void settingsModeShowsOnTheStoredDocument();
    void helpOpensTheBareFileInTheProgramFolder();

private:
    // One folder, handed to shownMainForm by every slot of a run, so whatever a form keeps there
    // lasts from one slot to the next.
    QTemporaryDir documents_;
    // Holds the .tdr files the slots write; several slots compare document file names against
    // paths built in it.
    QTemporaryDir files_;

    // The title defaults to "cable-7"; slots that check a header name pass their own title.
    QString tdrFile(const QString &name, const QByteArray &title = "cable-7") { return writeTdrFile(files_, name, title); }
    // The unique_ptr destroys the form when the slot ends, so no main window outlives the slot
    // that made it.
    std::unique_ptr<TMainForm> shownForm() { return shownMainForm(documents_.path()); }
    // CreationOrder lists children in the order they were opened, not by stacking, so index 0 is
    // the first document opened; a child whose widget is no TRGDoc is skipped.
    static QList<TRGDoc *> documentsOf(const TMainForm &form)
    {
        QList<TRGDoc *> documents;
        for (QMdiSubWindow *child : part<QMdiArea>(form, "MDIArea")->subWindowList(QMdiArea::CreationOrder))
            if (auto *document = qobject_cast<TRGDoc *>(child->widget()))
                documents << document;
        return documents;
    }
    // File names in opening order, for comparison with expected lists.
    static QStringList fileNamesOf(const TMainForm &form)
    {
        QStringList names;
        for (const TRGDoc *document : documentsOf(form))
            names << document->data().FileName;
        return names;
    }
};

// With no document open, refresh shows only the command bar, hides the document bars and the list
// panel, disables the save commands and clears the status panel.
void MainCommandsTest::refreshWithoutADocument()
{
    auto form = shownForm();
    // A status is set first so that an empty panel afterwards proves refresh cleared it, rather
    // than it having been empty all along.
    part<QLabel>(*form, "stPanel4")->setText(QStringLiteral("old status"));
    form->refreshFromDocuments();
    QVERIFY(!part<QToolBar>(*form, "CommandToolBar")->isHidden());
    // QVERIFY2 carries the bar's name, so a failure says which bar stayed visible.
    for (const char *hidden : {"NavigatorToolBar", "ControlDeviceBar", "CablePanel", "ParamPanel"})
        QVERIFY2(part<QToolBar>(*form, hidden)->isHidden(), hidden);
    QVERIFY(part<QDockWidget>(*form, "Panel5")->isHidden());
    for (const char *command : {"N4", "N5", "N12"})
        QVERIFY2(!part<QAction>(*form, command)->isEnabled(), command);
    QVERIFY(!part<QToolButton>(*form, "ToolButton2")->isEnabled());
    QVERIFY(!part<QToolButton>(*form, "ToolButton10")->isEnabled());
    QVERIFY(part<QLabel>(*form, "stPanel4")->text().isEmpty());
    QVERIFY(!part<QAction>(*form, "N18")->isChecked());
}

// Refresh follows whichever document is in front, obeys the panel switches, and enables the
// control-mode fields only for the control-mode document.
void MainCommandsTest::refreshFollowsTheActiveDocument()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile("live.tdr"));
    form->refreshFromDocuments();
    for (const char *shown : {"NavigatorToolBar", "ControlDeviceBar", "CablePanel", "ParamPanel"})
        QVERIFY2(!part<QToolBar>(*form, shown)->isHidden(), shown);
    QVERIFY(!part<QDockWidget>(*form, "Panel5")->isHidden());
    QVERIFY(part<QAction>(*form, "N4")->isEnabled());
    QVERIFY(part<QToolButton>(*form, "ToolButton10")->isEnabled());
    auto *cableTypes = part<QComboBox>(*form, "ComboBox1");
    QVERIFY(!cableTypes->isEnabled());
    QVERIFY(!part<QAction>(*form, "N18")->isChecked());

    // A switched-off panel stays hidden.
    form->setPanelSwitch(panelswitch::DeviceControlBar, false);
    // The switch alone is off here; the bar stays hidden even though a document is open.
    form->refreshFromDocuments();
    QVERIFY(part<QToolBar>(*form, "ControlDeviceBar")->isHidden());
    form->setPanelSwitch(panelswitch::DeviceControlBar, true);

    // The control-mode document in front: its controls, and the user's type fields only with
    // the last cable item (the list holds the dictionary's records, then the user's type).
    TDictCable dictionary;
    dictionary.DeviceCount = 1;
    dictionary.DeviceTable[0] = TCableRecord{QStringLiteral("RK-75"), 1.5, 75.0, 0, 1};
    TRGDoc *live = form->GetActiveRGDoc();
    // The active document is marked live and made the control-mode document, which enables the
    // cable type list and Edit4 and checks N18.
    live->data().Live = true;
    form->setControlModeDocument(live);
    form->refreshFromDocuments();
    QCOMPARE(cableTypes->count(), 2);
    QCOMPARE(cableTypes->currentIndex(), 0);
    QVERIFY(part<QAction>(*form, "N18")->isChecked());
    QVERIFY(cableTypes->isEnabled());
    QVERIFY(part<QLineEdit>(*form, "Edit4")->isEnabled());
    QVERIFY(!part<QLineEdit>(*form, "Edit5")->isEnabled());
    QVERIFY(!part<QComboBox>(*form, "ComboBox4")->isEnabled());
    // Index 1 is the last item, the user's type; once applyCable takes it, refresh keeps that
    // index and enables Edit5 and ComboBox4.
    cableTypes->setCurrentIndex(1);
    form->ControlMode()->applyCable();
    form->refreshFromDocuments();
    QCOMPARE(cableTypes->currentIndex(), 1);
    QVERIFY(part<QLineEdit>(*form, "Edit5")->isEnabled());
    QVERIFY(part<QComboBox>(*form, "ComboBox4")->isEnabled());

    // Another document in front: control mode goes on, but its controls are off.
    form->DocumentFrame()->OpenReflectogramFile(tdrFile("other.tdr"));
    // The newly opened file is now in front, and it is not the control-mode document, so N18
    // unchecks and the cable fields are disabled.
    form->refreshFromDocuments();
    QVERIFY(!part<QAction>(*form, "N18")->isChecked());
    QVERIFY(!cableTypes->isEnabled());
    QVERIFY(!part<QLineEdit>(*form, "Edit5")->isEnabled());
}

void MainCommandsTest::closingTheLastDocumentHidesThePanels()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile("only.tdr"));
    form->refreshFromDocuments();
    QVERIFY(!part<QToolBar>(*form, "NavigatorToolBar")->isHidden());
    part<QMdiArea>(*form, "MDIArea")->subWindowList().first()->close();
    // The document is gone only once its deferred deletion has run; the QTRY after this waits for
    // the frame to refresh on its own, with no explicit call.
    deleteClosedWindows();
    // The frame refreshes by itself once the document is gone.
    QTRY_VERIFY(part<QToolBar>(*form, "NavigatorToolBar")->isHidden());
    QVERIFY(!part<QAction>(*form, "N4")->isEnabled());
}

// The animation state is set to 4 before each refresh, so the "nothing new" row expects 12, the
// same frame as state 4; the unknown state 9 expects 0, the same frame as idle.
void MainCommandsTest::linkStateToAnimationFrames_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("frame");
    QTest::newRow("nothing new keeps the frame") << -1 << 12;
    QTest::newRow("idle") << 0 << 0;
    QTest::newRow("busy") << 1 << 1;
    QTest::newRow("unused 2") << 2 << 4;
    QTest::newRow("live") << 3 << 8;
    QTest::newRow("failed") << 4 << 12;
    QTest::newRow("done") << 5 << 13;
    QTest::newRow("unknown") << 9 << 0;
}

void MainCommandsTest::linkStateToAnimationFrames()
{
    QFETCH(int, state);
    QFETCH(int, frame);
    // A form that is never shown is enough here; only its animation bookkeeping is read.
    TMainForm form(nullptr, documents_.path());
    // The timer is stopped so that the frame read afterwards comes from this one refresh.
    form.Timer1()->stop();
    form.SetAnimationState(4);
    form.setLinkState(state);
    form.refreshFromDocuments();
    QCOMPARE(form.AnimationFrame(), frame);
    // Refresh consumes the link state: it reads -1 afterwards, so the same state is not applied
    // twice.
    QCOMPARE(form.linkState(), -1);
}

void MainCommandsTest::chosenEntryOpensAsADocument()
{
    auto form = shownForm();
    const QString file = tdrFile("stored.tdr", "from device");
    QList<int> loads;
    // The loader stub records which entry was asked for and opens a prepared file into the new
    // document; its return value tells the form whether the load worked.
    form->SetDeviceLoader([&](TRGDoc &document, int entry) {
        loads << entry;
        return document.Open(file);
    });
    form->openNotebookEntry(7);
    QCOMPARE(loads, QList<int>{7});
    QCOMPARE(documentsOf(*form).size(), 1);
    QCOMPARE(form->GetActiveRGDoc()->data().Header.name(), QStringLiteral("from device"));
    // The refresh that follows the load shows the document's panels.
    QVERIFY(!part<QToolBar>(*form, "NavigatorToolBar")->isHidden());

    // A refresh loads nothing.
    form->refreshFromDocuments();
    // Still a single load: refresh never opens the pending entry a second time.
    QCOMPARE(loads.size(), 1);
    QCOMPARE(documentsOf(*form).size(), 1);
}

void MainCommandsTest::failedEntryLoadLeavesNoWindow()
{
    auto form = shownForm();
    int loads = 0;
    // A raw pointer for the lambda, which cannot capture the unique_ptr by value.
    TMainForm *frame = form.get();
    // The load fails after refreshing in the middle; no document window and a hidden navigator bar
    // show that this refresh did not leave the half-loaded document on screen.
    form->SetDeviceLoader([&](TRGDoc &, int) {
        ++loads;
        frame->refreshFromDocuments();   // a message box of the load repaints the frame meanwhile
        return false;
    });
    form->openNotebookEntry(4);
    QCOMPARE(loads, 1);
    QVERIFY(documentsOf(*form).isEmpty());
    QVERIFY(part<QToolBar>(*form, "NavigatorToolBar")->isHidden());
}

void MainCommandsTest::floatingListPanelIsPlacedAtTheRight()
{
    auto form = shownForm();
    auto *panel = part<QDockWidget>(*form, "Panel5");
    QVERIFY(panel->isFloating());
    // Floating size and the single allowed area are checked before any document opens.
    QCOMPARE(panel->size(), QSize(202, 279));
    QCOMPARE(panel->allowedAreas(), Qt::RightDockWidgetArea);
    form->DocumentFrame()->OpenReflectogramFile(tdrFile("placed.tdr"));
    form->refreshFromDocuments();
    QVERIFY(panel->isVisible());
    // The client area's top-right corner in screen coordinates; the panel's right edge is expected
    // to sit exactly there.
    const QPoint clientTopRight = form->mapToGlobal(QPoint(form->width(), form->centralWidget()->y()));
    QCOMPARE(panel->pos(), clientTopRight - QPoint(panel->width(), 0));
    // Placed once: where the user moves it, it stays.
    panel->move(panel->pos() - QPoint(50, 0));
    const QPoint moved = panel->pos();
    form->refreshFromDocuments();
    QCOMPARE(panel->pos(), moved);
}

void MainCommandsTest::panelMenuTakesTheShownPanels()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile("menu.tdr"));
    form->refreshFromDocuments();
    // The bar is hidden directly, not through the switch, as a user closing it would do.
    part<QToolBar>(*form, "ControlDeviceBar")->hide();
    auto *menu = part<QMenu>(*form, "PopupMenu3");
    // Emitting aboutToShow runs the menu's fill, which reads the panels now shown into the
    // switches and their check marks: N27 unchecked, N26 checked.
    Q_EMIT menu->aboutToShow();
    QVERIFY(!form->panelSwitch(panelswitch::DeviceControlBar));
    QVERIFY(!part<QAction>(*form, "N27")->isChecked());
    QVERIFY(part<QAction>(*form, "N26")->isChecked());
    form->refreshFromDocuments();   // the switch now keeps the bar hidden
    QVERIFY(part<QToolBar>(*form, "ControlDeviceBar")->isHidden());
}

void MainCommandsTest::columnMenuOnTheListHeader()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile("columns.tdr"));
    form->refreshFromDocuments();
    QHeaderView *header = part<QTreeWidget>(*form, "ListView1")->header();
    // The header raises customContextMenuRequested instead of showing Qt's own menu; the signal is
    // emitted directly rather than simulating a right click.
    QCOMPARE(header->contextMenuPolicy(), Qt::CustomContextMenu);
    Q_EMIT header->customContextMenuRequested(QPoint(5, 5));
    // The list panel's own column chooser (a document has a menu of that name too).
    auto *menu = part<QMenu>(*part<QDockWidget>(*form, "Panel5"), "PopupMenu2");
    // The menu is looked up under Panel5 because a document has a menu of the same name.
    QVERIFY(menu->isVisible());
    // Hidden again so that no popup is left open for the form's destruction.
    menu->hide();
}

void MainCommandsTest::longStatusTextIsRightAligned()
{
    auto form = shownForm();
    auto *status = part<QLabel>(*form, "stPanel4");
    status->setText(QString(200, u'w') + QStringLiteral(" end"));
    // grab renders the form, so alignment is read after the label has been drawn with the new
    // text.
    form->grab();
    QVERIFY(status->alignment() & Qt::AlignRight);
    status->setText(QStringLiteral("short"));
    form->grab();
    // Text that fits goes back to the left.
    QVERIFY(status->alignment() & Qt::AlignLeft);
}

void MainCommandsTest::hintUnderTheMouseShowsInTheHintPanel()
{
    auto form = shownForm();
    auto *button = part<QToolButton>(*form, "ToolButton1");
    // An enter event at point (2,2) of the button, given in button, form and screen coordinates.
    QEnterEvent enter(QPointF(2, 2), button->mapTo(form.get(), QPointF(2, 2)), button->mapToGlobal(QPointF(2, 2)));
    // sendEvent delivers synchronously, so the hint panel can be read on the next line.
    QApplication::sendEvent(button, &enter);
    QCOMPARE(part<QLabel>(*form, "stPanel1")->text(), QStringLiteral("Открыть существующий файл"));
    // The status bar shows no message of its own over its panels.
    QVERIFY(part<QStatusBar>(*form, "Panel3")->currentMessage().isEmpty());
}

void MainCommandsTest::openSeveralFilesRemembersTheFirstFolder()
{
    // The scripted prompter stands in for file dialogs and message boxes until the end of the
    // scope, recording each request.
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    // LastDir is stored with a trailing slash, and the dialog is expected to receive it in that
    // form.
    SettingsStore().writeString(QStringLiteral("LastDir"), files_.path() + u'/');
    const QString first = tdrFile(QStringLiteral("sub/first.tdr"));
    const QString second = tdrFile(QStringLiteral("second.tdr"));
    const QString third = tdrFile(QStringLiteral("third.tdr"));
    // One accepted scripted result carrying three file names for the multi-select dialog.
    prompter->fileResults.push_back({true, {first, second, third}, 1, false});
    part<QAction>(*form, "N3")->trigger();

    QCOMPARE(prompter->fileRequests.size(), 1);
    const prompt::FileRequest &request = prompter->fileRequests[0];
    QVERIFY(request.multiSelect);
    QCOMPARE(request.initialFolder, files_.path() + u'/');
    QCOMPARE(request.filter, QStringLiteral("Файлы данных рефлектометра (*.tdr)|*.tdr|Все файлы (*.*)|*.*"));
    QCOMPARE(fileNamesOf(*form), (QStringList{first, second, third}));
    // LastDir becomes the folder of the first chosen file, "sub/" with its trailing slash, not
    // that of the last.
    QCOMPARE(SettingsStore().readString(QStringLiteral("LastDir")), files_.filePath(QStringLiteral("sub/")));
    // The file opened last is the one in front.
    QCOMPARE(form->GetActiveRGDoc()->data().FileName, third);

    // A cancelled dialog opens nothing and keeps the folder.
    part<QToolButton>(*form, "ToolButton1")->click();
    // No scripted result is left, so this second dialog is taken as cancelled: nothing opens and
    // LastDir stays.
    QCOMPARE(prompter->fileRequests.size(), 2);
    QCOMPARE(documentsOf(*form).size(), 3);
    QCOMPARE(SettingsStore().readString(QStringLiteral("LastDir")), files_.filePath(QStringLiteral("sub/")));
    QVERIFY(prompter->messages.isEmpty());
}

void MainCommandsTest::saveWritesTheDocumentsOwnFile()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    const QString file = tdrFile(QStringLiteral("saved.tdr"));
    form->DocumentFrame()->OpenReflectogramFile(file);
    form->refreshFromDocuments();
    // The file is removed first, so its reappearance proves that Save wrote it.
    QFile::remove(file);
    part<QToolButton>(*form, "ToolButton2")->click();
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(prompter->fileRequests.isEmpty());

    // Loaded from the device since it was saved: Save runs Save As, never over its own file.
    TRGDoc *document = form->GetActiveRGDoc();
    // A document marked as loaded from the device no longer saves over its own file.
    document->data().FromDevice = true;
    QFile::remove(file);
    // With no scripted result left, the Save As dialog is cancelled and the removed file is not
    // written again.
    part<QAction>(*form, "N4")->trigger();
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(prompter->fileRequests.size(), 1);   // the Save As dialog, cancelled

    // After Save As, plain Save writes the chosen file.
    const QString chosen = files_.filePath(QStringLiteral("chosen.tdr"));
    prompter->fileResults.push_back({true, {chosen}, 1, false});
    // N5 is Save As; the scripted result supplies the chosen path, which becomes the document's
    // file name.
    part<QAction>(*form, "N5")->trigger();
    QCOMPARE(prompter->fileRequests.size(), 2);
    QVERIFY(QFileInfo::exists(chosen));
    QCOMPARE(document->data().FileName, chosen);
    QFile::remove(chosen);
    // Plain Save now writes the chosen file with no dialog: the request count stays at 2.
    part<QAction>(*form, "N4")->trigger();
    QVERIFY(QFileInfo::exists(chosen));
    QCOMPARE(prompter->fileRequests.size(), 2);

    // The live document always goes through Save As.
    document->data().Live = true;
    // Even with a file name already chosen, a live document asks again.
    part<QAction>(*form, "N4")->trigger();
    QCOMPARE(prompter->fileRequests.size(), 3);
    QVERIFY(prompter->messages.isEmpty());
}

void MainCommandsTest::droppedFilesOpenAsDocuments()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    const QString first = tdrFile(QStringLiteral("dropped one.tdr"));
    const QString second = tdrFile(QStringLiteral("dropped-two.tdr"));
    // Only a remote URL: the drag is refused at entry.
    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl(QStringLiteral("https://example.org/remote.tdr"))});
    QDragEnterEvent refused(QPoint(300, 300), Qt::CopyAction, &remoteOnly, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData files;
    // Local files mixed with a remote URL: the drag is accepted, only the local files open, in
    // order, and no message appears.
    files.setUrls({QUrl::fromLocalFile(first), QUrl(QStringLiteral("https://example.org/remote.tdr")),
                   QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(fileNamesOf(*form), (QStringList{first, second}));
    QVERIFY(prompter->messages.isEmpty());
}

void MainCommandsTest::closingWithOneRefusingDocument()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("keeps.tdr")));
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("goes.tdr")));
    const QList<TRGDoc *> documents = documentsOf(*form);
    QCOMPARE(documents.size(), 2);
    // The first asked keeps its unsaved change; the second is still asked and goes.
    documents[0]->data().Modified = true;
    prompter->answers.push_back(prompt::Answer::Cancel);

    // close returns false when any document refuses, yet the unmodified one still closes without a
    // question.
    QVERIFY(!form->close());
    deleteClosedWindows();
    QVERIFY(form->isVisible());
    QCOMPARE(prompter->messages.size(), 1);
    // One message in all, for the modified document; only its file remains.
    QCOMPARE(fileNamesOf(*form), QStringList{files_.filePath(QStringLiteral("keeps.tdr"))});

    // Answering No drops the change and lets the window close.
    prompter->answers.push_back(prompt::Answer::No);
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
}

void MainCommandsTest::quittingBringsEachUnsavedDocumentForward()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    for (const char *name : {"one", "two", "saved", "three"})
        form->DocumentFrame()->OpenReflectogramFile(tdrFile(QString::fromLatin1(name) + QStringLiteral(".tdr")));
    const QList<TRGDoc *> documents = documentsOf(*form);
    // Documents one, two and three are modified; "saved" is not.
    for (int i : {0, 1, 3})
        documents[i]->data().Modified = true;
    // A saved document in front, as after working on it last.
    part<QMdiArea>(*form, "MDIArea")->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(documents[2]->parentWidget()));

    QStringList inFront;
    // Runs while each message is shown, recording which document is in front at that moment.
    prompter->whileShown = [&](const prompt::Message &) {
        const QMdiSubWindow *active = part<QMdiArea>(*form, "MDIArea")->activeSubWindow();
        inFront << (active ? qobject_cast<TRGDoc *>(active->widget())->data().FileName : QString());
    };
    // One No for each of the three unsaved documents.
    for (int i = 0; i < 3; ++i)
        prompter->answers.push_back(prompt::Answer::No);
    QVERIFY(form->close());
    QCOMPARE(prompter->messages.size(), 3);
    QStringList captions;
    for (const prompt::Message &question : std::as_const(prompter->messages))
        captions << question.caption;
    // Each caption is the document's name followed by " - Данные DO-624", in opening order, and
    // the unmodified document is never asked about.
    QCOMPARE(captions, (QStringList{"one - Данные DO-624", "two - Данные DO-624", "three - Данные DO-624"}));
    QCOMPARE(inFront, (QStringList{files_.filePath(QStringLiteral("one.tdr")), files_.filePath(QStringLiteral("two.tdr")),
                                   files_.filePath(QStringLiteral("three.tdr"))}));
}

void MainCommandsTest::tileAndCascadeKeepNamesAndMarkers()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("left.tdr"), "left cable"));
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("right.tdr"), "right cable"));
    const QList<TRGDoc *> documents = documentsOf(*form);
    documents[0]->data().MarkerPos = {100.0, 400.0};
    documents[1]->data().MarkerPos = {250.0, 800.0};
    // A snapshot of name, markers, marker positions and modified flag of both documents, taken
    // before and after each arrangement.
    const auto kept = [&] {
        QList<Kept> all;
        for (TRGDoc *document : documents) {
            const RGDocData &data = document->data();
            all << Kept{data.Header.name(), data.Header.Marker1, data.Header.Marker2, data.MarkerPos[0], data.MarkerPos[1],
                        data.Modified};
        }
        return all;
    };
    // Each writes the fields only while it is the active one.
    documents[1]->FormActivate();
    // documents[1], opened last, is the active one, so its activation fills the fields with "right
    // cable"; the call on documents[0], made while it is not active, must write nothing, as the
    // name field check shows.
    documents[0]->FormActivate();
    const QList<Kept> before = kept();
    auto *nameField = part<QLineEdit>(*form, "Edit3");
    QCOMPARE(nameField->text(), QStringLiteral("right cable"));
    const QString marker1Field = part<QLineEdit>(*form, "Edit1")->text();

    for (const char *command : {"Tile1", "Cascade1"}) {
        part<QAction>(*form, command)->trigger();
        // A short wait lets the documents repaint after resizing, which is when a field could be
        // overwritten.
        QTest::qWait(50);   // the documents' repaints after resizing
        // The command's name labels a failure.
        QVERIFY2(kept() == before, command);
        QCOMPARE(nameField->text(), QStringLiteral("right cable"));
        QCOMPARE(part<QLineEdit>(*form, "Edit1")->text(), marker1Field);
        QCOMPARE(form->GetActiveRGDoc(), documents[1]);
    }
}

void MainCommandsTest::filterBoxPicksTheFilterForThePulse()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("filtered.tdr")));   // a 25 ns pulse
    TRGDoc *document = form->GetActiveRGDoc();
    // A copy of the raw samples, to check that filtering changes only what is viewed.
    const QByteArray raw = document->data().Samples;
    auto *box = part<QCheckBox>(*form, "CheckBox1");
    // Checking the box picks the filter that suits the file's 25 ns pulse, index 1, and filters
    // ViewSamples while Samples stay raw.
    box->click();
    QCOMPARE(document->FilterIndex, 1);
    QCOMPARE(document->Filter.FilterName, QStringLiteral("ПФ-25нс"));
    QVERIFY(document->data().ViewSamples != raw);
    QCOMPARE(document->data().Samples, raw);

    // Unchecking sets the index to -1 and the view returns to the raw samples.
    box->click();
    QCOMPARE(document->FilterIndex, -1);
    QCOMPARE(document->data().ViewSamples, raw);
}

void MainCommandsTest::activationMirrorsTheDocumentsFilter()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("with.tdr")));
    TRGDoc *filtered = form->GetActiveRGDoc();
    auto *box = part<QCheckBox>(*form, "CheckBox1");
    auto *list = part<QComboBox>(*form, "ComboBox5");
    box->click();
    const QByteArray shown = filtered->data().ViewSamples;

    // The newly opened unfiltered document is in front; the box and list show its state, the list
    // on its last item.
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("without.tdr")));
    TRGDoc *plain = form->GetActiveRGDoc();
    QVERIFY(plain != filtered);
    QVERIFY(!box->isChecked());
    QCOMPARE(list->currentIndex(), list->count() - 1);
    // Showing the other document's state changed no document's filter.
    QCOMPARE(filtered->FilterIndex, 1);
    QCOMPARE(plain->FilterIndex, -1);

    // Opening a file that is already open brings its document to the front rather than opening
    // another.
    form->DocumentFrame()->OpenReflectogramFile(filtered->data().FileName);   // back to the front
    QCOMPARE(form->GetActiveRGDoc(), filtered);
    QVERIFY(box->isChecked());
    QCOMPARE(list->currentIndex(), 1);
    QCOMPARE(plain->FilterIndex, -1);
    // The view is the same as before, and the other document's index is still -1.
    QCOMPARE(filtered->data().ViewSamples, shown);
}

void MainCommandsTest::filterListChoosesAFilter()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("listed.tdr")));
    TRGDoc *document = form->GetActiveRGDoc();
    auto *list = part<DropDownComboBox>(*form, "ComboBox5");
    // The filter is applied when the list closes up, which the spy counts.
    QSignalSpy closed(list, &DropDownComboBox::closedUp);
    list->setCurrentIndex(2);
    list->showPopup();
    list->hidePopup();
    // QTRY waits until closedUp has been seen, in case the signal arrives through the event loop.
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(document->FilterIndex, 2);
    QCOMPARE(document->Filter.FilterName, QStringLiteral("ПФ-100нс"));

    // The last item, "( ... )", stands for no filter.
    list->setCurrentIndex(list->count() - 1);   // "( ... )"
    // Emitted directly, with no popup shown, to apply the choice.
    Q_EMIT list->closedUp();
    QCOMPARE(document->FilterIndex, -1);
    QCOMPARE(document->data().ViewSamples, document->data().Samples);
}

void MainCommandsTest::arrangeIconsLinesUpMinimisedWindows()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("icon1.tdr")));
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("icon2.tdr")));
    auto *area = part<QMdiArea>(*form, "MDIArea");
    const QList<QMdiSubWindow *> children = area->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *child : children) {
        // Both windows are minimised and moved to the same spot, so only arranging can separate
        // them.
        child->showMinimized();
        child->move(300, 100);
    }
    part<QAction>(*form, "ArrangeAll1")->trigger();
    const int bottom = area->viewport()->height();
    // Icons line up along the bottom from the left: the first at x 0, the second at the first
    // one's width.
    QCOMPARE(children[0]->pos(), QPoint(0, bottom - children[0]->height()));
    QCOMPARE(children[1]->pos(), QPoint(children[0]->width(), bottom - children[1]->height()));
}

void MainCommandsTest::windowListNamesTheChildren()
{
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("list1.tdr")));
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("list2.tdr")));
    auto *menu = part<QMenu>(*form, "Window1");
    Q_EMIT menu->aboutToShow();
    // The window list is built afresh on each showing; two windows afterwards, not four, show the
    // old entries were removed.
    Q_EMIT menu->aboutToShow();   // filled again, not twice
    const QList<QAction *> items = menu->actions();
    const qsizetype separator = items.indexOf(part<QAction>(*form, "WindowListSeparator"));
    // The window entries come after WindowListSeparator.
    const QList<QAction *> windows = items.mid(separator + 1);
    QCOMPARE(windows.size(), 2);
    // Entries are numbered with an accelerator, "&1 " for the first window, and carry the file
    // name.
    QVERIFY(windows[0]->text().startsWith(QStringLiteral("&1 ")));
    QVERIFY(windows[0]->text().contains(QStringLiteral("list1.tdr")));
    QVERIFY(!windows[0]->isChecked());
    // Only the active window, the second one, is checked.
    QVERIFY(windows[1]->isChecked());
    windows[0]->trigger();
    QCOMPARE(form->GetActiveRGDoc()->data().FileName, files_.filePath(QStringLiteral("list1.tdr")));
}

void MainCommandsTest::settingsWithoutADialogOpenNothing()
{
    auto form = shownForm();
    // With no dialog set, N17 leaves the display mode and its label unchanged.
    const int mode = GetKukUnit();
    part<QAction>(*form, "N17")->trigger();
    QCOMPARE(GetKukUnit(), mode);
    QCOMPARE(part<QLabel>(*form, "Label7")->text(), QString::fromLatin1(KukUnitLabel(mode)));
}

void MainCommandsTest::settingsCancelledOnlySetTheDisplayMode()
{
    QTemporaryDir program;
    // An English language file is in place, and settings name it, so a reload would turn N3 into
    // "&Open".
    testfiles::writeCp1251Lines(program.filePath(QStringLiteral("loc_interface/en.loc")),
                                {"FORM.MainForm.N3.MENUITEM = &Open"});
    SettingsStore().writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("en"));
    auto form = shownForm();
    form->SetProgramFolder(program.path());
    // A port is selected before the dialog, so an unchanged port name afterwards shows no reload
    // took place.
    onDevice([] { LinkSelectPort(QStringLiteral("/dev/ttyS9"), -1); });
    // A cancelled dialog still sets display mode 1, and the label reads "VOP", but neither the
    // language nor the port is reloaded.
    form->SetSettingsDialog([](QWidget *) { return TMainForm::SettingsDialogResult{false, 1}; });
    part<QAction>(*form, "N17")->trigger();
    QCOMPARE(GetKukUnit(), 1);
    QCOMPARE(part<QLabel>(*form, "Label7")->text(), QStringLiteral("VOP"));
    QCOMPARE(part<QAction>(*form, "N3")->text(), QStringLiteral("&Открыть"));
    QCOMPARE(LinkPublished().portName, QStringLiteral("/dev/ttyS9"));
    // The mode and the interface name are reset so that later slots start from mode 0 and no
    // stored language.
    SetKukUnit(0);
    SettingsStore().writeString(QStringLiteral("LocalInterfaceName"), QString());
}

void MainCommandsTest::settingsAcceptedReloadPortAndLanguage()
{
    QTemporaryDir program;
    testfiles::writeCp1251Lines(program.filePath(QStringLiteral("loc_interface/en.loc")),
                                {"FORM.MainForm.N3.MENUITEM = &Open", "FORM.MainForm.ToolButton1.HINT = Open a file",
                                 "FORM.RGDoc.N2.MENUITEM = Show area", "CONFIG.CDECLOC = EUROPE"});
    auto form = shownForm();
    form->SetProgramFolder(program.path());
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("translated.tdr")));
    SettingsStore settings;
    settings.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("en"));
    // An empty serial port name with NumUSB 3 is expected to publish the port "USB" with device
    // number 3.
    settings.writeString(QStringLiteral("SerialPortName"), QString());
    settings.writeInteger(QStringLiteral("NumUSB"), 3);
    // Flushed so that the reload inside the command reads these values.
    settings.flush();
    form->SetSettingsDialog([](QWidget *) { return TMainForm::SettingsDialogResult{true, 0}; });
    part<QAction>(*form, "N17")->trigger();

    QCOMPARE(LinkPublished().portName, QStringLiteral("USB"));
    QCOMPARE(LinkPublished().usbDeviceNumber, 3);
    QCOMPARE(part<QAction>(*form, "N3")->text(), QStringLiteral("&Open"));
    QCOMPARE(part<QToolButton>(*form, "ToolButton1")->statusTip(), QStringLiteral("Open a file"));
    // Translation reaches open documents too, not only the main window.
    QCOMPARE(documentsOf(*form).first()->findChild<QAction *>(QStringLiteral("N2"))->text(), QStringLiteral("Show area"));
    // The dialog's choice wins over the language file's.
    QCOMPARE(GetKukUnit(), 0);
    QCOMPARE(part<QLabel>(*form, "Label7")->text(), QStringLiteral("PVF"));

    settings.writeString(QStringLiteral("LocalInterfaceName"), QString());
    // Clears the stored name and loads a language file that does not exist, the same reset the
    // help slot ends with.
    LoadLanguageFile(program.filePath(QStringLiteral("none.loc")), QString());
}

// A stored reflectogram in front: its factor shows in the mode the dialog leaves in force, at
// once, beside the label of that mode.
void MainCommandsTest::settingsModeShowsOnTheStoredDocument()
{
    // The mode is set to 0 first, so the field starts with the factor itself.
    SetKukUnit(0);
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(tdrFile(QStringLiteral("factor.tdr")));
    form->refreshFromDocuments();
    TRGDoc *stored = form->GetActiveRGDoc();
    QVERIFY(stored);
    auto *field = part<QLineEdit>(*form, "Edit5");
    TRGParams params;
    stored->GetParams(params);
    // The field shows the factor with three decimals, as "%4.3f" formats it.
    QCOMPARE(field->text(), QString::asprintf("%4.3f", params.Kuk));
    QVERIFY(params.Kuk != 1.0);   // the two modes show different numbers

    for (const int mode : {1, 0}) {
        // A cancelled dialog with each mode in turn; the label and the field follow at once, with
        // no refresh called.
        form->SetSettingsDialog([mode](QWidget *) { return TMainForm::SettingsDialogResult{false, mode}; });
        part<QAction>(*form, "N17")->trigger();
        QCOMPARE(part<QLabel>(*form, "Label7")->text(), QString::fromLatin1(KukUnitLabel(mode)));
        // Mode 1 shows the reciprocal of the factor: a factor of 1.25 shows as 0.800.
        QCOMPARE(field->text(), QString::asprintf("%4.3f", mode == 1 ? 1.0 / params.Kuk : params.Kuk));
    }
}

void MainCommandsTest::helpOpensTheBareFileInTheProgramFolder()
{
    QTemporaryDir language;
    // The help file is named with relative parts and backslashes; only the bare name "manual.chm"
    // is expected, placed in the program folder.
    testfiles::writeCp1251Lines(language.filePath(QStringLiteral("en.loc")),
                                {"CONFIG.HELPFILENAME = ..\\..\\manual.chm"});
    LoadLanguageFile(language.filePath(QStringLiteral("en.loc")), QStringLiteral("en"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto form = shownForm();
    form->SetProgramFolder(QStringLiteral("/opt/halvoscope"));
    part<QAction>(*form, "N11")->trigger();
    // The handler is removed before the comparison, so a failing comparison does not leave it
    // installed for later slots.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    LoadLanguageFile(language.filePath(QStringLiteral("none.loc")), QString());
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/opt/halvoscope/manual.chm"))});
}

QTEST_MAIN(MainCommandsTest)
#include "tst_main_commands.moc"
