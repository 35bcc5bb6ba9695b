// The open-reflectogram list "Менеджер РФГ" in the main window: its columns and chooser, rows
// made, closed and renumbered, the compare button by each document's unit, the comparison it
// opens, the live document's range, and the panel switches with the list panel's own closing.
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "documents/RFGComp.h"
#include "documents/RFGView.h"
#include "documents/RFGViewMath.h"
#include "documents/RGForm.h"
#include "shell/DocumentFramePart.h"
#include "shell/DocListPart.h"
#include "shell/MainWindow.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

namespace {
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QStringList headerTitles(const QTreeWidget &list)
{
    QStringList titles;
    for (int i = 0; i < list.columnCount(); ++i)
        titles << list.headerItem()->text(i);
    return titles;
}

QStringList column(const QTreeWidget &list, int c)
{
    QStringList texts;
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        texts << list.topLevelItem(r)->text(c);
    return texts;
}

// Rows chosen as a user does: a click on the first, Ctrl and a click on each further one.
void clickRows(QTreeWidget &list, const QList<int> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        const QRect place = list.visualItemRect(list.topLevelItem(rows[i]));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, place.center());
    }
}

void selectRows(QTreeWidget &list, const QList<int> &rows)
{
    list.clearSelection();
    for (int r : rows)
        list.topLevelItem(r)->setSelected(true);
}

void closeDocument(TRGDoc *document)
{
    qobject_cast<QMdiSubWindow *>(document->parentWidget())->close();
    deleteClosedWindows();
}
} // namespace

class DocListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultColumnsAndChooserMarks();
    void languageTitlesReplaceTheColumns();
    void addCloseAndRenumber();
    void selectingOneRowBringsItsDocumentForward();
    void compareEnabledByEachDocumentsUnit();
    void compareCopiesAtMostTenWithTheRowsColours();
    void compareCopiesOnlyTheFirstRowsUnit_data();
    void compareCopiesOnlyTheFirstRowsUnit();
    void newComparisonFromTheFloatingPanelShowsItsMarkers();
    void liveRangeGoesIntoTheLiveDocumentsRow();
    void panelSwitchesShowAndHideTheirPanels_data();
    void panelSwitchesShowAndHideTheirPanels();
    void switchWithoutADocumentOnlyMarks();
    void closedListPanelStaysClosed();
    void listPanelFollowsTheWindowUntilMoved();
    void upperDockBarRefusesTheListPanel();
    void namesShowWhatTellsTheRowsApart();
    void floatingListPanelBelongsToTheWindow();
    void comparisonsComeAndGoWithoutATrace();

private:
    QTemporaryDir documents_;
    QTemporaryDir files_;

    std::unique_ptr<TMainForm> shownForm() { return shownMainForm(documents_.path()); }
    // Opens a new file with the title and length unit (0 metres, 1 feet).
    TRGDoc *open(TMainForm &form, const QByteArray &title, int units = 0)
    {
        QByteArray header = tdrbytes::header(title);
        tdrbytes::put8(header, 148, units);
        const QString path = files_.filePath(QString::fromLatin1(title) + QStringLiteral(".tdr"));
        testfiles::writeBytes(path, tdrbytes::file(header, 1001, tdrbytes::trace(1001)));
        form.DocumentFrame()->OpenReflectogramFile(path);
        return documentsOf(form).last();
    }
};

void DocListTest::defaultColumnsAndChooserMarks()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    QCOMPARE(headerTitles(*list), (QStringList{"№", "Имя", "Длина"}));
    const char *items[] = {"N24", "NComm", "NLen", "NDate", "N21", "N22", "N23", "R1"};
    const bool marked[] = {true, false, true, false, false, false, false, false};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(part<QAction>(*form, items[i])->isChecked(), marked[i]);

    open(*form, "first");
    part<QAction>(*form, "NDate")->trigger();
    part<QAction>(*form, "N24")->trigger();
    QCOMPARE(headerTitles(*list), (QStringList{"№", "Длина", "Дата/Время"}));
    QVERIFY(part<QAction>(*form, "NDate")->isChecked());
    QVERIFY(!part<QAction>(*form, "N24")->isChecked());
    // The rows are made again with the new columns.
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("  100 м"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("14-12-2026/ 5:48"));
}

void DocListTest::languageTitlesReplaceTheColumns()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    open(*form, "first");
    form->DocList()->SetDocListColumnTitles({"N", "Name", "Comment", "Length"});
    QCOMPARE(headerTitles(*list), (QStringList{"№", "Имя", "Длина"}));
    form->DocList()->SetDocListColumnTitles(
        {"N", "Name", "Comment", "Length", "Date", "Gain", "Pulse", "Kuk", "R"});
    QCOMPARE(headerTitles(*list), (QStringList{"N", "Name", "Length"}));
    QCOMPARE(column(*list, 1), QStringList{"first"});
}

void DocListTest::addCloseAndRenumber()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    TRGDoc *a = open(*form, "a");
    TRGDoc *b = open(*form, "b");
    TRGDoc *c = open(*form, "c");
    QCOMPARE(column(*list, 0), (QStringList{"1", "2", "3"}));
    QCOMPARE(column(*list, 1), (QStringList{"a", "b", "c"}));
    QCOMPARE(form->DocList()->rowDocuments(), (QList<TRGDoc *>{a, b, c}));
    // The new document's row is the selected one.
    QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem *>{list->topLevelItem(2)});

    closeDocument(b);
    QCOMPARE(column(*list, 0), (QStringList{"1", "2"}));
    QCOMPARE(column(*list, 1), (QStringList{"a", "c"}));
    QCOMPARE(form->DocList()->rowDocuments(), (QList<TRGDoc *>{a, c}));
    // The rows keep their colours; a new row takes the colour that became free.
    QCOMPARE(form->DocList()->rowSwatches(), (QList<int>{0, 2}));
    open(*form, "d");
    QCOMPARE(column(*list, 0), (QStringList{"1", "2", "3"}));
    QCOMPARE(form->DocList()->rowSwatches(), (QList<int>{0, 2, 1}));

    // A rebuild (the column chooser) keeps each document's place and colour.
    part<QAction>(*form, "NComm")->trigger();
    QCOMPARE(column(*list, 1), (QStringList{"a", "c", "d"}));
    QCOMPARE(column(*list, 2), (QStringList{"a", "c", "d"}));
    QCOMPARE(form->DocList()->rowSwatches(), (QList<int>{0, 2, 1}));
}

void DocListTest::selectingOneRowBringsItsDocumentForward()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    TRGDoc *a = open(*form, "a");
    TRGDoc *b = open(*form, "b");
    QCOMPARE(form->GetActiveRGDoc(), b);
    selectRows(*list, {0});
    QCOMPARE(form->GetActiveRGDoc(), a);
    QCOMPARE(part<QLineEdit>(*form, "Edit3")->text(), QStringLiteral("a"));
    selectRows(*list, {1});
    QCOMPARE(form->GetActiveRGDoc(), b);
    QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem *>{list->topLevelItem(1)});
}

void DocListTest::compareEnabledByEachDocumentsUnit()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    auto *compare = part<QToolButton>(*form, "bbRFGCmp");
    open(*form, "m1", 0);
    open(*form, "m2", 0);
    open(*form, "ft1", 1);
    open(*form, "ft2", 1);
    QVERIFY(!compare->isEnabled());
    selectRows(*list, {0, 1});
    QVERIFY(compare->isEnabled());
    selectRows(*list, {1, 2});
    QVERIFY(!compare->isEnabled());
    selectRows(*list, {2, 3});
    QVERIFY(compare->isEnabled());
    // The first selected row in list order decides the unit, here the metres row.
    selectRows(*list, {2, 3, 0});
    QVERIFY(!compare->isEnabled());

    // Rows made again by a rebuild, and a comment column in front of the length, change
    // nothing: the unit is each document's own.
    part<QAction>(*form, "N24")->trigger();
    part<QAction>(*form, "NComm")->trigger();
    QCOMPARE(headerTitles(*list), (QStringList{"№", "Комментарий", "Длина"}));
    selectRows(*list, {0, 1});
    QVERIFY(compare->isEnabled());
    selectRows(*list, {0, 3});
    QVERIFY(!compare->isEnabled());
    selectRows(*list, {3});
    QVERIFY(!compare->isEnabled());
}

void DocListTest::compareCopiesAtMostTenWithTheRowsColours()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    QList<TRGDoc *> opened;
    for (int i = 0; i < 12; ++i)
        opened << open(*form, QByteArray("t") + QByteArray::number(i));
    closeDocument(opened[1]);   // row 2 goes: the rows after it move up, their colours stay
    QCOMPARE(list->topLevelItemCount(), 11);
    list->selectAll();
    QVERIFY(part<QToolButton>(*form, "bbRFGCmp")->isEnabled());
    part<QToolButton>(*form, "bbRFGCmp")->click();

    TRFGCompForm *comparison = form->GetRFGCompForm();
    QVERIFY(comparison);
    QCOMPARE(part<QMdiArea>(*form, "MDIArea")->activeSubWindow()->widget(), comparison);
    const RFGComparisonData &data = comparison->data();
    QCOMPARE(data.DocumentCount, 10);
    const QList<int> swatches = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(data.Colours[size_t(i)], std::uint32_t(form->TraceColours()[size_t(swatches[i])]));
        QCOMPARE(data.Headers[size_t(i)].name(), QStringLiteral("t%1").arg(swatches[i]));
        QCOMPARE(data.Samples[size_t(i)].size(), 1001);
    }
    // The comparison owns its copies: closing a document leaves it as it is.
    closeDocument(opened[0]);
    QCOMPARE(comparison->data().Headers[0].name(), QStringLiteral("t0"));
    QCOMPARE(comparison->data().Samples[0].size(), 1001);
}

void DocListTest::compareCopiesOnlyTheFirstRowsUnit_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("copied");
    // Rows m1, ft1, m2, ft2; the first selected row in list order decides the unit.
    QTest::newRow("metres first") << QList<int>{0, 1, 2, 3} << QStringList{"m1", "m2"};
    QTest::newRow("feet first") << QList<int>{1, 2, 3} << QStringList{"ft1", "ft2"};
}

void DocListTest::compareCopiesOnlyTheFirstRowsUnit()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, copied);
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    open(*form, "m1", 0);
    open(*form, "ft1", 1);
    open(*form, "m2", 0);
    open(*form, "ft2", 1);
    auto *compare = part<QToolButton>(*form, "bbRFGCmp");
    clickRows(*list, rows);
    QCOMPARE(list->selectedItems().size(), rows.size());
    QVERIFY(compare->isEnabled());
    QTest::mouseClick(compare, Qt::LeftButton);
    TRFGCompForm *comparison = form->GetRFGCompForm();
    QVERIFY(comparison);
    const RFGComparisonData &data = comparison->data();
    QStringList names;
    for (int i = 0; i < data.DocumentCount; ++i) {
        names << data.Headers[size_t(i)].name();
        QCOMPARE(data.Params[size_t(i)].Units, data.Params[0].Units);
    }
    QCOMPARE(names, copied);
}

void DocListTest::newComparisonFromTheFloatingPanelShowsItsMarkers()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    auto *panel = part<QDockWidget>(*form, "Panel5");
    auto *m1 = part<QLineEdit>(*form, "Edit1");
    auto *m2 = part<QLineEdit>(*form, "Edit2");
    open(*form, "plain");
    // The front document has markers of its own: stored 100 and 200 at E = 16.
    QByteArray header = tdrbytes::header("marked");
    tdrbytes::put16(header, 21, 100);
    tdrbytes::put16(header, 17, 200);
    const QString path = files_.filePath(QStringLiteral("marked.tdr"));
    testfiles::writeBytes(path, tdrbytes::file(header, 1001, tdrbytes::trace(1001)));
    form->DocumentFrame()->OpenReflectogramFile(path);
    const QString documentM1 = m1->text();
    const QString documentM2 = m2->text();
    QVERIFY(panel->isFloating());

    // The panel is its own window: it is the active one while its button is pressed.
    panel->activateWindow();
    QTRY_VERIFY(panel->isActiveWindow());
    clickRows(*list, {0, 1});
    QTest::mouseClick(part<QToolButton>(*form, "bbRFGCmp"), Qt::LeftButton);
    TRFGCompForm *comparison = form->GetRFGCompForm();
    QVERIFY(comparison);
    TRFGView *upper = comparison->upperView();
    QVERIFY(upper->Active);
    QTRY_VERIFY(form->isActiveWindow());
    QCOMPARE(m1->text(), comparisonMarkerText(upper->MarkerDist[0] - upper->Origin));
    QCOMPARE(m2->text(), comparisonMarkerText(upper->MarkerDist[1] - upper->Origin));
    QVERIFY(m1->text() != documentM1 && m2->text() != documentM2);

    // M1 + Enter acts on the comparison the fields show.
    QTest::mouseClick(m1, Qt::LeftButton);
    QTest::keyClick(m1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(m1, QStringLiteral("30"));
    QTest::keyClick(m1, Qt::Key_Return);
    QCOMPARE(upper->MarkerDist[0], 30.0 + upper->Origin);
    QCOMPARE(m1->text(), QStringLiteral("30.00"));
}

void DocListTest::liveRangeGoesIntoTheLiveDocumentsRow()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    TRGDoc *live = open(*form, "live");
    open(*form, "other");
    selectRows(*list, {1});
    auto *ranges = part<QComboBox>(*form, "ComboBox2");
    ranges->addItem(QStringLiteral("3.2 км"));
    ranges->setCurrentIndex(ranges->count() - 1);
    form->DocList()->RefreshDocList(DocListPart::LiveRangeChanged, live);
    QCOMPARE(column(*list, 2), (QStringList{"3.2 км", "  100 м"}));
    // Without a length column there is no cell to show it in.
    part<QAction>(*form, "NLen")->trigger();
    form->DocList()->RefreshDocList(DocListPart::LiveRangeChanged, live);
    QCOMPARE(column(*list, 1), (QStringList{"live", "other"}));
}

void DocListTest::panelSwitchesShowAndHideTheirPanels_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("entry");
    QTest::newRow("navigator") << "N26" << "NavigatorToolBar" << 0;
    QTest::newRow("device control") << "N27" << "ControlDeviceBar" << 1;
    QTest::newRow("list") << "N28" << "Panel5" << 2;
    QTest::newRow("cables") << "N29" << "CablePanel" << 3;
    QTest::newRow("parameters") << "N30" << "ParamPanel" << 4;
}

void DocListTest::panelSwitchesShowAndHideTheirPanels()
{
    QFETCH(QString, item);
    QFETCH(QString, panel);
    QFETCH(int, entry);
    auto form = shownForm();
    open(*form, "a");
    auto *switchItem = part<QAction>(*form, item.toLatin1().constData());
    auto *shown = part<QWidget>(*form, panel.toLatin1().constData());
    QVERIFY(shown->isVisible());
    QVERIFY(switchItem->isChecked());
    switchItem->trigger();
    QVERIFY(!shown->isVisible());
    QVERIFY(!switchItem->isChecked());
    QVERIFY(!form->panelSwitch(entry));
    // Refreshes and new documents keep the switch.
    form->refreshFromDocuments();
    open(*form, "b");
    QVERIFY(!shown->isVisible());
    QVERIFY(!switchItem->isChecked());
    switchItem->trigger();
    QVERIFY(shown->isVisible());
    QVERIFY(switchItem->isChecked());
    // The other panels were never touched.
    for (const char *other : {"NavigatorToolBar", "ControlDeviceBar", "Panel5", "CablePanel", "ParamPanel"})
        QVERIFY(part<QWidget>(*form, other)->isVisible());
}

void DocListTest::switchWithoutADocumentOnlyMarks()
{
    auto form = shownForm();
    part<QAction>(*form, "N26")->trigger();
    QVERIFY(!part<QAction>(*form, "N26")->isChecked());
    QVERIFY(part<QToolBar>(*form, "NavigatorToolBar")->isHidden());
    part<QAction>(*form, "N26")->trigger();
    QVERIFY(part<QAction>(*form, "N26")->isChecked());
    QVERIFY(part<QToolBar>(*form, "NavigatorToolBar")->isHidden());
}

void DocListTest::closedListPanelStaysClosed()
{
    auto form = shownForm();
    auto *panel = part<QDockWidget>(*form, "Panel5");
    open(*form, "a");
    QVERIFY(panel->isVisible());
    panel->close();   // its own close button
    QVERIFY(!form->panelSwitch(2));
    QVERIFY(!part<QAction>(*form, "N28")->isChecked());
    TRGDoc *b = open(*form, "b");
    form->refreshFromDocuments();
    QVERIFY(!panel->isVisible());
    // The new document takes the room the panel would have had.
    const QWidget *frame = b->parentWidget();
    QCOMPARE(frame->x() + frame->width() + 15, part<QMdiArea>(*form, "MDIArea")->viewport()->width());
    part<QAction>(*form, "N28")->trigger();
    QVERIFY(panel->isVisible());
    // Hidden by the refresh (no document left) is no closing by the user.
    for (TRGDoc *document : documentsOf(*form))
        closeDocument(document);
    form->refreshFromDocuments();
    QVERIFY(!panel->isVisible());
    QVERIFY(form->panelSwitch(2));
}

void DocListTest::listPanelFollowsTheWindowUntilMoved()
{
    auto form = shownForm();
    auto *panel = part<QDockWidget>(*form, "Panel5");
    const auto rightEdge = [&] {
        return form->mapToGlobal(QPoint(form->width(), form->centralWidget()->y())) - QPoint(panel->width(), 0);
    };
    open(*form, "a");
    QCOMPARE(panel->pos(), rightEdge());
    // The desktop maximises the window only after the panel was first placed.
    form->resize(1400, 900);
    QTRY_COMPARE(form->width(), 1400);
    QCOMPARE(panel->pos(), rightEdge());
    panel->move(panel->pos() - QPoint(100, 0));
    const QPoint moved = panel->pos();
    form->resize(1100, 800);
    QTRY_COMPARE(form->width(), 1100);
    QCOMPARE(panel->pos(), moved);
}

void DocListTest::upperDockBarRefusesTheListPanel()
{
    auto form = shownForm();
    auto *panel = part<QDockWidget>(*form, "Panel5");
    QVERIFY(!panel->isAreaAllowed(Qt::TopDockWidgetArea));
    QVERIFY(panel->isAreaAllowed(Qt::RightDockWidgetArea));
}

// Rows of device loads are named alike up to their entry number: what the narrow name column
// shows of each still differs, and the whole name is the cell's tip.
void DocListTest::namesShowWhatTellsTheRowsApart()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    for (const char *name : {"Рефлектограмма - 5.tdr", "Рефлектограмма - 6.tdr"}) {
        const QString path = files_.filePath(QString::fromUtf8(name));
        testfiles::writeBytes(path, tdrbytes::file(tdrbytes::header("device"), 1001, tdrbytes::trace(1001)));
        form->DocumentFrame()->OpenReflectogramFile(path);
    }
    const QStringList names = column(*list, 1);
    QCOMPARE(names, (QStringList{"Рефлектограмма - 5", "Рефлектограмма - 6"}));
    // The text a cell shows: its name cut to the column, less the margins the style keeps.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const int room = list->columnWidth(1) - 2 * margin;
    QVERIFY2(list->fontMetrics().horizontalAdvance(names[0]) > room, "the names must not fit, or nothing is tested");
    QStringList shown;
    for (const QString &name : names)
        shown << list->fontMetrics().elidedText(name, list->textElideMode(), room);
    QVERIFY(shown[0].endsWith(u'5'));
    QVERIFY(shown[1].endsWith(u'6'));
    QCOMPARE(list->topLevelItem(1)->toolTip(1), names[1]);
}

// A floating list panel is a window of the main window's own, kept above it by the window
// manager, also when a file named at the start asks for it during the first showing: it comes
// on screen only after the main window, so that the manager knows the window it belongs to.
void DocListTest::floatingListPanelBelongsToTheWindow()
{
    const QString path = files_.filePath(QStringLiteral("argument.tdr"));
    testfiles::writeBytes(path, tdrbytes::file(tdrbytes::header("argument"), 1001, tdrbytes::trace(1001)));
    TMainForm form(nullptr, documents_.path());
    form.SetCommandLine({QStringLiteral("halvoscope"), QStringLiteral("-a"), path});
    form.Timer1()->stop();
    form.show();
    auto *panel = part<QDockWidget>(form, "Panel5");
    QCOMPARE(documentsOf(form).size(), 1);
    QVERIFY(panel->isFloating());
    QVERIFY(!panel->isVisible() || form.windowHandle()->isExposed());
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(form.windowHandle()->isExposed());
    QVERIFY(panel->windowHandle());
    QCOMPARE(panel->windowHandle()->transientParent(), form.windowHandle());
    QVERIFY(panel->windowHandle()->flags().testFlag(Qt::Tool));
}

// Opening and closing comparisons again and again leaves nothing behind: after 300 the
// windows hold as many objects as after the first ten.
void DocListTest::comparisonsComeAndGoWithoutATrace()
{
    auto form = shownForm();
    auto *list = part<QTreeWidget>(*form, "ListView1");
    form->resize(1024, 768);
    open(*form, "a");
    open(*form, "b");
    const auto compareAndClose = [&] {
        list->selectAll();
        part<QToolButton>(*form, "bbRFGCmp")->click();
        TRFGCompForm *comparison = form->GetRFGCompForm();
        QVERIFY(comparison);
        qobject_cast<QMdiSubWindow *>(comparison->parentWidget())->close();
        QCoreApplication::processEvents();
        deleteClosedWindows();
        QVERIFY(!form->GetRFGCompForm());
    };
    const auto objects = [&] {
        qsizetype count = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            count += window->findChildren<QObject *>().size() + 1;
        return count;
    };
    for (int i = 0; i < 10; ++i)
        compareAndClose();
    const qsizetype settled = objects();
    for (int i = 10; i < 300; ++i)
        compareAndClose();
    QCOMPARE(objects(), settled);
}

QTEST_MAIN(DocListTest)
#include "tst_doc_list.moc"
