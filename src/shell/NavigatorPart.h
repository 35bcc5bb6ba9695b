#pragma once
// The navigator bar of the main window: zoom in and out, area selection, the marker fields
// "M1:" and "M2:" and the reflectogram name field. Its commands act on the window in front: a
// reflectogram document, or else a comparison. The main window owns it; the field handlers run
// from the fields' own events.
#include <QObject>
#include <QPoint>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QMdiArea;
class TRFGCompForm;
class TRGDoc;

class NavigatorPart : public QObject
{
    Q_OBJECT
public:
    struct Widgets {
        QAbstractButton *ToolButton4 = nullptr;   // zoom in
        QAbstractButton *ToolButton5 = nullptr;   // zoom out
        QAbstractButton *ToolButton6 = nullptr;   // area selection
        QLineEdit *Edit1 = nullptr;               // marker 1 distance
        QLineEdit *Edit2 = nullptr;               // marker 2 distance
        QLineEdit *Edit3 = nullptr;               // reflectogram name
        QMdiArea *MDIArea = nullptr;
    };
    // `activeDocument` is the main window's active document (the first child holding samples).
    NavigatorPart(const Widgets &widgets, std::function<TRGDoc *()> activeDocument, QObject *parent);

    // The active document when it is the frame's active child; none otherwise.
    TRGDoc *documentInFront() const;
    // The comparison when it is the frame's active child; none otherwise.
    TRFGCompForm *comparisonInFront() const;

    void zoomIn() { zoom(1); }
    void zoomOut() { zoom(-1); }
    // Starts choosing an area of the document in front with the mouse.
    void selectArea();
    void Edit1Enter();
    void Edit2Enter();
    void Edit1Exit() { markerFieldExit(0); }
    void Edit2Exit() { markerFieldExit(1); }
    void Edit3Exit();
    void Edit3Change();
    // A key pressed in a field (Qt key code); true when the field's handler used it.
    bool Edit1KeyDown(int key) { return markerFieldKeyDown(0, key); }
    bool Edit2KeyDown(int key) { return markerFieldKeyDown(1, key); }
    bool Edit3KeyDown(int key);
    // Mouse released and moved over a marker field, in field coordinates.
    void Edit1MouseUp(QPoint at) { markerFieldMouseUp(0, at); }
    void Edit2MouseUp(QPoint at) { markerFieldMouseUp(1, at); }
    void Edit1MouseMove(QPoint at) { markerFieldMouseMove(0, at); }
    void Edit2MouseMove(QPoint at) { markerFieldMouseMove(1, at); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *markerField(int k) const;
    void zoom(int step);
    void markerFieldExit(int k);
    bool markerFieldKeyDown(int k, int key);
    void markerFieldMouseUp(int k, QPoint at);
    void markerFieldMouseMove(int k, QPoint at);
    // Ends a field's hold on the mouse (taken after a click into it).
    void releaseCapture(QLineEdit *field);
    // The document takes what the fields say and shows it again: its picture, and the fields
    // the exact values it keeps.
    static void markModified(TRGDoc *document);

    Widgets w_;
    std::function<TRGDoc *()> activeDocument_;
    // While a field's Enter moves the focus to the document, leaving the field is that Enter.
    bool entering_ = false;
};
