#pragma once
// The reflectogram document window: one reflectogram shown as a graph with a distance grid,
// two markers and their read-outs, zoom and scroll. It lives as an MDI child of the main
// window; it tells the main window about itself through signals and writes the main window's
// marker fields, name field and status text, through its host, while those fields show it.
#include "device/ExchangeGate.h"
#include "documents/DocumentHost.h"
#include "documents/FirFilter.h"
#include "documents/RGPainter.h"
#include "documents/RGParams.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QMenu;
class QTimer;
class TRGDoc;

namespace Ui {
class RGDoc;
}

// What becomes of a window that is asked to close (the close handler may change it).
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TRGDoc : public QWidget
{
    Q_OBJECT
public:
    explicit TRGDoc(QWidget *owner = nullptr);
    ~TRGDoc() override;

    // The main window as the document sees it; none: no fields to write, no gate to close.
    // The host outlives the document.
    void setHost(DocumentHost *host) { host_ = host; }
    DocumentHost *host() const { return host_; }
    // Whether the host's fields show this document now.
    bool fieldsShowThis() const;

    // The document's data: header, samples, visible window, markers and flags.
    RGDocData &data() { return data_; }
    const RGDocData &data() const { return data_; }
    // Where the live document's unit and port name come from; the live document sets it.
    void setLinkFacts(std::function<LinkFacts()> facts) { linkFacts_ = std::move(facts); }

    // Reads a "*.tdr" file into the empty document. On false the document stays empty and
    // OpenFailureReason() says why ("Причина: ..."); the caller shows it and destroys the
    // document.
    bool Open(const QString &fileName);
    QString OpenFailureReason() const { return openFailureReason_; }
    // Writes the document to FileName in one step; on failure message 34 and false, and the
    // document stays modified.
    bool SaveToFile();
    // The Save As command: the file dialog (the "*.tdr" type or the CSV export), then the
    // write. True when a file was written; false when the dialog was cancelled or the write
    // failed (the user has seen why).
    bool SaveAs();
    // Writes the raw samples as the CSV export; true on success, else a message was shown.
    bool ExportCsv(const QString &FileName);
    void GetParams(TRGParams &params);

    // The filter the main window's filter set copied in, and its index in that set; -1: none.
    int FilterIndex = -1;
    TFirFilter Filter;
    // Recomputes ViewSamples from Samples with the filter; with index -1 nothing is done.
    // Samples never change.
    void ApplyFilter();
    // The filter commands of the main window: a filter of its set copied in (not yet applied),
    // or no filter, which shows the raw samples again.
    void SetFilter(int index, const TFirFilter &filter);
    void ClearFilter();

    // The close handler: the save question, then whether the window goes. Action comes in as
    // caFree; caNone keeps the window.
    void FormClose(TCloseAction &Action);
    // Set when the document agreed to close, cleared when the user kept it; the main window's
    // own closing reads it.
    bool closingAccepted() const { return closingAccepted_; }

    // Paints the whole graph into the picture, sized from the window.
    void PaintGraph(QImage *picture);
    // Paints the graph again and shows it.
    void repaintPicture();
    QSize graphSize() const;
    // Paints the graph for a report: at the picture's own size, with the given scheme. The
    // window's picture, scheme and mouse geometry stay as they are.
    void PaintGraphFor(QImage &picture, QSize size, const RGScheme &scheme);
    // The activation refresh: decode, write the main window's fields, paint.
    void FormActivate();
    void Zoom(int step);
    void ShowAndActivate();
    // The main window calls this when the frame makes this document its active child.
    void MdiActivated();

    void BeginSetMarker(int marker);
    void CancelSetMarker();
    void BeginAreaSelect();
    // Takes one main-window field into the document: 0 marker 1, 1 marker 2, 2 name, 3 caption,
    // 4 range.
    void ApplyPanelValue(int mode);
    // The caption made again from the document's name and state (and for the live document
    // from the port it runs on).
    void RefreshCaption();
    double SampleDistance(double position);

    // The main window's exchange gate: the document's own menus, marker work and area selection
    // pause the live exchange through it. Without one (a document on its own) nothing pauses.
    // The gate outlives the document.
    void setExchangeGate(ExchangeGate &gate) { gate_ = &gate; }
    ExchangeGate *exchangeGate() const { return gate_; }

    // The drawing scheme (the printing command swaps it for one paint).
    RGScheme Scheme;
    const RGPaintGeometry &lastPaint() const { return geometry_; }
    const QImage &picture() const;
    QMenu *popupMenu1() const { return PopupMenu1; }
    QMenu *popupMenu2() const { return PopupMenu2; }
    int armedMarker() const { return armedMarker_; }
    bool areaSelecting() const { return areaSelecting_; }

Q_SIGNALS:
    // This document became the active child, or was shown by ShowAndActivate.
    void activated(TRGDoc *document);
    // The document is being destroyed.
    void documentDestroyed(TRGDoc *document);
    // The document agreed to close: its data is about to go.
    void closing();
    // The main window should bring its menus and panels into line (its refresh from the documents).
    void ownerRefreshRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void buildMenus();
    bool writeTdr(const QByteArray &samples);
    bool exportCsv(const QString &fileName, const QByteArray &samples);
    bool confirmReplace(const QString &fileName);
    QString closeQuestion() const;
    void N11Click();
    void N21Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void DocScrollChange(int position);
    void DocImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void DocImageMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void DocImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void DocImageContextMenu(const QPoint &pos);
    void FormResize();

    QString nameFieldText(const TRGParams &params) const;
    void refreshCaption(const QString &name);
    void setScrollRange(int maximum);
    void placeMovingMarker(int x);
    void endAreaSelect();
    void pauseInto(std::optional<ExchangePause> &pause);
    void showHint(const QString &text, const QPoint &picturePoint, bool atOnce);
    bool insideImage(int x, int y) const;
    int nearMarker(int x) const;

    std::unique_ptr<Ui::RGDoc> ui;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QMenu *N1 = nullptr;
    QAction *N11 = nullptr;
    QAction *N21 = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;
    QAction *N4 = nullptr;
    QAction *N5 = nullptr;
    QAction *N6 = nullptr;
    QTimer *resizeRefresh_ = nullptr;   // coalesces the repaint after resizing
    QMenu *currentPopup_ = nullptr;
    ExchangeGate *gate_ = nullptr;
    std::optional<ExchangePause> markerPause_;   // a marker being placed or dragged
    std::optional<ExchangePause> areaPause_;     // an area being selected

    DocumentHost *host_ = nullptr;
    std::function<LinkFacts()> linkFacts_;
    RGDocData data_;
    QString openFailureReason_;
    bool closingAccepted_ = false;
    RGPaintGeometry geometry_;
    bool resized_ = true;

    int armedMarker_ = -1;
    int movingMarker_ = -1;
    int lastLineX_ = -1;
    bool areaSelecting_ = false;
    bool areaStarted_ = false;
    int areaStartX_ = 0;
    int areaLastX_ = 0;
};
