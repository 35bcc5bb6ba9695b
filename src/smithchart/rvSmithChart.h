#pragma once
// A Smith or polar chart of a reflection-coefficient trace, with markers placed by frequency:
// pins on the chart, sliders on a frequency bar under it and one text line per marker at the
// top left. The chart is drawn into a 24-bit off-screen picture (grids pixel by pixel through
// the rasteriser) and copied to the screen in one block.
#include "smithchart/SmithGeometry.h"
#include "smithchart/SmithText.h"
#include "smithchart/scMarker.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class TscFreqEdit;
class TrvClircledCircle;

class TrvSmithChart final : public QWidget {
    Q_OBJECT
public:
    static constexpr int MARKER_TEXT_LEFT = 20;
    // The marker font's height in pixels; the chart rectangle's top margin follows from it.
    static constexpr int MarkerFontHeight = 10;

    explicit TrvSmithChart(QWidget *parent = nullptr);
    ~TrvSmithChart() override;

    std::uint32_t BackColor() const { return backColor_; }
    std::uint32_t GridCommonColor() const { return gridCommonColor_; }
    std::uint32_t GridImportantColor() const { return gridImportantColor_; }
    std::uint32_t GraphColor() const { return graphColor_; }
    void SetBackColor(std::uint32_t colour);
    void SetGridCommonColor(std::uint32_t colour);
    void SetGridImportantColor(std::uint32_t colour);
    void SetGraphColor(std::uint32_t colour);

    double X0() const { return geometry_.X0; }
    double Y0() const { return geometry_.Y0; }
    double PixelsPerUnit() const { return geometry_.PixelsPerUnit; }
    double Scale() const { return geometry_.Scale; }
    void SetX0(double x0);
    void SetY0(double y0);
    void SetUScale(double scale);
    void ScaleBy(double k);

    TscType Type() const { return type_; }
    void SetType(TscType type);
    TscMode Mode() const { return mode_; }
    void SetMode(TscMode mode);
    TscLocale Locale() const { return locale_; }
    void SetLocale(TscLocale locale);

    const SmithGeometry &Geometry() const { return geometry_; }
    const QImage &OffScreen() const { return offScreen_; }
    void RecalcOffScrRect();
    void RecalcSmithChartRect();
    void ProcessResize();
    void DrawOffScr();

    // Number texts in the chart's language.
    void ParamToString(QString &s, double v, int digits, bool showPoint,
                       const QString &unit) const;
    QString ParamReduce(QString &s, double v, int digits, double &mult) const;
    std::optional<SubMultiple> KeyToSubMultiple(QChar key) const;

    // Data source and markers.
    void LinkSmithChartData(I_SmithChartData *data);
    void UnlinkSmithChartData();
    void UpdateChart();
    TscMarker *AddMarker();
    TscMarker *AddRefMarker();
    bool DeleteMarker(I_scMarker *marker);
    void DeleteAllMarkers();
    int GetMarkerCount() const;
    TscMarker *GetMarkers(int i) const;
    void SetActiveMarker(I_scMarker *marker);
    TscMarker *ActiveMarker() const { return activeMarker_; }
    double MrkFreqToDeltaFreq(const TscMarker *marker) const;
    void DeltaFreqToFreq(double &f, const TscMarker *marker) const;
    double StartFreq() const { return startFreq_; }
    double StopFreq() const { return stopFreq_; }
    TscParamAttrsStore &ParamAttrs() { return paramAttrs_; }
    // The text line of list slot `slot` as drawn (without the active marker's ">").
    QString MarkerTextLine(int slot) const;
    int SliderLeft() const { return sliderLeft_; }
    int SliderRight() const { return sliderRight_; }
    int SliderY() const { return sliderY_; }
    QPoint SliderPosition(const TscMarker *marker) const;

    // Hit tests in client coordinates.
    TscMarker *GetSliderFromCursorPos(int x, int y) const;
    TscMarker *GetMarkerTextFromCursorPos(int x, int y, QPoint *numberPos) const;

    // Optional attachments: a menu whose items carry a caption number in their data (16 is
    // "Add marker") and a frequency field above the chart showing the active marker.
    void AttachPopupMenu(QMenu *menu);
    void AttachTopFreqField(TscFreqEdit *field);
    TscFreqEdit *InplaceEditor() const { return inplaceEditor_; }

public Q_SLOTS:
    void AddMarkerClick();
    void OnFreqEditConfirm(TscFreqEdit *sender);
    void OnFreqEditEscape();
    void OnInplaceFreqEditEscape();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct MarkerText {
        QString label;
        QString line;
        QString frequencyPart;
    };
    MarkerText markerText(int slot) const;
    void redraw();
    void drawTrace(TrvClircledCircle &raster) const;
    void drawMarkers(TrvClircledCircle &raster, QPainter &painter) const;
    void drawFrameAndBand(QPainter &painter, int bandHeight, const QString &startText,
                          const QString &stopText) const;
    void doSetActiveMarker(TscMarker *marker);
    TscMarker *newMarker();
    int slotOf(const I_scMarker *marker) const;
    std::optional<int> addMarkerItemIndex() const;
    void setAddMarkerEnabled(bool enabled);
    void showInTopField(double f);
    int topFieldHeight() const;

    SmithGeometry geometry_;
    QImage offScreen_;
    QFont textFont_;
    QFont markerFont_;
    std::uint32_t backColor_ = 0xF0FBFF;
    std::uint32_t gridCommonColor_ = 0xFFB050;
    std::uint32_t gridImportantColor_ = 0x00C00F;
    std::uint32_t graphColor_ = 0x009FFF;
    I_SmithChartData *data_ = nullptr;
    TscLocale locale_ = TscLocale::English;
    double startFreq_ = 0.0;
    double stopFreq_ = 0.0;
    // Slot 0 is the reference marker's; other slots may be empty after deletions.
    std::vector<std::unique_ptr<TscMarker>> markers_;
    TscMarker *activeMarker_ = nullptr;
    TscMode mode_ = 0;
    TscType type_ = TscType::sctSmith;
    TscParamAttrsStore paramAttrs_{&mode_};
    int sliderLeft_ = 0;
    int sliderRight_ = 0;
    int sliderY_ = 0;
    int markerTextTop_ = 0;
    bool dragging_ = false;
    int lastDragX_ = 0;
    bool editorJustOpened_ = false;
    QPointer<QMenu> popupMenu_;
    QPointer<TscFreqEdit> topField_;
    TscFreqEdit *inplaceEditor_ = nullptr;
};

namespace Rvsmithchart {
// Announces the chart under the component palette page "Samples".
void Register();
} // namespace Rvsmithchart
