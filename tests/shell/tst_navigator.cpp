// The navigator bar used as a user uses it, with real widgets and synthesised input: the zoom
// buttons and the area selection on the window in front, the marker fields "M1:" and "M2:"
// (typed distances, Enter, leaving, Esc, dragging out of a field) and the name field.
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "documents/RFGComp.h"
#include "documents/RFGView.h"
#include "documents/RGForm.h"
#include "documents/RGView.h"
#include "shell/DocumentFramePart.h"
#include "shell/MainWindow.h"
#include "shell/NavigatorPart.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

namespace {
// Reads both marker positions from the document's params, picks Marker1Dist when k is 0 and
// Marker2Dist for any other k, then subtracts PrePulse. The result matches the number typed into
// the field: typing 40 into M1 is expected to give about 40 here.
double markerDistance(TRGDoc &document, int k)
{
    TRGParams params;
    document.GetParams(params);
    return (k == 0 ? params.Marker1Dist : params.Marker2Dist) - document.data().PrePulse;
}

// The shown range as its first and last sample; the zoom tests compare these before and after a
// click.
ViewWindow viewOf(const TRGDoc &document) { return {document.data().ViewFirst, document.data().ViewLast}; }

void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Replaces a field's text as a user does: click into it, select all, type, and press a key.
void typeInto(QLineEdit *field, const QString &text, Qt::Key finish)
{
    click(field);
    // Ctrl+A selects the shown value first, so the typed text replaces it instead of being
    // appended to, for example, "40.00".
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    // Return applies the value while staying in the field; Tab applies it by leaving. The tests
    // use both.
    QTest::keyClick(field, finish);
}
} // namespace

class NavigatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoomButtonsHalveAndDoubleTheDocumentInFront();
    void zoomActsOnTheComparisonInFrontOnly();
    void areaSelectionZoomsIntoTheDraggedRange();
    void distanceTypedIntoM1MovesTheMarkerOnEnter();
    void markerFieldAppliesWhenLeft();
    void nonNumberLeavesTheMarkerWhereItWas();
    void leavingAnUntouchedFieldChangesNothing();
    void escCancelsPlacingOnlyInAComparison();
    void draggingOutOfAMarkerFieldStartsPlacingIt();
    void clickEndingOutsideTheFieldStartsNothing();
    void nameFieldRenamesOnlyTheDocumentItShows();
    void tileAndCascadeRenameNothing();

private:
    // QTest runs every slot on one test object, so both folders last for the whole run. Each test
    // opens files under its own titles, so names never clash. documents_ is the main window's
    // document folder; files_ holds the written tdr files.
    QTemporaryDir documents_;
    QTemporaryDir files_;

    std::unique_ptr<TMainForm> shownForm()
    {
        auto form = shownMainForm(documents_.path());
        form->activateWindow();
        // The wait's result is ignored. Key clicks and focus checks need the window active, but a
        // test goes on even if the wait times out.
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(form.get());
        return form;
    }
    TRGDoc *open(TMainForm &form, const QByteArray &title)
    {
        // Writes a tdr file named after the title, passing the title as well, and opens it through
        // the document frame. The last entry of documentsOf is taken as the newly opened document.
        form.DocumentFrame()->OpenReflectogramFile(writeTdrFile(files_, QString::fromLatin1(title) + QStringLiteral(".tdr"), title));
        return documentsOf(form).last();
    }
    // Selects every row of the list with the mouse and presses the compare button.
    static TRFGCompForm *compareAll(TMainForm &form)
    {
        auto *list = part<QTreeWidget>(form, "ListView1");
        // A plain click on the first row replaces any earlier selection; the remaining rows are
        // added with Ctrl-clicks.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        for (int r = 1; r < list->topLevelItemCount(); ++r)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->topLevelItem(r)).center());
        click(part<QToolButton>(form, "bbRFGCmp"));
        // May be null if no comparison opened; callers check it with QVERIFY.
        return form.GetRFGCompForm();
    }
};

// ToolButton4 halves the front document's span and ToolButton5 doubles it. For a whole span of
// 1000 samples the sequence is 500, 250, 500, then the full window again. The back document must
// keep the window both documents had when opened.
void NavigatorTest::zoomButtonsHalveAndDoubleTheDocumentInFront()
{
    auto form = shownForm();
    TRGDoc *back = open(*form, "back");
    TRGDoc *front = open(*form, "front");
    const ViewWindow whole = viewOf(*front);
    QCOMPARE(viewOf(*back), whole);
    click(part<QToolButton>(*form, "ToolButton4"));
    QCOMPARE(viewOf(*front).span(), whole.span() / 2);
    QCOMPARE(viewOf(*back), whole);
    click(part<QToolButton>(*form, "ToolButton4"));
    QCOMPARE(viewOf(*front).span(), whole.span() / 4);
    click(part<QToolButton>(*form, "ToolButton5"));
    QCOMPARE(viewOf(*front).span(), whole.span() / 2);
    click(part<QToolButton>(*form, "ToolButton5"));
    // After two zoom-ins and two zoom-outs the exact first and last sample come back, not just the
    // span.
    QCOMPARE(viewOf(*front), whole);
    QCOMPARE(viewOf(*back), whole);
}

void NavigatorTest::zoomActsOnTheComparisonInFrontOnly()
{
    auto form = shownForm();
    TRGDoc *a = open(*form, "a");
    TRGDoc *b = open(*form, "b");
    TRFGCompForm *comparison = compareAll(*form);
    QVERIFY(comparison);
    QCOMPARE(comparison->data().DocumentCount, 2);
    // With the comparison active, the navigator reports it as the one in front and reports no
    // single document.
    QCOMPARE(form->findChild<NavigatorPart *>()->comparisonInFront(), comparison);
    QVERIFY(!form->findChild<NavigatorPart *>()->documentInFront());
    // The comparison's source documents start with this window; zooming the comparison must leave
    // both unchanged.
    const ViewWindow whole = viewOf(*a);
    const RFGWindow before = comparison->upperView()->Window;
    click(part<QToolButton>(*form, "ToolButton4"));
    QVERIFY(comparison->upperView()->Window != before);
    QVERIFY(comparison->upperView()->Window.zoomed());
    QCOMPARE(viewOf(*a), whole);
    QCOMPARE(viewOf(*b), whole);
    // For people to look at: the list, the comparison beside it, zoomed once.
    QVERIFY(form->grab().toImage().save(testfiles::artifactsFolder() + QStringLiteral("/navigator_comparison.png")));
}

void NavigatorTest::areaSelectionZoomsIntoTheDraggedRange()
{
    auto form = shownForm();
    TRGDoc *document = open(*form, "area");
    auto *area = part<QToolButton>(*form, "ToolButton6");
    // ToolButton6 starts area selection and stays pressed until a drag ends it.
    click(area);
    QVERIFY(document->areaSelecting());
    QVERIFY(area->isDown());
    QWidget *image = document->findChild<QWidget *>(QStringLiteral("DocImage"));
    const ViewWindow whole = viewOf(*document);
    // The drag runs from a fifth to three fifths of the picture's width: at 500 pixels, from 100
    // to 300, passing 200.
    const int from = image->width() / 5;
    const int to = image->width() * 3 / 5;
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(from, 100));
    // The move in between makes the drag a path rather than a jump from press to release.
    QTest::mouseMove(image, QPoint((from + to) / 2, 100));
    QTest::mouseMove(image, QPoint(to, 100));
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(to, 100));
    QVERIFY(!document->areaSelecting());
    QVERIFY(!area->isDown());
    // The picture's pixels map onto the whole trace as it was shown.
    const SampleMapping mapping(whole, document->lastPaint().width);
    QVERIFY(mapping.sampleAt(from) > whole.first);
    QVERIFY(mapping.sampleAt(to) < whole.last);
    QCOMPARE(document->data().ViewFirst, mapping.sampleAt(from));
    QCOMPARE(document->data().ViewLast, mapping.sampleAt(to));
}

void NavigatorTest::distanceTypedIntoM1MovesTheMarkerOnEnter()
{
    auto form = shownForm();
    // The other document is opened first, so the marked one is in front and M1 edits it. The first
    // one must stay unmodified.
    open(*form, "other");
    TRGDoc *document = open(*form, "marked");
    QVERIFY(!document->data().Modified);
    auto *m1 = part<QLineEdit>(*form, "Edit1");
    typeInto(m1, QStringLiteral("40"), Qt::Key_Return);
    QVERIFY(std::abs(markerDistance(*document, 0) - 40.0) < 0.1);
    QVERIFY(document->data().Modified);
    // A modified document gets " *" at the end of its title.
    QVERIFY(document->windowTitle().endsWith(QStringLiteral(" *")));
    // The field shows the applied value with two decimals.
    QCOMPARE(m1->text().trimmed(), QStringLiteral("40.00"));
    // The document has the keyboard, and the field no longer holds the mouse.
    QVERIFY(document->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == document);
    QVERIFY(!QWidget::mouseGrabber());
    QVERIFY(!documentsOf(*form).first()->data().Modified);
}

void NavigatorTest::markerFieldAppliesWhenLeft()
{
    auto form = shownForm();
    TRGDoc *document = open(*form, "left");
    auto *m2 = part<QLineEdit>(*form, "Edit2");
    // Tab moves the focus away, and leaving the field applies 25.5, shown back as "25.50".
    typeInto(m2, QStringLiteral("25.5"), Qt::Key_Tab);
    QVERIFY(m2 != QApplication::focusWidget());
    QVERIFY(std::abs(markerDistance(*document, 1) - 25.5) < 0.1);
    QVERIFY(document->data().Modified);
    QCOMPARE(m2->text().trimmed(), QStringLiteral("25.50"));
}

void NavigatorTest::nonNumberLeavesTheMarkerWhereItWas()
{
    auto form = shownForm();
    TRGDoc *document = open(*form, "kept");
    auto *m1 = part<QLineEdit>(*form, "Edit1");
    // A valid value is set first, so each rejected input below can be compared against a known
    // marker and text.
    typeInto(m1, QStringLiteral("30"), Qt::Key_Return);
    const double before = markerDistance(*document, 0);
    QVERIFY(std::abs(before - 30.0) < 0.1);
    const QString shown = m1->text();
    // Text, a negative value and a large one are each rejected. The marker stays put, and the
    // field's exact text, untrimmed, is restored.
    for (const QString &text : {QStringLiteral("abc"), QStringLiteral("-5"), QStringLiteral("99999")}) {
        typeInto(m1, text, Qt::Key_Return);
        QCOMPARE(markerDistance(*document, 0), before);
        QCOMPARE(m1->text(), shown);
    }
}

void NavigatorTest::leavingAnUntouchedFieldChangesNothing()
{
    auto form = shownForm();
    TRGDoc *document = open(*form, "untouched");
    const std::uint16_t marker1 = document->data().Header.Marker1;
    // Each field is entered and left without typing. Leaving an unedited field must neither modify
    // the document nor rewrite the stored raw marker.
    click(part<QLineEdit>(*form, "Edit1"));
    click(part<QLineEdit>(*form, "Edit2"));
    click(part<QLineEdit>(*form, "Edit3"));
    QTest::keyClick(part<QLineEdit>(*form, "Edit3"), Qt::Key_Tab);
    QVERIFY(!document->data().Modified);
    QCOMPARE(document->data().Header.Marker1, marker1);
}

void NavigatorTest::escCancelsPlacingOnlyInAComparison()
{
    auto form = shownForm();
    TRGDoc *document = open(*form, "esc");
    auto *m1 = part<QLineEdit>(*form, "Edit1");
    // BeginSetMarker(1) arms the second marker; armedMarker reports -1 when none is armed.
    document->BeginSetMarker(1);
    m1->setFocus();
    // In a single document, Esc in M1 leaves the armed marker armed. CancelSetMarker disarms it
    // before the comparison part.
    QTest::keyClick(m1, Qt::Key_Escape);
    QCOMPARE(document->armedMarker(), 1);
    document->CancelSetMarker();

    open(*form, "esc2");
    TRFGCompForm *comparison = compareAll(*form);
    QVERIFY(comparison);
    comparison->BeginSetMarker(0);
    QCOMPARE(comparison->activeView()->DragMarker, 0);
    m1->setFocus();
    QTest::keyClick(m1, Qt::Key_Escape);
    // In the comparison, the same Esc ends placing: DragMarker returns to -1.
    QCOMPARE(comparison->activeView()->DragMarker, -1);
}

void NavigatorTest::draggingOutOfAMarkerFieldStartsPlacingIt()
{
    auto form = shownForm();
    TRGDoc *document = open(*form, "drag");
    auto *m1 = part<QLineEdit>(*form, "Edit1");
    // The moves reach the field through the window system: each check waits for the state it
    // checks, not for the time a loaded machine takes to deliver them.
    click(m1);
    // The click leaves the field holding the mouse, which is what lets later moves outside it be
    // seen.
    QTRY_COMPARE(QWidget::mouseGrabber(), m1);
    QTest::mouseMove(m1, QPoint(m1->width() + 20, m1->height() / 2));   // still near: nothing
    // An absence cannot be waited for with QTRY, so pending events are handled once and the state
    // is checked plainly.
    QCoreApplication::processEvents();
    QCOMPARE(document->armedMarker(), -1);
    QTest::mouseMove(m1, QPoint(m1->width() / 2, m1->height() + 200));   // off towards the graph
    // Dragging well below M1 arms marker 0 and releases the grab; M2 arms marker 1 below.
    QTRY_COMPARE(document->armedMarker(), 0);
    QTRY_VERIFY(QWidget::mouseGrabber() != m1);
    document->CancelSetMarker();

    auto *m2 = part<QLineEdit>(*form, "Edit2");
    click(m2);
    QTRY_COMPARE(QWidget::mouseGrabber(), m2);
    QTest::mouseMove(m2, QPoint(m2->width() / 2, m2->height() + 200));
    QTRY_COMPARE(document->armedMarker(), 1);
    document->CancelSetMarker();
}

void NavigatorTest::clickEndingOutsideTheFieldStartsNothing()
{
    auto form = shownForm();
    TRGDoc *document = open(*form, "outside");
    auto *m1 = part<QLineEdit>(*form, "Edit1");
    QTest::mousePress(m1, Qt::LeftButton, {}, m1->rect().center());
    QTest::mouseRelease(m1, Qt::LeftButton, {}, QPoint(m1->width() + 60, m1->height() / 2));
    // A release outside the field still ends the grab, so a later move cannot arm a marker.
    QVERIFY(QWidget::mouseGrabber() != m1);
    QTest::mouseMove(m1, QPoint(m1->width() / 2, m1->height() + 200));
    QCOMPARE(document->armedMarker(), -1);
}

void NavigatorTest::nameFieldRenamesOnlyTheDocumentItShows()
{
    auto form = shownForm();
    TRGDoc *a = open(*form, "alpha");
    TRGDoc *b = open(*form, "beta");
    auto *name = part<QLineEdit>(*form, "Edit3");
    // The name field shows the document in front, the last one opened.
    QCOMPARE(name->text(), QStringLiteral("beta"));
    click(name);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QStringLiteral("renamed"));
    // The name follows every keystroke.
    QCOMPARE(b->data().Header.name(), QStringLiteral("renamed"));
    QVERIFY(b->windowTitle().contains(QStringLiteral("renamed")));
    QCOMPARE(a->data().Header.name(), QStringLiteral("alpha"));

    // A document's parent widget is its MDI subwindow. Activating it switches the name field to
    // "alpha" without changing or modifying that document.
    part<QMdiArea>(*form, "MDIArea")->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    QCOMPARE(name->text(), QStringLiteral("alpha"));
    QCOMPARE(a->data().Header.name(), QStringLiteral("alpha"));
    QVERIFY(!a->data().Modified);
    QCOMPARE(b->data().Header.name(), QStringLiteral("renamed"));

    // Enter marks the document it shows modified, and only that one.
    typeInto(name, QStringLiteral("alpha"), Qt::Key_Return);
    QVERIFY(a->data().Modified);
    QCOMPARE(a->data().Header.name(), QStringLiteral("alpha"));
}

void NavigatorTest::tileAndCascadeRenameNothing()
{
    auto form = shownForm();
    TRGDoc *a = open(*form, "first");
    TRGDoc *b = open(*form, "second");
    auto *name = part<QLineEdit>(*form, "Edit3");
    // Renames the document in front, "second", before the window arrangement commands run.
    typeInto(name, QStringLiteral("typed"), Qt::Key_Return);
    const std::uint16_t markers[2] = {a->data().Header.Marker1, a->data().Header.Marker2};
    // Tile and Cascade change which windows are shown and where. The fields' refresh must not
    // write the typed name or markers into the other document, or mark it modified.
    part<QAction>(*form, "Tile1")->trigger();
    part<QAction>(*form, "Cascade1")->trigger();
    QCOMPARE(a->data().Header.name(), QStringLiteral("first"));
    QCOMPARE(b->data().Header.name(), QStringLiteral("typed"));
    QVERIFY(!a->data().Modified);
    QCOMPARE(a->data().Header.Marker1, markers[0]);
    QCOMPARE(a->data().Header.Marker2, markers[1]);
}

QTEST_MAIN(NavigatorTest)
#include "tst_navigator.moc"
