// What the main window's refresh and commands decide, without a window: panels and commands
// for the documents there are, the status bar layout, Save or Save As, dropped names, the
// help file's place, minimised windows and the pending notebook entry.
#include "ShellTestSupport.h"
#include "shell/MainWindowRefresh.h"

#include <QTest>

namespace {
using Switches = std::array<bool, panelswitch::Count>;
// Five values, one per panel, matching the array's panelswitch::Count size as the rows below use
// it.
constexpr Switches AllOn{true, true, true, true, true};

} // namespace

// These declarations let QTest data columns carry the refresh structs and the save enum.
Q_DECLARE_METATYPE(RefreshInputs)
Q_DECLARE_METATYPE(RefreshState)
Q_DECLARE_METATYPE(SaveCommand)

class MainRefreshTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refreshState_data();
    void refreshState();
    void statusBarAt1000Pixels();
    void statusBarFillsAnyWidth_data();
    void statusBarFillsAnyWidth();
    void longStatusTextKeepsItsEndVisible_data();
    void longStatusTextKeepsItsEndVisible();
    void reportKeepsItsStartVisible_data();
    void reportKeepsItsStartVisible();
    void saveOrSaveAs_data();
    void saveOrSaveAs();
    void lastDirIsTheFirstFilesFolder();
    void droppedNames();
    void helpFileStaysInTheProgramFolder_data();
    void helpFileStaysInTheProgramFolder();
    void iconsLineUpAlongTheBottom();
};

void MainRefreshTest::refreshState_data()
{
    // Every row spells out all it expects: the control-mode mark, the five panels, save, the
    // device controls, the user cable type's fields, the emptied status text and print.
    QTest::addColumn<RefreshInputs>("inputs");
    // RefreshInputs is, in order: a document exists, it is live, the five panel switches, the
    // user's own cable type, and an optional comparison flag. RefreshState follows the order in
    // which refreshState compares its fields.
    QTest::addColumn<RefreshState>("expected");
    // With no document every panel is hidden and the status text is cleared. The user cable fields
    // stay off even though the user's own cable is chosen.
    QTest::newRow("no document: only the command bar")
        << RefreshInputs{false, false, AllOn, true}
        << RefreshState{false, {false, false, false, false, false}, false, false, false, true, false};
    QTest::newRow("no document, panels switched off")
        << RefreshInputs{false, false, {false, true, false, true, false}, false}
        << RefreshState{false, {false, false, false, false, false}, false, false, false, true, false};
    QTest::newRow("file document")
        << RefreshInputs{true, false, AllOn, true}
        << RefreshState{false, {true, true, true, true, true}, true, false, false, false, true};
    // Once a document exists, each panel follows its own switch, one by one.
    QTest::newRow("panels switched off stay hidden")
        << RefreshInputs{true, false, {true, false, true, false, true}, false}
        << RefreshState{false, {true, false, true, false, true}, true, false, false, false, true};
    // The control-mode mark and the device controls come only with a live document. The user cable
    // fields also need the user's own cable type, as the next row shows.
    QTest::newRow("live document, a listed cable")
        << RefreshInputs{true, true, AllOn, false}
        << RefreshState{true, {true, true, true, true, true}, true, true, false, false, true};
    QTest::newRow("live document, the user's own cable")
        << RefreshInputs{true, true, AllOn, true}
        << RefreshState{true, {true, true, true, true, true}, true, true, true, false, true};
    QTest::newRow("live document, its panels switched off")
        << RefreshInputs{true, true, {false, false, false, false, false}, true}
        << RefreshState{true, {false, false, false, false, false}, true, true, true, false, true};
    // The fifth input turns on print by itself, while save and the panels stay off because there
    // is still no document.
    QTest::newRow("a comparison without documents prints")
        << RefreshInputs{false, false, AllOn, false, true}
        << RefreshState{false, {false, false, false, false, false}, false, false, false, true, true};
}

void MainRefreshTest::refreshState()
{
    QFETCH(RefreshInputs, inputs);
    QFETCH(RefreshState, expected);
    // Each field is compared separately, so a failure names the field that differs.
    const RefreshState state = ComputeRefreshState(inputs);
    QCOMPARE(state.controlModeChecked, expected.controlModeChecked);
    QCOMPARE(state.panelsShown, expected.panelsShown);
    QCOMPARE(state.saveAndPrintEnabled, expected.saveAndPrintEnabled);
    QCOMPARE(state.deviceControlsEnabled, expected.deviceControlsEnabled);
    QCOMPARE(state.userCableTypeEnabled, expected.userCableTypeEnabled);
    QCOMPARE(state.clearStatusText, expected.clearStatusText);
    QCOMPARE(state.printEnabled, expected.printEnabled);
}

void MainRefreshTest::statusBarAt1000Pixels()
{
    // share = 1000 × 30 / 100 = 300, so stPanel4 starts at 38 + 300 + 2 = 340. stPanel2 starts at
    // 340 + 300 + 2 = 642 and is 356 wide.
    const StatusBarLayout layout = LayoutStatusBar(1000, 19);
    QCOMPARE(layout.stPanel3, QRect(2, 2, 34, 19));
    QCOMPARE(layout.stPanel1, QRect(38, 2, 300, 19));
    QCOMPARE(layout.stPanel4, QRect(340, 2, 300, 19));
    QCOMPARE(layout.stPanel2, QRect(642, 2, 1000 - 340 - 4 - 300, 19));
}

void MainRefreshTest::statusBarFillsAnyWidth_data()
{
    // Worked by hand: share = W x 30 / 100 (integer division); stPanel1 at 2 + 34 + 2 = 38;
    // stPanel4 at 38 + share + 2; stPanel2 at that + share + 2, W - left(stPanel4) - 4 - share wide.
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("stPanel1");
    QTest::addColumn<QRect>("stPanel4");
    QTest::addColumn<QRect>("stPanel2");
    // share = 120. stPanel4 is at 38 + 120 + 2 = 160, and stPanel2 at 282, which is 400 − 160 − 4
    // − 120 = 116 wide.
    QTest::newRow("400") << 400 << QRect(38, 2, 120, 19) << QRect(160, 2, 120, 19) << QRect(282, 2, 116, 19);
    // 999 × 30 / 100 = 299.7 truncates to 299, so stPanel2 gets 999 − 339 − 4 − 299 = 357.
    QTest::newRow("999") << 999 << QRect(38, 2, 299, 19) << QRect(339, 2, 299, 19) << QRect(640, 2, 357, 19);
    // 1001 gives the same share as 1000, so the extra pixel goes to stPanel2: 357 instead of 356.
    QTest::newRow("1001") << 1001 << QRect(38, 2, 300, 19) << QRect(340, 2, 300, 19) << QRect(642, 2, 357, 19);
    // share = 576. stPanel4 is at 616, stPanel2 at 1194 with 1920 − 616 − 4 − 576 = 724.
    QTest::newRow("1920") << 1920 << QRect(38, 2, 576, 19) << QRect(616, 2, 576, 19) << QRect(1194, 2, 724, 19);
}

void MainRefreshTest::statusBarFillsAnyWidth()
{
    QFETCH(int, width);
    QFETCH(QRect, stPanel1);
    QFETCH(QRect, stPanel4);
    QFETCH(QRect, stPanel2);
    const StatusBarLayout layout = LayoutStatusBar(width, 19);
    QCOMPARE(layout.stPanel3, QRect(2, 2, 34, 19));
    QCOMPARE(layout.stPanel1, stPanel1);
    QCOMPARE(layout.stPanel4, stPanel4);
    QCOMPARE(layout.stPanel2, stPanel2);
}

void MainRefreshTest::longStatusTextKeepsItsEndVisible_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("alignment");
    // Only text strictly wider than its panel is right-aligned, so its end stays in view; text of
    // equal width stays left-aligned.
    QTest::newRow("one pixel too wide") << 301 << 300 << int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("exactly as wide") << 300 << 300 << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("short") << 40 << 300 << int(Qt::AlignLeft | Qt::AlignVCenter);
    // A panel of width 0 is too narrow for any text. Empty text in it is not, since 0 is not wider
    // than 0.
    QTest::newRow("narrow panel") << 40 << 0 << int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("no text") << 0 << 0 << int(Qt::AlignLeft | Qt::AlignVCenter);
}

void MainRefreshTest::longStatusTextKeepsItsEndVisible()
{
    QFETCH(int, textWidth);
    QFETCH(int, panelWidth);
    QFETCH(int, alignment);
    QCOMPARE(int(StatusTextAlignment(textWidth, panelWidth)), alignment);
}

// A report (why a download was not made) keeps its start, cut at the right; the link's texts
// are shown whole, a long one from its end; the panel's tool tip holds what is cut.
void MainRefreshTest::reportKeepsItsStartVisible_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<bool>("startFirst");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<bool>("elideRight");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("cut");
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    // A report is always left-aligned. It is elided on the right only when it is wider than the
    // panel, and cut then marks that the tool tip must hold the whole text.
    QTest::newRow("long report") << 600 << true << 300 << true << left << true;
    QTest::newRow("report one pixel too wide") << 301 << true << 300 << true << left << true;
    // An exact fit is neither elided nor cut.
    QTest::newRow("report that fits") << 300 << true << 300 << false << left << false;
    QTest::newRow("report in a panel of no width") << 40 << true << 0 << true << left << true;
    // Link text is never elided on the right. When too wide it is right-aligned instead, yet it
    // still counts as cut.
    QTest::newRow("long link text") << 600 << false << 300 << false << right << true;
    QTest::newRow("link text that fits") << 120 << false << 300 << false << left << false;
}

void MainRefreshTest::reportKeepsItsStartVisible()
{
    QFETCH(int, textWidth);
    QFETCH(bool, startFirst);
    QFETCH(int, panelWidth);
    QFETCH(bool, elideRight);
    QFETCH(int, alignment);
    QFETCH(bool, cut);
    const StatusTextFit fit = FitStatusText(textWidth, startFirst, panelWidth);
    QCOMPARE(fit.elideRight, elideRight);
    QCOMPARE(int(fit.alignment), alignment);
    QCOMPARE(fit.cut, cut);
}

void MainRefreshTest::saveOrSaveAs_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("fromDevice");
    QTest::addColumn<bool>("live");
    QTest::addColumn<SaveCommand>("command");
    // Only a named file that is neither from the device nor live gets plain Save. Every other row
    // falls back to Save As.
    QTest::newRow("file") << "/data/a.tdr" << false << false << SaveCommand::SaveToFile;
    QTest::newRow("loaded from the device") << "Рефлектограмма - 3.tdr" << true << false << SaveCommand::SaveAs;
    QTest::newRow("live") << "temp.tdr" << false << true << SaveCommand::SaveAs;
    // An empty name leads to Save As even with both flags off.
    QTest::newRow("unnamed") << "" << false << false << SaveCommand::SaveAs;
}

void MainRefreshTest::saveOrSaveAs()
{
    QFETCH(QString, fileName);
    QFETCH(bool, fromDevice);
    QFETCH(bool, live);
    QFETCH(SaveCommand, command);
    QCOMPARE(ChooseSaveCommand(fileName, fromDevice, live), command);
}

void MainRefreshTest::lastDirIsTheFirstFilesFolder()
{
    // The folder keeps its trailing slash; a file at the root gives "/".
    QCOMPARE(LastDirOf(QStringLiteral("/home/u/traces/one.tdr")), QStringLiteral("/home/u/traces/"));
    QCOMPARE(LastDirOf(QStringLiteral("/one.tdr")), QStringLiteral("/"));
}

void MainRefreshTest::droppedNames()
{
    // A 400-character name is expected back whole, so no length limit applies.
    const QString longName = QStringLiteral("/tmp/") + QString(400, u'x') + QStringLiteral(".tdr");
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.tdr")),
                              QUrl(QStringLiteral("https://example.org/c.tdr")), QUrl(), QUrl::fromLocalFile(longName),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/Кабель.tdr"))};
    // Only local files survive: the https URL and the empty QUrl are dropped. Names with a space
    // or Cyrillic come back as plain local paths, in drop order.
    QCOMPARE(DroppedFileNames(urls),
             (QStringList{QStringLiteral("/tmp/a b.tdr"), longName, QStringLiteral("/tmp/Кабель.tdr")}));
}

void MainRefreshTest::helpFileStaysInTheProgramFolder_data()
{
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("path");
    QTest::newRow("bare name") << "Help(English).chm" << "/opt/halvo/Help(English).chm";
    // Only the last name part is joined to the program folder, so "../.." cannot leave it.
    // Backslash paths are split the same way.
    QTest::newRow("relative path") << "../../etc/passwd" << "/opt/halvo/passwd";
    QTest::newRow("windows path") << "C:\\Windows\\help.chm" << "/opt/halvo/help.chm";
    // Input with no file name part, as in "docs/", "x/.." or an empty string, gives an empty path
    // rather than the folder itself.
    QTest::newRow("folder only") << "docs/" << "";
    QTest::newRow("dot dot") << "x/.." << "";
    QTest::newRow("empty") << "" << "";
}

void MainRefreshTest::helpFileStaysInTheProgramFolder()
{
    QFETCH(QString, helpFile);
    QFETCH(QString, path);
    QCOMPARE(HelpFilePath(QStringLiteral("/opt/halvo"), helpFile), path);
}

void MainRefreshTest::iconsLineUpAlongTheBottom()
{
    const QSize icon(160, 30);
    // Two 160-wide icons fit a 400-wide row, and a third would need 480. Rows therefore fill from
    // the bottom-left: y = 300 − 30 = 270, then 240.
    const QList<QPoint> positions = ArrangeIconPositions({icon, icon, icon, icon}, QSize(400, 300));
    QCOMPARE(positions, (QList<QPoint>{{0, 270}, {160, 270}, {0, 240}, {160, 240}}));
    QVERIFY(ArrangeIconPositions({}, QSize(400, 300)).isEmpty());
    // An icon wider than the area still gets a row of its own.
    QCOMPARE(ArrangeIconPositions({QSize(500, 30), icon}, QSize(400, 300)), (QList<QPoint>{{0, 270}, {0, 240}}));
}

// GUI-less main is enough, since every check here calls plain functions and opens no window.
QTEST_GUILESS_MAIN(MainRefreshTest)
#include "tst_main_refresh.moc"
