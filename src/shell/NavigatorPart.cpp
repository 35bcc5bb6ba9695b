/*
 * Wires the navigator bar's buttons and its name and marker fields to the document or comparison
 * in front of the frame. Button clicks reach zoom and selectArea through signals, and field events
 * reach the per-field handlers through eventFilter. That filter maps Edit1 and Edit2 to marker
 * index 0 and 1 and sends Edit3 to the name handlers. Leaving a marker field pushes its text into
 * the document and refreshes it. The entering_ flag stops the focus move made by Return from
 * running that exit a second time.
 */
#include "shell/NavigatorPart.h"

#include "documents/RFGComp.h"
#include "documents/RGForm.h"
#include "shell/FrameChildren.h"
#include "shell/NavigatorRules.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScopedValueRollback>

NavigatorPart::NavigatorPart(const Widgets &widgets, std::function<TRGDoc *()> activeDocument, QObject *parent)
    : QObject(parent), w_(widgets), activeDocument_(std::move(activeDocument))
{
    connect(w_.ToolButton4, &QAbstractButton::clicked, this, &NavigatorPart::zoomIn);
    connect(w_.ToolButton5, &QAbstractButton::clicked, this, &NavigatorPart::zoomOut);
    connect(w_.ToolButton6, &QAbstractButton::clicked, this, &NavigatorPart::selectArea);
    // The filter sees the focus, key and mouse events of all three fields before the fields do.
    for (QLineEdit *field : {w_.Edit1, w_.Edit2, w_.Edit3})
        field->installEventFilter(this);
    // Only the user's typing renames: a document showing its name there is no edit of it.
    connect(w_.Edit3, &QLineEdit::textEdited, this, &NavigatorPart::Edit3Change);
}

TRGDoc *NavigatorPart::documentInFront() const
{
    const QMdiSubWindow *front = w_.MDIArea->currentSubWindow();
    TRGDoc *active = activeDocument_ ? activeDocument_() : nullptr;
    // The active document counts only while its widget is the frame's current subwindow, so
    // commands never reach a document hidden behind another window.
    return front && active && front->widget() == active ? active : nullptr;
}

TRFGCompForm *NavigatorPart::comparisonInFront() const
{
    return comparisonWindow(w_.MDIArea->currentSubWindow());
}

// Any index other than 0 selects Edit2.
QLineEdit *NavigatorPart::markerField(int k) const { return k == 0 ? w_.Edit1 : w_.Edit2; }

void NavigatorPart::markModified(TRGDoc *document)
{
    document->data().Modified = true;
    // The caption's mark of a modified document.
    document->ApplyPanelValue(3);
}

void NavigatorPart::zoom(int step)
{
    if (TRGDoc *document = documentInFront())
        document->Zoom(step);
    if (TRFGCompForm *comparison = comparisonInFront())
        comparison->Zoom(step);
}

void NavigatorPart::selectArea()
{
    if (TRGDoc *document = documentInFront())
        document->BeginAreaSelect();   // which pauses the live exchange until the area is chosen
    if (TRFGCompForm *comparison = comparisonInFront())
        comparison->BeginAreaSelect();
}

void NavigatorPart::Edit1Enter() { w_.Edit1->selectAll(); }
void NavigatorPart::Edit2Enter() { w_.Edit2->selectAll(); }

void NavigatorPart::markerFieldExit(int k)
{
    QLineEdit *field = markerField(k);
    if (TRGDoc *document = documentInFront()) {
        // A text that is no distance within the trace leaves the marker where it was.
        document->ApplyPanelValue(k);
        if (k == 0)
            markModified(document);
        else
            document->ApplyPanelValue(3);
        // The picture shows the marker's new place and the fields the value it keeps.
        document->FormActivate();
    }
    if (TRFGCompForm *comparison = comparisonInFront())
        comparison->SetMarkersFromEdits(k);
    // Clearing the modified flag makes a later focus loss skip this exit, since eventFilter
    // ignores unmodified fields.
    field->setModified(false);
    releaseCapture(field);
}

void NavigatorPart::Edit3Exit()
{
    // Unlike the marker fields, the name goes to the active document even when another window is
    // in front.
    TRGDoc *document = activeDocument_ ? activeDocument_() : nullptr;
    if (!document)
        return;
    document->ApplyPanelValue(2);
    document->ApplyPanelValue(1);
    w_.Edit3->setModified(false);
    document->FormActivate();
}

void NavigatorPart::Edit3Change()
{
    // Runs on each typed character, so the document's name follows the field as the user types.
    if (TRGDoc *document = activeDocument_ ? activeDocument_() : nullptr)
        document->ApplyPanelValue(2);
}

bool NavigatorPart::markerFieldKeyDown(int k, int key)
{
    QLineEdit *field = markerField(k);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // While the flag is set, eventFilter ignores the focus loss caused by moving the focus to
        // the document, so the field's exit runs once. The rollback clears the flag on every
        // return path.
        const QScopedValueRollback guard(entering_, true);
        markerFieldExit(k);
        field->selectAll();
        if (TRGDoc *document = documentInFront()) {
            document->setFocus(Qt::OtherFocusReason);
            markModified(document);
        }
        if (TRFGCompForm *comparison = comparisonInFront())
            comparison->SetMarkersFromEdits(k);
        releaseCapture(field);
        // Returning true keeps the field from also handling the key.
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (TRFGCompForm *comparison = comparisonInFront())
            comparison->CancelSetMarker();
        // Escape is consumed even with no comparison in front, so the field never sees it.
        return true;
    }
    return false;
}

bool NavigatorPart::Edit3KeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    Edit3Exit();
    w_.Edit3->selectAll();
    if (TRGDoc *document = activeDocument_ ? activeDocument_() : nullptr)
        markModified(document);
    return true;
}

void NavigatorPart::releaseCapture(QLineEdit *field)
{
    // Only the field's own grab is released, and a grab held by another widget is left alone.
    if (QWidget::mouseGrabber() == field)
        field->releaseMouse();
}

void NavigatorPart::markerFieldMouseUp(int k, QPoint at)
{
    QLineEdit *field = markerField(k);
    // A release on the field keeps the mouse grabbed by it, so later moves reach
    // markerFieldMouseMove even outside the field.
    if (PointOnMarkerField(at, field->size()))
        field->grabMouse();
    else
        releaseCapture(field);
}

void NavigatorPart::markerFieldMouseMove(int k, QPoint at)
{
    QLineEdit *field = markerField(k);
    // Within 30 pixels of the field nothing happens, so small movements while clicking do not
    // start placing a marker.
    if (PointNearMarkerField(at, field->size()))
        return;
    // Dragged out of the field: the graph in front takes the mouse to place the marker.
    releaseCapture(field);
    if (TRGDoc *document = documentInFront())
        document->BeginSetMarker(k);
    if (TRFGCompForm *comparison = comparisonInFront())
        comparison->BeginSetMarker(k);
}

bool NavigatorPart::eventFilter(QObject *watched, QEvent *event)
{
    // k is 0 for Edit1, 1 for Edit2, and -1 for Edit3 and any other object.
    const int k = watched == w_.Edit1 ? 0 : watched == w_.Edit2 ? 1 : -1;
    if (k < 0 && watched != w_.Edit3)
        return QObject::eventFilter(watched, event);
    // A field being destroyed is a field no more (it loses the focus on the way).
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (k >= 0)
            field->selectAll();
        break;
    case QEvent::FocusOut: {
        // A menu or another program taking the focus is no leaving of the field, and a field
        // the user has not typed in has nothing to give.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (entering_ || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason
            || !field->isModified())
            break;
        if (k >= 0)
            markerFieldExit(k);
        else
            Edit3Exit();
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // A key that was used stops here; every other key and event goes on to the field.
        if (k >= 0 ? markerFieldKeyDown(k, key) : Edit3KeyDown(key))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (k >= 0)
            markerFieldMouseUp(k, static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        if (k >= 0)
            markerFieldMouseMove(k, static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
