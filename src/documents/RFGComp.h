#pragma once
// The comparison window: copies of up to ten reflectograms drawn together in the upper graph
// view, aligned at their pulse edges, with the reference in front; the lower view draws the
// reference minus the compared trace around 127. The compared trace's position and scale
// arrows shift and stretch it before the difference is taken. The window owns its copies, so
// the documents they came from may close at any time.
#include "documents/RFGCompare.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class DocumentHost;
class QAction;
class QComboBox;
class QMenu;
class QScrollBar;
class TPrintCmp;
class TRFGView;

namespace Ui {
class RFGCompForm;
}

class TRFGCompForm : public QWidget
{
    Q_OBJECT
public:
    explicit TRFGCompForm(QWidget *owner = nullptr);
    ~TRFGCompForm() override;

    // The main window as a document sees it (marker fields, status text, area-selection
    // button); none: no fields. The host outlives the window.
    void setHost(DocumentHost *host) { host_ = host; }
    // Filling, as the compare command does it: the host, then a copy of each document (header,
    // parameter block, samples and its list colour; false once ten are held), then Setup after
    // the window is shown.
    bool AddCopy(const RFGCopy &copy);
    void Setup();

    // The navigator bar's commands, for the view that has (or last had) the focus.
    void Zoom(int step);
    void BeginAreaSelect();
    void SetMarkersFromEdits(int k);
    void BeginSetMarker(int k);
    void CancelSetMarker();

    // Orders, aligns and differences the reference and the compared trace; redraws both views.
    void ComputeDifference();
    // The activation refresh: the status text shows the window's hint (empty).
    void FormActivate();
    // Fills the comparison report (values of the reference and the compared reflectogram, the
    // markers, both views in print colours) and opens its preview. The views look the same on
    // screen afterwards.
    void Print(TPrintCmp &report);

    const RFGComparisonData &data() const { return data_; }
    TRFGView *upperView() const { return upper_; }
    TRFGView *lowerView() const { return lower_; }
    // The view that the window's commands act on, or none.
    TRFGView *activeView() const;
    QMenu *popupMenu1() const { return PopupMenu1; }
    QMenu *popupMenu2() const { return PopupMenu2; }
    // Where the four arrows stand (0..20, 10 in the middle), UpDown1 to UpDown4.
    int arrowPosition(int n) const;

    // The user's choices and commands (tests and the window's own controls call them).
    void ComboBox1CloseUp(int item);
    void ComboBox2CloseUp(int item);
    // Sets arrow n (1..4) to a position as a click on it would.
    void clickArrow(int n, int position);
    void Button1Click();
    void Button2Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N11Click();
    void N21Click();
    void N6Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void buildMenus();
    void FormResize();
    void Splitter1Moved();
    void UpDownClick(int n);
    void fillChoiceBox(QComboBox *box, int omitted, int selected);
    void resetSlotsToCopyOrder();
    int comparedSlot() const;
    void redrawViews();
    void restoreFocus(TRFGView *view);
    // "Сбр": the compared trace's position (or scale) and its two arrows back to the middle.
    void resetCompared(bool position);
    QScrollBar *arrow(int n) const;

    std::unique_ptr<Ui::RFGCompForm> ui;
    RFGComparisonData data_;
    DocumentHost *host_ = nullptr;
    // Owned by the window (through the splitter); destroyed before the copies they read.
    TRFGView *upper_ = nullptr;
    TRFGView *lower_ = nullptr;
    // The views' share of the graph area taken by the upper one, kept when the window resizes.
    double upperShare_ = 0.5;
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
};
