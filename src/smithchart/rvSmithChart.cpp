/*
 * A Qt widget that draws a Smith or polar chart into an off-screen image, with a linked data
 * source's trace and markers, and paintEvent copies that image to the screen. Every setter that
 * changes what is shown ends in redraw. DrawOffScr both draws and records the slider band's
 * position, which SliderPosition and the mouse hit tests read later. Markers live in owned slots,
 * slot 0 holding the reference marker that the others are shown relative to. Sliders are dragged
 * with the mouse, marker lines are edited in place on double click, and an attached top field
 * shows and edits the active marker's frequency.
 */
#include "smithchart/rvSmithChart.h"

#include "platform/Colors.h"
#include "platform/ComponentPalette.h"
#include "smithchart/ClircledCircle.h"
#include "smithchart/scFreqEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Marker glyphs: 'X' sets a pixel in the drawing colour, '.' leaves it.
constexpr std::array<const char *, 11> activePin{
    "XXXXXXX", "XX...XX", ".X...X.", ".X...X.", ".XX.XX.", "..X.X..",
    "..X.X..", "..X.X..", "..XXX..", "...X...", "...X..."};
// The same glyph upside down; drawMarkers puts its tip row on the marker, so the active pin points
// down from above and the inactive one up from below.
constexpr std::array<const char *, 11> inactivePin{
    "...X...", "...X...", "..XXX..", "..X.X..", "..X.X..", "..X.X..",
    ".XX.XX.", ".X...X.", ".X...X.", "XX...XX", "XXXXXXX"};

template <std::size_t N>
void blit(TrvClircledCircle &raster, const std::array<const char *, N> &rows, int left, int top)
{
    // Each row is read up to its terminator, so rows may differ in length.
    for (std::size_t r = 0; r < N; ++r)
        for (int c = 0; rows[r][c] != '\0'; ++c)
            if (rows[r][c] == 'X')
                raster.PutPixel(left + c, top + static_cast<int>(r));
}

// Sliders are 7 rows by 13 columns: a filled triangle when active, its outline otherwise.
void blitSlider(TrvClircledCircle &raster, bool active, int left, int top)
{
    // Row k spans columns 6 - k to 6 + k, so the tip is column 6 of row 0 and row 6 spans all 13
    // columns; the outline keeps both edges and that base.
    for (int k = 0; k < 7; ++k)
        for (int c = 6 - k; c <= 6 + k; ++c)
            if (active || k == 6 || c == 6 - k || c == 6 + k)
                raster.PutPixel(left + c, top + k);
}

void frame(QPainter &painter, int l, int t, int r, int b, std::uint32_t c1, std::uint32_t c2)
{
    // Left and top in c1, right and bottom in c2, giving a bevel that looks raised when c1 is the
    // lighter colour.
    painter.setPen(fromTColor(c1));
    painter.drawLine(l, b, l, t);
    painter.drawLine(l, t, r, t);
    painter.setPen(fromTColor(c2));
    painter.drawLine(r, t, r, b);
    painter.drawLine(r, b, l, b);
}

bool finitePoint(std::complex<double> p)
{
    return std::isfinite(p.real()) && std::isfinite(p.imag());
}

// Cross product sign of (b - a) x (p - a) in 64 bits.
long long cross(QPoint a, QPoint b, QPoint p)
{
    return static_cast<long long>(b.x() - a.x()) * (p.y() - a.y()) -
           static_cast<long long>(b.y() - a.y()) * (p.x() - a.x());
}

} // namespace

TrvSmithChart::TrvSmithChart(QWidget *parent)
    : QWidget(parent), textFont_(QStringLiteral("Tahoma")),
      markerFont_(QStringLiteral("Lucida Console"))
{
    setObjectName(QStringLiteral("rvSmithChart"));
    textFont_.setPointSize(7);
    markerFont_.setStyleHint(QFont::TypeWriter);
    markerFont_.setPixelSize(MarkerFontHeight);

    // The editor must exist before SetLocale below, which sets its unit; both confirming and
    // leaving the editor apply its value.
    inplaceEditor_ = new TscFreqEdit(this);
    inplaceEditor_->setFrame(false);
    inplaceEditor_->setFont(markerFont_);
    inplaceEditor_->SetInPlace(true);
    inplaceEditor_->resize(inplaceEditor_->width(), QFontMetrics(markerFont_).height() + 2);
    inplaceEditor_->hide();
    connect(inplaceEditor_, &TscFreqEdit::OnConfirm, this,
            [this] { OnFreqEditConfirm(inplaceEditor_); });
    connect(inplaceEditor_, &TscFreqEdit::OnExit, this,
            [this] { OnFreqEditConfirm(inplaceEditor_); });
    connect(inplaceEditor_, &TscFreqEdit::OnEscape, this, &TrvSmithChart::OnInplaceFreqEditEscape);

    // Slot 0 must exist before any marker code runs, as the reference is always read from
    // markers_[0].
    markers_.resize(1); // the reference marker's slot, empty
    resize(242, 222);
    RecalcSmithChartRect();
    // Puts u = -1 at the chart rectangle's left edge and v = 1 at its top at 100 px per unit;
    // ProcessResize then refits to the real rectangle.
    geometry_.X0 = -1 - geometry_.SmithChartRect.left / 100.0;
    geometry_.Y0 = geometry_.SmithChartRect.top / 100.0 + 1;
    geometry_.PixelsPerUnit = 100.0;
    geometry_.Scale = 1.0;
    ProcessResize();

    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Each of these ends in UpdateChart and so draws the first image.
    SetType(TscType::sctSmith);
    SetMode(0);
    SetLocale(TscLocale::English);
}

TrvSmithChart::~TrvSmithChart()
{
    // The editors go with the widget tree after this object's members; a focus change during
    // that must not reach the chart any more.
    inplaceEditor_->disconnect(this);
    if (topField_)
        topField_->disconnect(this);
}

void TrvSmithChart::SetBackColor(std::uint32_t colour)
{
    if (colour == backColor_)
        return;
    backColor_ = colour;
    redraw();
}

void TrvSmithChart::SetGridCommonColor(std::uint32_t colour)
{
    if (colour == gridCommonColor_)
        return;
    gridCommonColor_ = colour;
    redraw();
}

void TrvSmithChart::SetGridImportantColor(std::uint32_t colour)
{
    if (colour == gridImportantColor_)
        return;
    gridImportantColor_ = colour;
    redraw();
}

void TrvSmithChart::SetGraphColor(std::uint32_t colour)
{
    if (colour == graphColor_)
        return;
    graphColor_ = colour;
    redraw();
}

void TrvSmithChart::SetX0(double x0)
{
    // Non-finite origins are ignored so the mapping stays numeric.
    if (x0 == geometry_.X0 || !std::isfinite(x0))
        return;
    geometry_.X0 = x0;
    redraw();
}

void TrvSmithChart::SetY0(double y0)
{
    if (y0 == geometry_.Y0 || !std::isfinite(y0))
        return;
    geometry_.Y0 = y0;
    redraw();
}

void TrvSmithChart::SetUScale(double scale)
{
    if (geometry_.doSetUScale(scale))
        redraw();
}

void TrvSmithChart::ScaleBy(double k)
{
    if (geometry_.doScaleBy(k))
        redraw();
}

void TrvSmithChart::SetType(TscType type)
{
    type_ = type;
    if (data_)
        data_->SetParamAttrs(&paramAttrs_, mode_);
    UpdateChart();
}

void TrvSmithChart::SetMode(TscMode mode)
{
    mode_ = mode;
    if (data_)
        data_->SetParamAttrs(&paramAttrs_, mode_);
    UpdateChart();
}

void TrvSmithChart::SetLocale(TscLocale locale)
{
    locale_ = locale;
    // Parameter 0 is the frequency; its caption and every marker's frequency unit follow the
    // language.
    paramAttrs_.Attrs(0).SetCaption(SmithCaptionText(SmithCaption::Frequency, locale_));
    const QString hz = SmithCaptionText(SmithCaption::Hz, locale_);
    if (data_) {
        data_->SetParamAttrs(&paramAttrs_, mode_);
        for (const auto &m : markers_)
            if (m)
                m->Param(0).SetUnit(hz);
    }
    inplaceEditor_->Set_Unit(hz);
    inplaceEditor_->update();
    if (topField_) {
        topField_->Set_Unit(hz);
        topField_->update();
    }
    // Menu items carry their caption number in data(), so relabelling needs no other bookkeeping.
    if (popupMenu_)
        for (QAction *item : popupMenu_->actions())
            item->setText(SmithCaptionText(item->data().toInt(), locale_));
    UpdateChart();
}

void TrvSmithChart::ParamToString(QString &s, double v, int digits, bool showPoint,
                                  const QString &unit) const
{
    ::ParamToString(s, v, digits, showPoint, unit, locale_);
}

QString TrvSmithChart::ParamReduce(QString &s, double v, int digits, double &mult) const
{
    return ::ParamReduce(s, v, digits, mult, locale_);
}

std::optional<SubMultiple> TrvSmithChart::KeyToSubMultiple(QChar key) const
{
    return ::KeyToSubMultiple(key, locale_);
}

int TrvSmithChart::topFieldHeight() const
{
    // A hidden top field takes no room.
    return topField_ && topField_->isVisible() ? topField_->height() : 0;
}

void TrvSmithChart::RecalcOffScrRect()
{
    geometry_.RecalcOffScrRect(width(), height(), topFieldHeight());
}

void TrvSmithChart::RecalcSmithChartRect()
{
    geometry_.RecalcSmithChartRect(width(), height(), topFieldHeight(), MarkerFontHeight);
}

void TrvSmithChart::ProcessResize()
{
    geometry_.ProcessResize();
}

void TrvSmithChart::redraw()
{
    DrawOffScr();
    update();
}

void TrvSmithChart::DrawOffScr()
{
    // Recomputed on each draw so a shown or hidden top field counts; an empty chart rectangle
    // leaves a null image, which paintEvent replaces by plain background.
    RecalcSmithChartRect();
    if (geometry_.SmithChartRect.IsEmpty()) {
        offScreen_ = QImage();
        return;
    }
    const SmithRect &area = geometry_.OffScrRect;
    const int w = area.right - area.left + 1;
    const int h = area.bottom - area.top + 1;
    // The fit is redone only when the size changes, so a zoom made meanwhile survives a plain
    // redraw.
    if (offScreen_.width() != w || offScreen_.height() != h) {
        ProcessResize();
        offScreen_ = QImage(w, h, QImage::Format_BGR888);
    }
    offScreen_.fill(fromTColor(backColor_));

    // The rasteriser writes straight into the image through these row pointers, so the image must
    // not be reallocated while it is in use.
    std::vector<std::uint8_t *> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<std::size_t>(y)] = offScreen_.scanLine(y);
    const SmithRim rim = ComputeRim(geometry_);
    TrvClircledCircle raster(rows.data(), w, h, rim.cx, rim.cy, rim.r);
    // Order matters: grid, important lines, trace, then markers and frame, each painting over the
    // previous.
    if (type_ == TscType::sctPolar)
        DrawPolarGrid(raster, rim, gridCommonColor_, gridImportantColor_);
    else
        DrawSmithGrid(raster, geometry_, rim, mode_, gridCommonColor_);
    DrawImportantLines(raster, geometry_, rim, gridImportantColor_);
    raster.SetColor(graphColor_);
    drawTrace(raster);

    const QString hz = SmithCaptionText(SmithCaption::Hz, locale_);
    QString startText = SmithCaptionText(SmithCaption::Start, locale_);
    ParamToString(startText, startFreq_, 4, false, hz);
    QString stopText = SmithCaptionText(SmithCaption::Stop, locale_);
    ParamToString(stopText, stopFreq_, 4, false, hz);

    QPainter painter(&offScreen_);
    painter.setFont(textFont_);
    const QFontMetrics metrics(textFont_);
    // One text line plus 4 px; when start and stop texts with 16 px between them exceed the width,
    // the band holds two lines. Example: a 12 px font gives 16 px, or 30 px for two lines.
    int band = metrics.height() + 4;
    if (metrics.horizontalAdvance(startText) + metrics.horizontalAdvance(stopText) + 16 > w)
        band = 2 * band - 2;
    // Kept for SliderPosition and the hit tests, which run between draws.
    sliderLeft_ = 13;
    sliderRight_ = w - 14;
    sliderY_ = h - band - 14;
    if (data_)
        drawMarkers(raster, painter);
    drawFrameAndBand(painter, band, startText, stopText);
}

void TrvSmithChart::drawTrace(TrvClircledCircle &raster) const
{
    if (!data_ || data_->GetCount() <= 1)
        return;
    std::complex<double> previous = data_->GetPoint(0);
    for (int i = 1; i < data_->GetCount(); ++i) {
        const std::complex<double> point = data_->GetPoint(i);
        // A point that is no number breaks the trace instead of drawing to a made-up place.
        if (finitePoint(previous) && finitePoint(point))
            raster.DrawLineInBox(geometry_.PixelX(previous.real()), geometry_.PixelY(previous.imag()),
                                 geometry_.PixelX(point.real()), geometry_.PixelY(point.imag()));
        previous = point;
    }
}

QPoint TrvSmithChart::SliderPosition(const TscMarker *marker) const
{
    const double span = stopFreq_ - startFreq_;
    const double offset = marker->Frequency() - startFreq_;
    int x = sliderLeft_;
    // A frequency at or below the start, or an empty span, puts the slider at the left end.
    // Example: start 1 MHz, stop 2 MHz, marker 1.5 MHz, sliderLeft_ 13 and sliderRight_ 226 give
    // 13 + round(106.5) = 120.
    if (offset > 0 && span > 0)
        x = sliderLeft_ + SmithRound((sliderRight_ - sliderLeft_) * (offset / span));
    return {x, sliderY_};
}

TrvSmithChart::MarkerText TrvSmithChart::markerText(int slot) const
{
    const TscMarker *m = markers_[static_cast<std::size_t>(slot)].get();
    const TscParamAttrsStore &attrs = paramAttrs_;
    const double delta = MrkFreqToDeltaFreq(m);
    MarkerText t;
    t.label = slot == 0 ? QStringLiteral("R") : QString::number(slot);
    QString parts;
    ParamToString(parts, delta, attrs.Attrs(0).GetDigits(), true, m->Param(0).GetUnit());
    // Holds only the frequency, taken before more parameters are appended;
    // GetMarkerTextFromCursorPos measures it for the hit area.
    t.frequencyPart = parts;
    for (int p = 1; p < TscParamCount; ++p) {
        const QString unit = m->Param(p).GetUnit();
        // A parameter is listed only when it has both a unit and a caption.
        if (!unit.isEmpty() && !attrs.Attrs(p).GetCaption().isEmpty())
            ParamToString(parts, m->Param(p).GetValue(), attrs.Attrs(p).GetDigits(), true, unit);
    }
    t.line = t.label;
    // One space, plus one for one-character labels, so the numbers of R to 9 share a column in the
    // fixed-width font: slot 3 at 1.5 MHz reads "3  1.500 MHz", and a negative delta gives one
    // space to its sign.
    if (delta >= 0)
        t.line += QLatin1Char(' ');
    if (slot <= 9)
        t.line += QLatin1Char(' ');
    t.line += parts;
    return t;
}

QString TrvSmithChart::MarkerTextLine(int slot) const
{
    // Out-of-range or empty slots give an empty text.
    if (slot < 0 || slot >= static_cast<int>(markers_.size()) ||
        !markers_[static_cast<std::size_t>(slot)])
        return {};
    return markerText(slot).line;
}

void TrvSmithChart::drawMarkers(TrvClircledCircle &raster, QPainter &painter) const
{
    painter.setFont(markerFont_);
    painter.setPen(fromTColor(graphColor_));
    raster.SetColor(graphColor_);
    const QFontMetrics metrics(markerFont_);
    const int lineHeight = metrics.height();
    const int prompt = metrics.horizontalAdvance(QLatin1Char('>'));
    int lineTop = markerTextTop_;
    for (int slot = 0; slot < static_cast<int>(markers_.size()); ++slot) {
        const TscMarker *m = markers_[static_cast<std::size_t>(slot)].get();
        if (!m)
            continue;
        // Pinned to the rasteriser's outer bounds, so a marker off the chart is drawn at its edge.
        const int mx = std::clamp(geometry_.PixelX(m->Point().real()), raster.OuterLeft(),
                                  raster.OuterRight());
        const int my = std::clamp(geometry_.PixelY(m->Point().imag()), raster.OuterTop(),
                                  raster.OuterBottom());
        const QPoint slider = SliderPosition(m);
        const MarkerText text = markerText(slot);
        const int labelWidth = metrics.horizontalAdvance(text.label);
        // Lines start one line below markerTextTop_ and follow in slot order, skipping empty
        // slots; GetMarkerTextFromCursorPos counts them the same way.
        lineTop += lineHeight;
        QRect lineRect(MARKER_TEXT_LEFT, lineTop, sliderRight_ - MARKER_TEXT_LEFT, lineHeight);
        QString line = text.line;
        if (m == activeMarker_) {
            blit(raster, activePin, mx - 3, my - 10);
            blitSlider(raster, true, slider.x() - 6, slider.y());
            painter.drawText(QRect(mx - labelWidth / 2, my - 10 - lineHeight, labelWidth, lineHeight),
                             Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, text.label);
            // The '>' prompt sits left of the line's usual start, so the text after it keeps its
            // column.
            line.prepend(QLatin1Char('>'));
            lineRect.setLeft(lineRect.left() - prompt);
        } else {
            blit(raster, inactivePin, mx - 3, my);
            blitSlider(raster, false, slider.x() - 6, slider.y());
            painter.drawText(QRect(mx - labelWidth / 2, my + 11, labelWidth, lineHeight),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text.label);
        }
        // A line that would reach the slider row is not drawn.
        if (lineRect.top() + lineHeight < sliderY_)
            painter.drawText(lineRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, line);

        // While dragging, the slider's frequency is shown above it, centred, or aligned to the
        // slider's side when centring would cross either end of the bar.
        if (dragging_ && m == activeMarker_) {
            painter.setFont(textFont_);
            QString f;
            ParamToString(f, MrkFreqToDeltaFreq(m), 4, false,
                          SmithCaptionText(SmithCaption::Hz, locale_));
            const QFontMetrics textMetrics(textFont_);
            const int width = textMetrics.horizontalAdvance(f);
            int left = slider.x() - width / 2;
            if (left < sliderLeft_)
                left = slider.x();
            else if (left + width > sliderRight_)
                left = slider.x() - width;
            painter.drawText(QRect(left, sliderY_ - textMetrics.height(), width, textMetrics.height()),
                             Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, f);
            painter.setFont(markerFont_);
        }
    }
}

void TrvSmithChart::drawFrameAndBand(QPainter &painter, int band, const QString &startText,
                                     const QString &stopText) const
{
    const int w = offScreen_.width();
    const int h = offScreen_.height();
    painter.setFont(textFont_);
    frame(painter, 0, 0, w - 1, h - 1, 0xE5E5E5, 0x7F7F7F);
    frame(painter, 1, 1, w - 2, h - 2, 0xCCCCCC, 0x999999);
    painter.fillRect(QRect(QPoint(2, h - 2 - band), QPoint(w - 3, h - 3)), fromTColor(0xB2B2B2));
    painter.setPen(Qt::black);
    const QRect texts(QPoint(5, h - band), QPoint(w - 5, h - 5));
    const QFontMetrics metrics(textFont_);
    // Repeats the band choice of DrawOffScr, so both formulas must stay equal; with two lines the
    // start text goes on top and the stop text below.
    const bool twoLines = band != metrics.height() + 4;
    if (!twoLines) {
        painter.drawText(texts, Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, startText);
        painter.drawText(texts, Qt::AlignRight | Qt::AlignBottom | Qt::TextDontClip, stopText);
    } else {
        painter.drawText(texts, Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, stopText);
        painter.drawText(texts, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, startText);
    }
    // The inner frames stop above the band and frame only the chart.
    frame(painter, 2, 2, w - 3, h - band - 3, 0x999999, 0xCCCCCC);
    frame(painter, 3, 3, w - 4, h - band - 4, 0x7F7F7F, 0xE5E5E5);
}

void TrvSmithChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RecalcSmithChartRect();
    const SmithRect &area = geometry_.OffScrRect;
    // The strip above the off-screen area, the top field's height, is not covered by the image.
    if (area.top > 0)
        painter.fillRect(QRect(0, 0, width(), area.top), fromTColor(backColor_));
    if (geometry_.SmithChartRect.IsEmpty()) {
        painter.fillRect(QRect(QPoint(area.left, area.top), QPoint(area.right, area.bottom)),
                         fromTColor(backColor_));
        return;
    }
    // A size that no longer matches, for example after resizeEvent, rebuilds the image before it
    // is copied.
    if (offScreen_.isNull() || offScreen_.width() != area.right - area.left + 1 ||
        offScreen_.height() != area.bottom - area.top + 1)
        DrawOffScr();
    painter.drawImage(QPoint(area.left, area.top), offScreen_);
}

void TrvSmithChart::resizeEvent(QResizeEvent *event)
{
    // Only refits and schedules a paint; paintEvent rebuilds the image once its size differs.
    QWidget::resizeEvent(event);
    RecalcSmithChartRect();
    ProcessResize();
    update();
}

// ----- data source and markers -----

void TrvSmithChart::LinkSmithChartData(I_SmithChartData *source)
{
    // A null source is ignored rather than treated as an unlink.
    if (!source)
        return;
    data_ = source;
    data_->SetParamAttrs(&paramAttrs_, mode_);
    setAddMarkerEnabled(true);
    UpdateChart();
}

void TrvSmithChart::UnlinkSmithChartData()
{
    if (!data_)
        return;
    data_ = nullptr;
    setAddMarkerEnabled(false);
    redraw();
}

void TrvSmithChart::UpdateChart()
{
    if (data_) {
        // Frequencies and marker values are pulled from the source before the redraw that shows
        // them.
        startFreq_ = data_->GetStartFreq();
        stopFreq_ = data_->GetStopFreq();
        for (const auto &m : markers_)
            if (m)
                data_->UpdateMarker(m.get(), mode_);
    }
    redraw();
}

TscMarker *TrvSmithChart::newMarker()
{
    auto *m = new TscMarker;
    // Starts at the start frequency; the caller takes ownership.
    m->SetFrequency(startFreq_);
    m->Param(0).SetUnit(SmithCaptionText(SmithCaption::Hz, locale_));
    return m;
}

TscMarker *TrvSmithChart::AddMarker()
{
    if (!data_)
        return nullptr;
    std::unique_ptr<TscMarker> owned(newMarker());
    TscMarker *m = owned.get();
    // Slot 0 is skipped and the first empty slot is reused: with markers 1 to 3 and 2 deleted, the
    // next one becomes 2 again.
    const auto empty = std::find(markers_.begin() + 1, markers_.end(), nullptr);
    if (empty != markers_.end())
        *empty = std::move(owned);
    else
        markers_.push_back(std::move(owned));
    data_->UpdateMarker(m, mode_);
    doSetActiveMarker(m);
    return m;
}

TscMarker *TrvSmithChart::AddRefMarker()
{
    if (!data_)
        return nullptr;
    // At most one reference marker; a second call returns the existing one.
    if (markers_[0])
        return markers_[0].get();
    markers_[0].reset(newMarker());
    TscMarker *m = markers_[0].get();
    data_->UpdateMarker(m, mode_);
    doSetActiveMarker(m);
    return m;
}

void TrvSmithChart::AddMarkerClick()
{
    AddMarker();
}

int TrvSmithChart::slotOf(const I_scMarker *marker) const
{
    // The null test keeps a null argument from matching an empty slot.
    for (std::size_t i = 0; i < markers_.size(); ++i)
        if (marker && markers_[i].get() == marker)
            return static_cast<int>(i);
    return -1;
}

bool TrvSmithChart::DeleteMarker(I_scMarker *marker)
{
    const int slot = slotOf(marker);
    if (!data_ || slot < 0)
        return false;
    // No marker stays active after a deletion; one redraw shows both changes.
    if (activeMarker_)
        activeMarker_->SetActive(false);
    activeMarker_ = nullptr;
    markers_[static_cast<std::size_t>(slot)].reset();
    redraw();
    return true;
}

void TrvSmithChart::DeleteAllMarkers()
{
    if (!data_)
        return;
    activeMarker_ = nullptr;
    for (auto &m : markers_)
        m.reset();
    redraw();
}

int TrvSmithChart::GetMarkerCount() const
{
    if (!data_)
        return 0;
    return static_cast<int>(std::count_if(markers_.begin(), markers_.end(),
                                          [](const auto &m) { return m != nullptr; }));
}

TscMarker *TrvSmithChart::GetMarkers(int i) const
{
    // i counts only filled slots: with slots [empty, A, empty, B], index 1 gives B.
    if (!data_ || i < 0)
        return nullptr;
    for (const auto &m : markers_)
        if (m && i-- == 0)
            return m.get();
    return nullptr;
}

void TrvSmithChart::SetActiveMarker(I_scMarker *marker)
{
    // Only markers held in this chart's slots can become active.
    auto *m = dynamic_cast<TscMarker *>(marker);
    if (m && slotOf(m) >= 0)
        doSetActiveMarker(m);
}

void TrvSmithChart::doSetActiveMarker(TscMarker *marker)
{
    // A null marker only deactivates; the top field shows the absolute frequency.
    if (marker == activeMarker_)
        return;
    if (activeMarker_)
        activeMarker_->SetActive(false);
    activeMarker_ = marker;
    if (marker) {
        marker->SetActive(true);
        showInTopField(marker->Frequency());
    }
    redraw();
}

double TrvSmithChart::MrkFreqToDeltaFreq(const TscMarker *marker) const
{
    const TscMarker *reference = markers_[0].get();
    // Relative to the reference when one exists and this is not it; DeltaFreqToFreq reverses this.
    if (reference && reference != marker)
        return marker->Frequency() - reference->Frequency();
    return marker->Frequency();
}

void TrvSmithChart::DeltaFreqToFreq(double &f, const TscMarker *marker) const
{
    const TscMarker *reference = markers_[0].get();
    if (reference && reference != marker)
        f += reference->Frequency();
}

void TrvSmithChart::showInTopField(double f)
{
    if (topField_)
        topField_->Set_Value(f);
}

// ----- hit tests -----

TscMarker *TrvSmithChart::GetSliderFromCursorPos(int x, int y) const
{
    // Cursor coordinates become off-screen image coordinates, in which slider positions are kept.
    const QPoint p(x - geometry_.OffScrRect.left, y - geometry_.OffScrRect.top);
    const auto hit = [&](const TscMarker *m) {
        const QPoint s = SliderPosition(m);
        // The hit triangle reaches 2 px above the tip and 8 px to each side 9 px down, a little
        // larger than the drawn 13-by-7 slider.
        const QPoint a(s.x(), s.y() - 2), b(s.x() - 8, s.y() + 9), c(s.x() + 8, s.y() + 9);
        const long long d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
        // Inside when all three cross products share a sign, whatever the winding; a point on an
        // edge is no hit.
        return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
    };
    // The active slider wins where sliders overlap.
    if (activeMarker_ && hit(activeMarker_))
        return activeMarker_;
    for (const auto &m : markers_)
        if (m && m.get() != activeMarker_ && hit(m.get()))
            return m.get();
    return nullptr;
}

TscMarker *TrvSmithChart::GetMarkerTextFromCursorPos(int x, int y, QPoint *numberPos) const
{
    const QFontMetrics metrics(markerFont_);
    const int h = metrics.height();
    if (h <= 0)
        return nullptr;
    // Line n, counted from 1, starts at markerTextTop_ + n·h as in drawMarkers; n ≤ 0 lies above
    // the list.
    const int n = (y - (geometry_.OffScrRect.top + markerTextTop_)) / h;
    if (n <= 0 || n > static_cast<int>(markers_.size()))
        return nullptr;
    int slot = -1;
    for (int i = 0, seen = 0; i < static_cast<int>(markers_.size()); ++i)
        if (markers_[static_cast<std::size_t>(i)] && ++seen == n) {
            slot = i;
            break;
        }
    if (slot < 0)
        return nullptr; // below the last line
    TscMarker *candidate = markers_[static_cast<std::size_t>(slot)].get();
    // The width of the label and its spaces in the fixed-width font: three characters, or two when
    // the sign takes the third.
    const int prefix = metrics.horizontalAdvance(
        MrkFreqToDeltaFreq(candidate) < 0 ? QStringLiteral("00") : QStringLiteral("000"));
    if (numberPos)
        *numberPos = QPoint(geometry_.OffScrRect.left + MARKER_TEXT_LEFT + prefix,
                            geometry_.OffScrRect.top + markerTextTop_ + n * h);
    const int dx = x - geometry_.OffScrRect.left;
    const int partWidth = metrics.horizontalAdvance(markerText(slot).frequencyPart);
    // Only the label and the frequency part are a hit, not the parameters after them.
    if (dx >= MARKER_TEXT_LEFT && dx <= MARKER_TEXT_LEFT + prefix + partWidth)
        return candidate;
    return nullptr;
}

// ----- mouse, keyboard and menus -----

void TrvSmithChart::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    if (data_ && event->button() == Qt::LeftButton) {
        if (TscMarker *slider = GetSliderFromCursorPos(pos.x(), pos.y())) {
            dragging_ = true;
            // mouseMoveEvent adds only the movement since the previous event, starting from this
            // press.
            lastDragX_ = pos.x();
            doSetActiveMarker(slider);
        } else if (TscMarker *line = GetMarkerTextFromCursorPos(pos.x(), pos.y(), nullptr)) {
            doSetActiveMarker(line);
        }
    }
    QWidget::mousePressEvent(event);
}

void TrvSmithChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!dragging_) {
        if (data_ && GetSliderFromCursorPos(pos.x(), pos.y()))
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
    } else if (activeMarker_) {
        const double span = stopFreq_ - startFreq_;
        const int barWidth = sliderRight_ - sliderLeft_;
        if (span > 0 && barWidth > 0) {
            // Moves at span / barWidth hertz per pixel. Example: a 1 MHz span over 200 px gives 5
            // kHz per pixel, so 4 px adds 20 kHz, clamped to the band.
            double f = (pos.x() - lastDragX_) * (span / barWidth) + activeMarker_->Frequency();
            f = std::clamp(f, startFreq_, stopFreq_);
            activeMarker_->SetFrequency(f);
            if (data_)
                data_->UpdateMarker(activeMarker_, mode_);
            showInTopField(f);
            redraw();
        }
    }
    // Updated on every move, not only while dragging.
    lastDragX_ = pos.x();
    QWidget::mouseMoveEvent(event);
}

void TrvSmithChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        const QPoint pos = event->position().toPoint();
        if (GetSliderFromCursorPos(pos.x(), pos.y()))
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
        redraw();
    }
    QWidget::mouseReleaseEvent(event);
}

void TrvSmithChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!data_)
        return;
    const QPoint pos = event->position().toPoint();
    QPoint numberPos;
    TscMarker *m = GetMarkerTextFromCursorPos(pos.x(), pos.y(), &numberPos);
    if (!m)
        return;
    doSetActiveMarker(m);
    inplaceEditor_->move(numberPos);
    inplaceEditor_->SetDigits(paramAttrs_.Attrs(0).GetDigits());
    // The editor shows and edits the frequency relative to the reference, as in the marker line.
    inplaceEditor_->Set_Value(MrkFreqToDeltaFreq(m));
    inplaceEditor_->show();
    inplaceEditor_->raise();
    inplaceEditor_->setFocus(Qt::OtherFocusReason);
}

void TrvSmithChart::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // Each wheel event zooms by 10%, whatever the size of its delta.
    if (delta < 0)
        ScaleBy(1 / 1.1);
    else if (delta > 0)
        ScaleBy(1.1);
    event->accept();
}

void TrvSmithChart::contextMenuEvent(QContextMenuEvent *event)
{
    if (!popupMenu_)
        return;
    QPoint at = event->globalPos();
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect();
    // A point beyond the screen's right or bottom edge opens the menu at the widget's top-left
    // corner; with no screen the empty rectangle ends at -1, so practically every point falls
    // back.
    if (!(at.x() < desktop.right() + 1 && at.y() < desktop.bottom() + 1))
        at = mapToGlobal(QPoint(0, 0));
    popupMenu_->popup(at);
}

void TrvSmithChart::AttachPopupMenu(QMenu *menu)
{
    popupMenu_ = menu;
    if (!menu)
        return;
    for (QAction *item : menu->actions())
        item->setText(SmithCaptionText(item->data().toInt(), locale_));
    // UniqueConnection keeps a menu attached twice from adding two markers per click.
    if (const std::optional<int> index = addMarkerItemIndex())
        connect(menu->actions().at(*index), &QAction::triggered, this,
                &TrvSmithChart::AddMarkerClick, Qt::UniqueConnection);
    // Adding markers is offered only with a linked data source.
    setAddMarkerEnabled(data_ != nullptr);
}

void TrvSmithChart::AttachTopFreqField(TscFreqEdit *field)
{
    topField_ = field;
    if (!field)
        return;
    // Only confirm and escape are connected, so leaving the top field does not apply its value.
    connect(field, &TscFreqEdit::OnConfirm, this, [this, field] { OnFreqEditConfirm(field); });
    connect(field, &TscFreqEdit::OnEscape, this, &TrvSmithChart::OnFreqEditEscape);
    field->Set_Unit(SmithCaptionText(SmithCaption::Hz, locale_));
    redraw();
}

std::optional<int> TrvSmithChart::addMarkerItemIndex() const
{
    if (!popupMenu_)
        return std::nullopt;
    const QList<QAction *> items = popupMenu_->actions();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i)->data().toInt() == SmithCaption::AddMarker)
            return i;
    return std::nullopt;
}

void TrvSmithChart::setAddMarkerEnabled(bool enabled)
{
    if (const std::optional<int> index = addMarkerItemIndex())
        popupMenu_->actions().at(*index)->setEnabled(enabled);
}

void TrvSmithChart::OnFreqEditConfirm(TscFreqEdit *sender)
{
    if (!data_ || !activeMarker_ || !sender)
        return;
    // v is preset to the start frequency for a failed read; a value that is read is a delta and is
    // made absolute.
    double v = startFreq_;
    if (sender->Get_Value(v))
        DeltaFreqToFreq(v, activeMarker_);
    // The upper bound is never below the lower, as std::clamp requires, even when stop lies below
    // start.
    v = std::clamp(v, startFreq_, std::max(startFreq_, stopFreq_));
    showInTopField(v);
    activeMarker_->SetFrequency(v);
    data_->UpdateMarker(activeMarker_, mode_);
    if (sender == inplaceEditor_ && inplaceEditor_->isVisible()) {
        // Hiding the focused editor moves the focus, which must not confirm a second time.
        const QSignalBlocker quiet(inplaceEditor_);
        setFocus(Qt::OtherFocusReason);
        inplaceEditor_->hide();
    }
    redraw();
}

void TrvSmithChart::OnInplaceFreqEditEscape()
{
    // Escape hides the editor without applying; the blocker keeps the focus change from firing
    // OnExit, which would confirm.
    if (!inplaceEditor_->isVisible())
        return;
    {
        const QSignalBlocker quiet(inplaceEditor_);
        setFocus(Qt::OtherFocusReason);
        inplaceEditor_->hide();
    }
    redraw();
}

void TrvSmithChart::OnFreqEditEscape()
{
    // Escape in the top field restores the active marker's frequency.
    if (data_ && activeMarker_ && topField_)
        topField_->Set_Value(activeMarker_->Frequency());
}

void Rvsmithchart::Register()
{
    RegisterComponents(QStringLiteral("Samples"), {&TrvSmithChart::staticMetaObject});
}
