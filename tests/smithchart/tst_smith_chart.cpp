// The Smith chart control: geometry and zoom, markers from a data source, the mouse, the
// in-place frequency editor and the frequency field's key rules; a picture for a look.
#include "platform/ComponentPalette.h"
#include "smithchart/rvSmithChart.h"
#include "smithchart/scFreqEdit.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// A sweep from 1 to 21 MHz along a spiral; markers take the nearest point of their frequency
// and report the magnitude in dB as their second parameter.
class SpiralData final : public I_SmithChartData {
public:
    // GetPoint divides by count - 1, so the data needs a count of at least 2; the tests keep the
    // default of 201 points, at indices 0 to 200.
    int GetCount() const override { return count; }
    std::complex<double> GetPoint(int index) const override
    {
        // t runs from 0 at the first index to 1 at the last. The radius shrinks from 0.9 to 0.3,
        // and the angle turns clockwise through one and a half turns. For example, index 100 gives
        // t = 0.5, radius 0.6 and angle -1.5π.
        const double t = static_cast<double>(index) / (count - 1);
        return std::polar(0.9 - 0.6 * t, -2 * std::numbers::pi * 1.5 * t);
    }
    double GetStartFreq() const override { return 1e6; }
    double GetStopFreq() const override { return 21e6; }
    void UpdateMarker(TscMarker *marker, TscMode) override
    {
        ++updates;
        // The marker's frequency is mapped onto the 1 to 21 MHz sweep, clamped to its ends and
        // rounded to the nearest index. For example, 11 MHz gives t = 0.5 and index 100, and 30
        // MHz clamps to index 200.
        const double t = (marker->Frequency() - 1e6) / 20e6;
        const auto point = GetPoint(static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (count - 1))));
        marker->SetPoint(point);
        // Every radius is at most 0.9, so this value is always negative. For example, 12.5 MHz
        // gives t = 0.575, index 115, radius 0.555 and about -5.11 dB. That is the minus sign that
        // markerTextLines expects.
        marker->Param(1).SetValue(20 * std::log10(std::abs(point)));
        // The unit and the caption follow withDb. The tests flip it and then call SetMode so that
        // the chart asks the source again.
        marker->Param(1).SetUnit(withDb ? QStringLiteral("dB") : QString());
    }
    void SetParamAttrs(I_scParamAttrsStore *store, TscMode) override
    {
        store->FirstAttrs()->SetCaption(withDb ? QStringLiteral("|S11|") : QString());
    }
    int count = 201;
    // This counts the calls to UpdateMarker. The drag test uses it to show that moving the pointer
    // after release asks the source for nothing.
    int updates = 0;
    bool withDb = false;
};

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local point is mapped to global coordinates so that the event carries both positions, as
    // a real pointer event would.
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    // sendEvent delivers the event synchronously to the widget, so a test can read the marker's
    // frequency right after each call.
    QApplication::sendEvent(w, &event);
}

// A chart in a shown, active window, linked to the data.
struct ShownChart {
    // The chart is a little smaller than its window. The data is linked only after the window is
    // active, and active records whether activation succeeded, so the tests can fail early instead
    // of timing out on focus.
    explicit ShownChart(I_SmithChartData &data)
    {
        chart->resize(400, 360);
        window.resize(420, 380);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        chart->LinkSmithChartData(&data);
    }
    // A marker at the frequency, after a reference marker when one is given (above 0).
    TscMarker *addMarker(double frequency, double reference)
    {
        // A reference value of 0 or below means no reference marker, which is how the data rows
        // say "none".
        if (reference > 0)
            chart->AddRefMarker()->SetFrequency(reference);
        TscMarker *m = chart->AddMarker();
        m->SetFrequency(frequency);
        // The chart is updated after the frequency is set so that the marker's text line exists
        // before lineOf scans for it.
        chart->UpdateChart();
        return m;
    }
    // A point on the marker's text line, over its frequency; null when there is none.
    QPoint lineOf(const TscMarker *m) const
    {
        // This scans the first 100 rows at x 30 and returns the first row whose text belongs to
        // the marker.
        for (int y = 0; y < 100; ++y)
            if (chart->GetMarkerTextFromCursorPos(30, y, nullptr) == m)
                return QPoint(30, y);
        return {};
    }
    // The window is declared before the chart because the chart's initialiser takes its address.
    // The window then owns the chart as its parent and deletes it.
    QWidget window;
    TrvSmithChart *chart = new TrvSmithChart(&window);
    bool active = false;
};

} // namespace

class TstSmithChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newChartGeometry();
    void zoomClampsAndRecentres();
    void tinyResizeKeepsTheLastFit();
    void narrowWindowGetsTwoLineBand();
    void polarGridDoesNotDependOnMode();
    void farAndInvalidPointsAreHarmless();
    void markersAndSlots();
    void markerTextLines();
    void textLookupPastTheMarkersFindsNone();
    void dragSliderStopsAtSweepEnds();
    void inplaceEditorConfirmAndEscape();
    void inplaceEditorTypingReplacesTheNumber_data();
    void inplaceEditorTypingReplacesTheNumber();
    void fieldEnteredByTabSelectsTheNumber();
    void localeChangesCaptions();
    void freqEditKeys();
    void freqEditRefusesPaste();
    void freqEditMenuHasNoPaste();
    void standaloneFieldIgnoresChartOperations();
    void registeredUnderSamples();
    void screenshot();
};

void TstSmithChart::newChartGeometry()
{
    TrvSmithChart chart;
    // The default size of a new chart is 242 by 222.
    QCOMPARE(chart.size(), QSize(242, 222));
    // The midpoints of 30 and 221 and of 26 and 191 are 125.5 and 108.5, the centre checked below.
    // The height, 191 - 26, is 165, the rim's diameter.
    QCOMPARE(chart.Geometry().SmithChartRect, (SmithRect{30, 26, 221, 191}));
    // A ppu of 82.5 pixels per unit gives a rim of radius 1 a diameter of 165 pixels.
    QCOMPARE(chart.PixelsPerUnit(), 82.5);
    // The rim (diameter 165) is centred in the chart rectangle.
    QCOMPARE(-chart.X0() * chart.PixelsPerUnit(), 125.5);
    QCOMPARE(chart.Y0() * chart.PixelsPerUnit(), 108.5);
    QCOMPARE(chart.Type(), TscType::sctSmith);
    QCOMPARE(chart.BackColor(), 0xF0FBFFu);
}

void TstSmithChart::zoomClampsAndRecentres()
{
    TrvSmithChart chart;
    // The scale is clamped to the range 0.001 to 1000, as the two out-of-range calls show.
    chart.SetUScale(0.0005);
    QCOMPARE(chart.Scale(), 0.001);
    chart.SetUScale(5000);
    QCOMPARE(chart.Scale(), 1000.0);
    chart.SetUScale(1.0);

    // The cache key of the off-screen image changes when the chart redraws. Comparing it shows
    // that repeating the scale, scaling by 1, and factors of zero, below zero or NaN all leave the
    // picture alone.
    const qint64 before = chart.OffScreen().cacheKey();
    chart.SetUScale(1.0);
    chart.ScaleBy(1.0);
    for (const double bad : {0.0, -2.0, std::nan("")})
        chart.ScaleBy(bad);
    QCOMPARE(chart.OffScreen().cacheKey(), before); // nothing changed, nothing redrawn
    QCOMPARE(chart.Scale(), 1.0);

    // The origin is moved off centre first, so the recentring done by ScaleBy is visible.
    chart.SetX0(-3.0);
    chart.SetY0(0.25);
    const double ppu = chart.PixelsPerUnit();
    // A factor of 2 halves Scale and doubles the pixels per unit. Unlike the fractional centre of
    // a new chart, the new origin lands on whole pixels.
    chart.ScaleBy(2);
    QCOMPARE(chart.Scale(), 0.5);
    QCOMPARE(chart.PixelsPerUnit(), 2 * ppu);
    // Recentred on the chart rectangle's centre (125, 108 in whole pixels).
    QCOMPARE(-chart.X0() * chart.PixelsPerUnit(), 125.0);
    QCOMPARE(chart.Y0() * chart.PixelsPerUnit(), 108.0);
}

void TstSmithChart::tinyResizeKeepsTheLastFit()
{
    TrvSmithChart chart;
    chart.resize(400, 300);
    // DrawOffScr is called after each resize so that the fit is worked out for that size.
    chart.DrawOffScr();
    const double ppu = chart.PixelsPerUnit();
    const double x0 = chart.X0();
    chart.resize(20, 20);
    chart.DrawOffScr();
    // At 20 by 20 there is no picture, but the last fit stays positive and unchanged. The return
    // to 400 by 300 then gives the same fit as before.
    QVERIFY(chart.OffScreen().isNull());
    QCOMPARE(chart.PixelsPerUnit(), ppu);
    QVERIFY(chart.PixelsPerUnit() > 0);
    chart.resize(400, 300);
    chart.DrawOffScr();
    QCOMPARE(chart.PixelsPerUnit(), ppu);
    QCOMPARE(chart.X0(), x0);
    QCOMPARE(chart.OffScreen().size(), QSize(400, 300));
}

void TstSmithChart::narrowWindowGetsTwoLineBand()
{
    TrvSmithChart chart;
    // The band for the text line is what lies between the slider's row and the bottom 14 pixels of
    // the chart.
    const int lineBand = chart.height() - 14 - chart.SliderY();
    chart.resize(70, 222);
    chart.DrawOffScr();
    QVERIFY(!chart.OffScreen().isNull());
    // At a width of 70 the band holds two lines, which is twice the band less 2 pixels.
    QCOMPARE(chart.height() - 14 - chart.SliderY(), 2 * lineBand - 2);
}

void TstSmithChart::polarGridDoesNotDependOnMode()
{
    TrvSmithChart chart;
    chart.SetType(TscType::sctPolar);
    // copy() keeps a deep copy of the image, so the later comparison is against the old picture
    // and not the chart's own changing buffer.
    const QImage mode0 = chart.OffScreen().copy();
    chart.SetMode(4);
    QCOMPARE(chart.OffScreen(), mode0);
    chart.SetType(TscType::sctSmith);
    // In the Smith type, mode 4 draws a different picture from mode 0, while the polar grid above
    // stayed the same in both modes.
    const QImage mirrored = chart.OffScreen().copy();
    chart.SetMode(0);
    QVERIFY(chart.OffScreen() != mirrored);
}

void TstSmithChart::farAndInvalidPointsAreHarmless()
{
    class Wild final : public I_SmithChartData {
    public:
        int GetCount() const override { return 5; }
        std::complex<double> GetPoint(int i) const override
        {
            // The points cover a NaN, values near the double range, a point far off the chart and
            // one ordinary point. The sweep runs from 0 to 0, so it has no span at all.
            const std::complex<double> points[] = {
                {0, 0}, {std::nan(""), 0.5}, {1e300, -1e300}, {0.3, 0.2}, {-1e18, 4}};
            return points[i];
        }
        double GetStartFreq() const override { return 0; }
        double GetStopFreq() const override { return 0; }
        // Every marker is given a point that is not finite.
        void UpdateMarker(TscMarker *m, TscMode) override { m->SetPoint({1e200, std::nan("")}); }
        void SetParamAttrs(I_scParamAttrsStore *, TscMode) override {}
    } wild;
    TrvSmithChart chart;
    chart.LinkSmithChartData(&wild);
    QVERIFY(chart.AddMarker());
    chart.SetUScale(1000);
    chart.SetUScale(0.001);
    // Drawing at the largest and smallest scales must still give a picture. The test passes if
    // nothing crashes, and the data is unlinked before the local class goes out of scope.
    QVERIFY(!chart.OffScreen().isNull());
    chart.UnlinkSmithChartData();
}

void TstSmithChart::markersAndSlots()
{
    SpiralData data;
    TrvSmithChart chart;
    // Without linked data no marker can be added, so AddMarker returns null.
    QVERIFY(!chart.AddMarker()); // unlinked
    QCOMPARE(chart.GetMarkerCount(), 0);
    chart.LinkSmithChartData(&data);

    TscMarker *one = chart.AddMarker();
    QVERIFY(one);
    QCOMPARE(one->Frequency(), 1e6);
    QCOMPARE(chart.ActiveMarker(), one);
    QCOMPARE(chart.MarkerTextLine(1).left(3), QStringLiteral("1  "));
    TscMarker *two = chart.AddMarker();
    TscMarker *ref = chart.AddRefMarker();
    QCOMPARE(chart.AddRefMarker(), ref); // a second call changes nothing
    QCOMPARE(chart.GetMarkerCount(), 3);
    // The reference marker takes the first place in the list even though it was added last.
    QCOMPARE(chart.GetMarkers(0), ref);
    // Only one marker is active at a time.
    QCOMPARE(int(one->Active()) + int(two->Active()) + int(ref->Active()), 1);

    // Deleting a marker returns true only once. Deleting the active marker leaves the chart with
    // no active marker.
    QVERIFY(chart.DeleteMarker(one));
    QVERIFY(!chart.DeleteMarker(one));
    QCOMPARE(chart.ActiveMarker(), nullptr);
    QCOMPARE(chart.GetMarkerCount(), 2);
    QVERIFY(chart.MarkerTextLine(1).isEmpty());
    // The lowest free marker number is reused, so the new marker becomes marker 1 again and takes
    // that place in the list.
    TscMarker *again = chart.AddMarker(); // reuses slot 1
    QCOMPARE(chart.MarkerTextLine(1).left(1), QStringLiteral("1"));
    QCOMPARE(chart.GetMarkers(1), again);
    QCOMPARE(chart.GetMarkers(2), two);
    // Asking for an index past the last marker returns null.
    QCOMPARE(chart.GetMarkers(3), nullptr);

    chart.UnlinkSmithChartData();
    // While the chart is unlinked it reports no markers, but relinking brings all three back.
    QCOMPARE(chart.GetMarkerCount(), 0);
    chart.LinkSmithChartData(&data);
    QCOMPARE(chart.GetMarkerCount(), 3); // markers survive unlinking
}

void TstSmithChart::markerTextLines()
{
    SpiralData data;
    data.withDb = true;
    TrvSmithChart chart;
    chart.LinkSmithChartData(&data);
    TscMarker *ref = chart.AddRefMarker();
    TscMarker *one = chart.AddMarker();
    TscMarker *two = chart.AddMarker();
    // The frequencies are set while the source still reports dB. Setting withDb to false and
    // calling SetMode then clear the dB parameter from every text line.
    ref->SetFrequency(10e6);
    one->SetFrequency(12.5e6);
    two->SetFrequency(7.5e6);
    data.withDb = false;
    chart.SetMode(0); // the data source drops its dB parameter
    QCOMPARE(chart.MarkerTextLine(0), QStringLiteral("R  10.00 MHz"));
    // The lines show offsets from the 10 MHz reference: 12.5 - 10 = 2.5 and 7.5 - 10 = -2.5. A
    // sign column keeps both numbers aligned.
    QCOMPARE(chart.MarkerTextLine(1), QStringLiteral("1  2.500 MHz"));
    QCOMPARE(chart.MarkerTextLine(2), QStringLiteral("2 -2.500 MHz"));

    data.withDb = true;
    // Calling SetMode with the same mode again still makes the chart ask the source again, so the
    // dB parameter comes back.
    chart.SetMode(0);
    // A negative value gets one space before it, a positive one two.
    QVERIFY(chart.MarkerTextLine(1).startsWith(QStringLiteral("1  2.500 MHz -")));
    QVERIFY(chart.MarkerTextLine(1).endsWith(QStringLiteral(" dB")));
}

void TstSmithChart::textLookupPastTheMarkersFindsNone()
{
    SpiralData data;
    TrvSmithChart chart;
    chart.LinkSmithChartData(&data);
    TscMarker *one = chart.AddMarker();
    chart.AddMarker();
    QVERIFY(chart.DeleteMarker(chart.GetMarkers(1)));
    // The font height is used only to step past the last line.
    const int h = QFontMetrics(QFont()).height(); // only used to step below the lines
    QPoint numberPos;
    // This finds the first row that hits marker one and records where its number is drawn, or
    // gives -1 when no row does.
    const int lineHeight = [&] {
        for (int y = 0; y < 200; ++y)
            if (chart.GetMarkerTextFromCursorPos(25, y, &numberPos) == one)
                return y;
        return -1;
    }();
    QVERIFY(lineHeight > 0);
    QCOMPARE(numberPos.x() > TrvSmithChart::MARKER_TEXT_LEFT, true);
    // Two list slots but one marker: the second line's place finds nothing.
    QCOMPARE(chart.GetMarkerTextFromCursorPos(25, 2 * lineHeight + 1, nullptr), nullptr);
    QCOMPARE(chart.GetMarkerTextFromCursorPos(25, 50 * lineHeight + h, nullptr), nullptr);
    // At x 5 the point lies left of the text, and the check above puts the number right of
    // MARKER_TEXT_LEFT.
    QCOMPARE(chart.GetMarkerTextFromCursorPos(5, lineHeight, nullptr), nullptr); // left of it
}

void TstSmithChart::dragSliderStopsAtSweepEnds()
{
    SpiralData data;
    TrvSmithChart chart;
    chart.resize(400, 360);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.LinkSmithChartData(&data);
    TscMarker *m = chart.AddMarker();
    m->SetFrequency(11e6);
    chart.UpdateChart();
    // 4 pixels below the slider's position is the slider itself, while 30 pixels above it is not.
    const QPoint slider = chart.SliderPosition(m) + QPoint(0, 4);
    QCOMPARE(chart.GetSliderFromCursorPos(slider.x(), slider.y()), m);
    QCOMPARE(chart.GetSliderFromCursorPos(slider.x(), slider.y() - 30), nullptr);

    sendMouse(&chart, QEvent::MouseButtonPress, slider, Qt::LeftButton, Qt::LeftButton);
    // A move far past either end clamps the marker to the sweep's ends, 21 MHz on the right and 1
    // MHz on the left.
    sendMouse(&chart, QEvent::MouseMove, slider + QPoint(1000, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m->Frequency(), 21e6);
    sendMouse(&chart, QEvent::MouseMove, slider - QPoint(2000, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m->Frequency(), 1e6);
    // steps is the slider's width in pixels, so each pixel is worth 20 MHz / steps. For example,
    // with 300 steps, 150 pixels past the start give 1 + 10 = 11 MHz.
    const int steps = chart.SliderRight() - chart.SliderLeft();
    sendMouse(&chart, QEvent::MouseMove, slider - QPoint(2000 - steps / 2, 0), Qt::NoButton,
              Qt::LeftButton);
    // The drag adds the pointer's steps to the frequency it started from (the sweep's start).
    const double atMiddle = 1e6 + (steps / 2) * (20e6 / steps);
    QCOMPARE(m->Frequency(), atMiddle);
    sendMouse(&chart, QEvent::MouseButtonRelease, slider, Qt::LeftButton, Qt::NoButton);
    // After the release, a plain move must neither change the frequency nor call UpdateMarker.
    const int updates = data.updates;
    sendMouse(&chart, QEvent::MouseMove, slider + QPoint(50, 0), Qt::NoButton, Qt::NoButton);
    QCOMPARE(m->Frequency(), atMiddle); // released: moving no longer drags
    QCOMPARE(data.updates, updates);
}

void TstSmithChart::inplaceEditorConfirmAndEscape()
{
    SpiralData data;
    ShownChart shown(data);
    // Double clicks and keys reach the editor only in an active window, so the test stops here if
    // activation failed.
    QVERIFY(shown.active);
    TrvSmithChart *chart = shown.chart;
    TscMarker *m = shown.addMarker(7e6, 5e6);

    const QPoint line = shown.lineOf(m);
    QVERIFY(!line.isNull());
    // A double click on the marker's line opens the in-place editor. It shows 7 - 5 = 2.000 MHz,
    // the offset from the reference.
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, line);
    TscFreqEdit *editor = chart->InplaceEditor();
    QTRY_VERIFY(editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("2.000")); // relative to the reference marker
    QCOMPARE(editor->UnitLabel()->Caption(), QStringLiteral("MHz"));

    // Escape closes the editor and leaves the frequency unchanged.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
    QCOMPARE(m->Frequency(), 7e6);

    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, line);
    QTRY_VERIFY(editor->isVisible());
    // The typed 3 is read as 3 MHz from the 5 MHz reference, so the marker moves to 8 MHz.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("3"));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(m->Frequency(), 8e6);

    // Focus moving to another widget confirms, and a text that is no number puts the marker
    // at the sweep's start.
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, line);
    QTRY_VERIFY(editor->isVisible());
    // A lone "-" is no number, so when the click elsewhere confirms it, the marker drops to the
    // sweep's start, 1 MHz. QTRY waits for the focus change to close the editor.
    editor->setText(QStringLiteral("-"));
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QTRY_VERIFY(!editor->isVisible());
    QCOMPARE(m->Frequency(), 1e6);
}

// A marker 7 MHz into the sweep; with a reference marker its line shows the difference.
void TstSmithChart::inplaceEditorTypingReplacesTheNumber_data()
{
    QTest::addColumn<double>("reference"); // 0: none
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expected");
    // The rows show that the typed suffix sets the unit: 2500k is 2.5 MHz. With a reference, the
    // value is added to it: 5 + 1.5 = 6.5 MHz.
    QTest::newRow("absolute") << 0.0 << QStringLiteral("7.000") << QStringLiteral("1.5M") << 1.5e6;
    QTest::newRow("kilohertz") << 0.0 << QStringLiteral("7.000") << QStringLiteral("2500k") << 2.5e6;
    QTest::newRow("above the reference") << 5e6 << QStringLiteral("2.000") << QStringLiteral("1.5M") << 6.5e6;
    // The sign stays: the new number is below the reference too.
    QTest::newRow("below the reference") << 10e6 << QStringLiteral("-3.000") << QStringLiteral("1.5M") << 8.5e6;
}

void TstSmithChart::inplaceEditorTypingReplacesTheNumber()
{
    QFETCH(double, reference);
    QFETCH(QString, number);
    QFETCH(QString, typed);
    QFETCH(double, expected);
    SpiralData data;
    ShownChart shown(data);
    QVERIFY(shown.active);
    TrvSmithChart *chart = shown.chart;
    TscMarker *m = shown.addMarker(7e6, reference);

    const QPoint line = shown.lineOf(m);
    QVERIFY(!line.isNull());
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, line);
    TscFreqEdit *editor = chart->InplaceEditor();
    // The focus must have reached the editor before typing, or the keys would go to the chart.
    QTRY_VERIFY(editor->hasFocus());
    QCOMPARE(editor->text(), number);
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(m->Frequency(), expected);
}

void TstSmithChart::fieldEnteredByTabSelectsTheNumber()
{
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *chart = new TrvSmithChart(&window);
    TscFreqEdit *field = chart->InplaceEditor();
    field->Set_Unit(QStringLiteral("Hz"));
    field->Set_Value(-2.5e6);
    // A value of -2.5e6 Hz is shown in MHz with ten digits: 2.500000000 has one before the point
    // and nine after it.
    QCOMPARE(field->text(), QStringLiteral("-2.500000000"));
    field->show();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    // The chart takes the focus on the way to its field.
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(chart->hasFocus());
    QTest::keyClick(chart, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    // Entering by Tab selects the digits but not the sign, so typing 4 gives -4.
    QCOMPARE(field->selectedText(), QStringLiteral("2.500000000"));
    QTest::keyClicks(field, QStringLiteral("4"));
    QCOMPARE(field->text(), QStringLiteral("-4"));
}

void TstSmithChart::localeChangesCaptions()
{
    SpiralData data;
    TrvSmithChart chart;
    QMenu menu;
    QAction *add = menu.addAction(QString());
    // The action is found by its data and starts with no text. The chart fills in the caption and
    // enables the action only while data is linked.
    add->setData(SmithCaption::AddMarker);
    chart.AttachPopupMenu(&menu);
    QVERIFY(!add->isEnabled());
    chart.LinkSmithChartData(&data);
    QVERIFY(add->isEnabled());
    QCOMPARE(add->text(), QStringLiteral("Add marker"));
    add->trigger();
    QCOMPARE(chart.GetMarkerCount(), 1);

    // A change of locale updates the menu text, the marker units, the parameter captions and the
    // text lines at once.
    chart.SetLocale(TscLocale::Russian);
    QCOMPARE(add->text(), QStringLiteral("Добавить маркер"));
    QCOMPARE(chart.GetMarkers(0)->Param(0).GetUnit(), QStringLiteral("Гц"));
    QCOMPARE(chart.ParamAttrs().Attrs(0).GetCaption(), QStringLiteral("Частота"));
    QVERIFY(chart.MarkerTextLine(1).endsWith(QStringLiteral("МГц")));
    chart.UnlinkSmithChartData();
    QVERIFY(!add->isEnabled());
}

void TstSmithChart::freqEditKeys()
{
    TrvSmithChart chart;
    TscFreqEdit *field = chart.InplaceEditor();
    field->Set_Unit(QStringLiteral("Hz"));
    field->clear();
    field->show();
    field->setFocus();

    // Keys are filtered: a point needs a digit before it, only one point is allowed, a letter that
    // is a prefix sets the multiplier and unit without entering the text, and any other letter is
    // consumed.
    QTest::keyClick(field, Qt::Key_Period);
    QCOMPARE(field->text(), QString()); // a lone point is no number
    QTest::keyClicks(field, QStringLiteral("1.5"));
    QTest::keyClick(field, Qt::Key_Period);
    QCOMPARE(field->text(), QStringLiteral("1.5")); // a second point is refused
    QTest::keyClick(field, 'M');
    QCOMPARE(field->text(), QStringLiteral("1.5"));
    QCOMPARE(field->UnitLabel()->Caption(), QStringLiteral("MHz"));
    double v = 0;
    QVERIFY(field->Get_Value(v));
    QCOMPARE(v, 1.5e6);
    QTest::keyClick(field, 'x'); // no prefix: consumed, nothing changes
    QCOMPARE(field->text(), QStringLiteral("1.5"));
    QCOMPARE(field->Multiplier(), 1e6);

    // "-" toggles the sign; the caret moves with it.
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_Minus);
    QCOMPARE(field->text(), QStringLiteral("-1.5"));
    QCOMPARE(field->cursorPosition(), 2);
    QTest::keyClick(field, Qt::Key_Minus);
    QCOMPARE(field->text(), QStringLiteral("1.5"));
    QCOMPARE(field->cursorPosition(), 1);

    QSignalSpy confirm(field, &TscFreqEdit::OnConfirm);
    QSignalSpy escape(field, &TscFreqEdit::OnEscape);
    // Return and Escape each emit their signal once, and neither changes the text.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(confirm.count(), 1);
    QCOMPARE(escape.count(), 1);
    QCOMPARE(field->text(), QStringLiteral("1.5"));

    // 0.0005 Hz is shown as 500 µHz with ten digits, 3 before the point and 7 after it. After
    // SetDigits(4), 999 Hz becomes 999.0.
    field->Set_Value(0.0005);
    QCOMPARE(field->text(), QStringLiteral("500.0000000")); // ten digits by default
    QCOMPARE(field->UnitLabel()->Caption(), QStringLiteral("\u00B5Hz"));
    field->SetDigits(4);
    field->Set_Value(999);
    QCOMPARE(field->text(), QStringLiteral("999.0"));
    QCOMPARE(field->UnitLabel()->Caption(), QStringLiteral("Hz"));
}

void TstSmithChart::freqEditRefusesPaste()
{
    TrvSmithChart chart;
    TscFreqEdit *field = chart.InplaceEditor();
    field->setText(QStringLiteral("2"));
    field->show();
    field->setFocus();
    // Both the clipboard and the selection are filled, so that Ctrl+V, Shift+Insert and a middle
    // click each have text to paste.
    QApplication::clipboard()->setText(QStringLiteral("12345"));
    QApplication::clipboard()->setText(QStringLiteral("12345"), QClipboard::Selection);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(field, Qt::MiddleButton);
    QCOMPARE(field->text(), QStringLiteral("2"));
    QVERIFY(!field->acceptDrops());
}

// The menu a user opens on the field offers no way to paste: its Paste (mnemonic P in Qt's own
// menu) is not there, and nothing of the clipboard reaches the field.
void TstSmithChart::freqEditMenuHasNoPaste()
{
    QWidget window;
    auto *chart = new TrvSmithChart(&window);
    TscFreqEdit *field = chart->InplaceEditor();
    field->setText(QStringLiteral("2"));
    field->show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    field->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("12345"));

    QStringList items;
    bool shown = false;
    // The right click opens a modal menu and does not return until the menu closes. This timer
    // fires inside the menu's own event loop, records the item texts without shortcuts or '&',
    // presses P, and closes the menu with Escape if it is still open, so the test cannot hang.
    QTimer::singleShot(0, &window, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                items << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        QTest::keyClick(menu, Qt::Key_P);
        if (QApplication::activePopupWidget() == menu)
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    // A right click on the field, through the window as the desktop delivers it.
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier,
                      field->mapTo(&window, QPoint(4, field->height() / 2)));
    // shown proves that the menu was really inspected, and the unchanged "2" proves that P pasted
    // nothing.
    QVERIFY(shown);
    QCOMPARE(field->text(), QStringLiteral("2"));
    QCOMPARE(items, (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
                                 QStringLiteral("Copy"), QStringLiteral("Delete"), QStringLiteral("Select All")}));
}

void TstSmithChart::standaloneFieldIgnoresChartOperations()
{
    TscFreqEdit field;
    field.Set_Unit(QStringLiteral("Hz"));
    field.setText(QStringLiteral("7"));
    // On a field that belongs to no chart, Set_Value leaves the text alone, and the prefix key
    // below sets no multiplier.
    field.Set_Value(3e6);
    QCOMPARE(field.text(), QStringLiteral("7"));
    field.show();
    field.setFocus();
    QTest::keyClick(&field, 'k');
    QCOMPARE(field.text(), QStringLiteral("7"));
    QCOMPARE(field.Multiplier(), 1.0);
}

void TstSmithChart::registeredUnderSamples()
{
    Rvsmithchart::Register();
    // Registering twice still gives one entry under Samples.
    Rvsmithchart::Register();
    const QList<const QMetaObject *> samples = RegisteredComponents(QStringLiteral("Samples"));
    QCOMPARE(samples.size(), 1);
    QCOMPARE(samples.front()->className(), "TrvSmithChart");
}

void TstSmithChart::screenshot()
{
    SpiralData data;
    data.withDb = true;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Smith chart"));
    auto *smith = new TrvSmithChart(&window);
    auto *polar = new TrvSmithChart(&window);
    smith->setGeometry(0, 0, 480, 440);
    polar->setGeometry(480, 0, 480, 440);
    window.resize(960, 440);
    polar->SetType(TscType::sctPolar);
    polar->SetLocale(TscLocale::Russian);
    // Both charts share one data source and get the same reference marker and two markers, one in
    // each type and locale.
    for (TrvSmithChart *chart : {smith, polar}) {
        chart->LinkSmithChartData(&data);
        chart->AddRefMarker()->SetFrequency(4e6);
        chart->AddMarker()->SetFrequency(9e6);
        chart->AddMarker()->SetFrequency(15.5e6);
        chart->UpdateChart();
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage picture = window.grab().toImage();
    // The picture is saved before the pixel count, so it is kept even when the count fails.
    QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/smith_chart.png")));
    // The trace colour reaches the screen.
    const QColor graph = QColor::fromRgb(0xFF, 0x9F, 0x00);
    int tracePixels = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            tracePixels += picture.pixelColor(x, y) == graph;
    QVERIFY(tracePixels > 200);
}

// QTEST_MAIN creates a full QApplication, which the widgets, the clipboard and the popup menus
// here all need.
QTEST_MAIN(TstSmithChart)
#include "tst_smith_chart.moc"
