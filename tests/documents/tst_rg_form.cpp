// The document window: opening, painting (pixel probes on the back buffer), zoom and scroll,
// markers by mouse and by typed distance, the read-outs and the main window's fields.
#include "documents/RGForm.h"
#include "documents/RGReadout.h"
#include "documents/RGView.h"
#include "documents/TdrFile.h"
#include "platform/AppCursors.h"
#include "localisation/Localize.h"
#include "support/DocumentHosts.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "TdrBytes.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr QRgb Yellow = 0xFFFFFF00;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Green = 0xFF008000;

bool columnHas(const QImage &image, int x, int fromY, int toY, QRgb colour)
{
    for (int y = fromY; y <= toY; ++y)
        if (image.pixel(x, y) == colour)
            return true;
    return false;
}
} // namespace

class RGFormTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString path;

    std::unique_ptr<TRGDoc> openDocument(QSize size = QSize(660, 500))
    {
        auto doc = std::make_unique<TRGDoc>();
        doc->setAttribute(Qt::WA_DeleteOnClose, false);
        doc->resize(size);
        if (!doc->Open(path))
            return nullptr;
        doc->show();
        QCoreApplication::processEvents();
        return doc;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // 100 m in metres, 1001 samples, pulse edge at sample 10, echo at 750.
        path = dir.filePath(QStringLiteral("line.3.tdr"));
        testfiles::writeBytes(path, tdrbytes::file(tdrbytes::header(), 1001, tdrbytes::trace(1001)));
    }

    void opensAndPaints()
    {
        auto doc = openDocument();
        QVERIFY(doc);
        QCOMPARE(doc->windowTitle(), path + QStringLiteral(" - cable-7"));
        QCOMPARE(doc->objectName(), QStringLiteral("RGDoc"));
        const QImage &image = doc->picture();
        QCOMPARE(image.size(), QSize(640, 480));
        const RGPaintGeometry &g = doc->lastPaint();
        QCOMPARE(g.plotHeight, 455);
        // The trace at the baseline between the pulse and the echo.
        const SampleMapping mapping({0, 1000}, 640);
        const int x = mapping.pixelOf(400) + 1;
        QVERIFY(columnHas(image, x, traceY(455, 127) - 1, traceY(455, 127) + 1, Yellow));
        // Border and frame in the text colour.
        QCOMPARE(image.pixel(0, 200), 0xFFFFFFFFu);
        QCOMPARE(image.pixel(639, 479), 0xFFFFFFFFu);
        QVERIFY(testfiles::artifactsFolder().size() > 0);
        image.save(testfiles::artifactsFolder() + QStringLiteral("/rg_document.png"));
    }

    void markersDrawnOnTheirSamples()
    {
        auto doc = openDocument();
        doc->data().MarkerPos = {300.0, 705.0};   // off the grid lines, which the XOR would tint
        doc->FormActivate();
        const QImage &image = doc->picture();
        const RGPaintGeometry &g = doc->lastPaint();
        const SampleMapping mapping({0, 1000}, 640);
        QCOMPARE(g.markerPixels[0], mapping.pixelOf(300));
        QCOMPARE(mapping.sampleAt(g.markerPixels[0]), 300);
        QVERIFY(columnHas(image, g.markerPixels[0], 2, g.plotHeight / 2, Red));
        QVERIFY(columnHas(image, g.markerPixels[1], 2, g.plotHeight / 2, Green));
        // The boxes on the axis are filled with the marker colours.
        QCOMPARE(image.pixel(g.markerPixels[0], g.plotHeight + 1), Red);
        QCOMPARE(image.pixel(g.markerPixels[1], g.plotHeight + 1), Green);
        // A marker outside the window keeps its pixel position but is not drawn.
        doc->data().ViewFirst = 400;
        doc->data().ViewLast = 600;
        doc->FormActivate();
        QVERIFY(doc->lastPaint().markerPixels[0] < 0);
        QVERIFY(doc->lastPaint().markerPixels[1] > 640);
    }

    void dragWritesTheHeaderMarker()
    {
        TestDocumentHost fields;
        auto doc = openDocument();
        doc->setHost(&fields);
        doc->data().MarkerPos = {300.0, 700.0};
        doc->FormActivate();
        QImage before = doc->picture();
        const int from = doc->lastPaint().markerPixels[0];
        const int to = from + 60;
        QWidget *image = doc->findChild<QWidget *>(QStringLiteral("DocImage"));
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(from + 3, 100));
        QTest::mouseMove(image, QPoint(to, 100));
        // While dragging, the XOR line has moved: the old column is clear, the new one red.
        QVERIFY(!columnHas(doc->picture(), from, 2, 200, Red));
        QVERIFY(columnHas(doc->picture(), to, 2, 200, Red));
        QVERIFY(image->toolTip().startsWith(QStringLiteral("Loss=")));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(to, 100));

        QCOMPARE(to, 252);   // marker 1 at sample 300 of 0..1000 is pixel 300 x 640 / 1000 = 192
        const double expected = 393.75;   // pixel 252 x 1000 / 640
        QCOMPARE(doc->data().MarkerPos[0], expected);
        // Marker1, little-endian, reads back within half a stored step (1000 / 256 samples) and
        // the reading's rounding down.
        const QByteArray header = doc->data().Header.toBytes();
        const std::uint16_t stored = std::uint16_t(std::uint8_t(header[21]) | std::uint8_t(header[22]) << 8);
        QVERIFY(std::abs(markerFromStored(stored, 1001, 16) - expected) < 1000.0 / 256 / 2 + 1);
        QVERIFY(doc->data().Modified);
        QVERIFY(doc->windowTitle().endsWith(QStringLiteral(" *")));
        // The 100 m trace has its pulse edge at sample 10, so the whole is 10000 / 99 m long and
        // sample s lies (10 s - 100) / 99 m from the edge: 3837.5 / 99 = 38.76 m; marker 2 at
        // sample 700 lies (7000 - 3937.5) / 99 = 30.93 m further on.
        QCOMPARE(fields.markers[0], QStringLiteral("38.76 "));
        QCOMPARE(fields.status, QStringLiteral("Расстояние между маркерами -  30.93 м"));
        QVERIFY(before != doc->picture());
    }

    void dragPastTheEdges()
    {
        auto doc = openDocument();
        doc->data().MarkerPos = {300.0, 700.0};
        doc->FormActivate();
        QWidget *image = doc->findChild<QWidget *>(QStringLiteral("DocImage"));
        const int x2 = doc->lastPaint().markerPixels[1];
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(x2, 50));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(5000, 50));
        QCOMPARE(doc->data().MarkerPos[1], 1000.0);   // the last visible sample position
        const int x1 = doc->lastPaint().markerPixels[0];
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(x1, 50));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(-300, 50));
        QCOMPARE(doc->data().MarkerPos[0], 0.0);   // ViewFirst
    }

    void nearMarkersGrabMarkerTwo()
    {
        auto doc = openDocument();
        doc->data().MarkerPos = {500.0, 508.0};   // about 5 pixels apart
        doc->FormActivate();
        QWidget *image = doc->findChild<QWidget *>(QStringLiteral("DocImage"));
        const int between = (doc->lastPaint().markerPixels[0] + doc->lastPaint().markerPixels[1]) / 2;
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(between, 50));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(between + 100, 50));
        QCOMPARE(doc->data().MarkerPos[0], 500.0);
        QVERIFY(doc->data().MarkerPos[1] > 600.0);
    }

    void armedMarkerPlacedByClickAndEscCancels()
    {
        auto doc = openDocument();
        QWidget *image = doc->findChild<QWidget *>(QStringLiteral("DocImage"));
        doc->BeginSetMarker(1);
        QCOMPARE(doc->armedMarker(), 1);
        QTest::keyClick(doc.get(), Qt::Key_Escape);
        QCOMPARE(doc->armedMarker(), -1);
        QCOMPARE(doc->data().Header.Marker2, std::uint16_t(0));

        // A right click inside the picture keeps the marker armed; outside it disarms.
        doc->BeginSetMarker(0);
        QTest::mousePress(image, Qt::RightButton, Qt::NoModifier, QPoint(320, 60));
        QTest::mouseRelease(image, Qt::RightButton, Qt::NoModifier, QPoint(320, 60));
        QCOMPARE(doc->armedMarker(), 0);
        QTest::mousePress(image, Qt::RightButton, Qt::NoModifier, QPoint(-20, 60));
        QTest::mouseRelease(image, Qt::RightButton, Qt::NoModifier, QPoint(-20, 60));
        QCOMPARE(doc->armedMarker(), -1);

        // While armed, the pointer over the picture is the program's marker-placing cursor.
        RegisterCursor(MarkerCursorNumber, MarkerPlacingCursor());
        doc->BeginSetMarker(1);
        QTest::mouseMove(image, QPoint(320, 60));
        QCOMPARE(image->cursor().shape(), Qt::BitmapCursor);
        QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(320, 60));
        QCOMPARE(doc->armedMarker(), -1);
        QCOMPARE(doc->data().MarkerPos[1], 500.0);
        QCOMPARE(doc->data().Header.Marker2, std::uint16_t(128));   // 500 x 256 / 1000
    }

    void typedMarkerDistances_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("stored");
        // 100 m after the pulse edge at sample 10; the pre-pulse adds 100 x 10 / 990 m. Stored:
        // the whole sample x 256 / 1000, rounded up.
        QTest::newRow("25 m from the edge") << "25" << true << 25.0 << 66;        // 257.5 samples
        QTest::newRow("into the pre-pulse") << "-0.5" << true << -0.5 << 2;       // 5.05
        QTest::newRow("no number: the marker stays") << "abc" << false << 0.0 << 0;
        QTest::newRow("a number first") << "0m" << true << 0.0 << 3;              // 10
        QTest::newRow("the far end") << "100" << true << 100.0 << 256;            // 1000
        QTest::newRow("beyond the length") << "100.1" << false << 0.0 << 0;
        QTest::newRow("before the start") << "-2" << false << 0.0 << 0;
    }

    void typedMarkerDistances()
    {
        QFETCH(QString, text);
        QFETCH(bool, placed);
        TestDocumentHost fields;
        auto doc = openDocument();
        doc->setHost(&fields);
        const std::uint16_t before = doc->data().Header.Marker1;
        fields.markers[0] = text;
        doc->ApplyPanelValue(0);
        QCOMPARE(doc->data().Modified, placed);
        if (!placed) {
            QCOMPARE(doc->data().Header.Marker1, before);
            return;
        }
        QFETCH(double, distance);
        const double prePulse = 100.0 * 10 / 990;
        QCOMPARE(doc->data().PrePulse, prePulse);
        const double position = 1000 * (distance + prePulse) / (100.0 + prePulse);
        QVERIFY2(std::abs(doc->data().MarkerPos[0] - position) < 1e-6, qPrintable(QString::number(doc->data().MarkerPos[0])));
        QFETCH(int, stored);
        QCOMPARE(doc->data().Header.Marker1, std::uint16_t(stored));
    }

    void rangeFromTheRangeList()
    {
        TestDocumentHost host;
        host.range = 5;   // the sixth item of the range list
        auto doc = openDocument();
        doc->setHost(&host);
        doc->ApplyPanelValue(4);
        QCOMPARE(int(doc->data().Header.RangeExp), 5);
        // No item chosen: the range stays.
        host.range = -1;
        doc->ApplyPanelValue(4);
        QCOMPARE(int(doc->data().Header.RangeExp), 5);
    }

    void hoverReadouts()
    {
        TestDocumentHost fields;
        auto doc = openDocument();
        doc->setHost(&fields);
        doc->data().MarkerPos = {300.0, 760.0};
        doc->FormActivate();
        QWidget *image = doc->findChild<QWidget *>(QStringLiteral("DocImage"));
        // Pixel 100 of 640 over samples 0..1000 is sample 156, (1560 - 100) / 99 = 14.75 m from
        // the pulse edge (the trace is 10000 / 99 m long, its edge at sample 10).
        QTest::mouseMove(image, QPoint(100, 100));
        QCOMPARE(image->toolTip(), QStringLiteral(" 14.75 м"));
        // Near marker 2 (sample 760, pixel 486, whose sample is 759 and 75.66 m away): the echo
        // there is 180, 53 above the baseline 127; the peak is 230 - 127 = 103 and the gain 6 dB,
        // so the loss is |20 lg 103 - 20 lg 53 + 6| = 11.8 dB.
        QCOMPARE(doc->lastPaint().markerPixels[1], 486);
        QTest::mouseMove(image, QPoint(490, 100));
        QCOMPARE(image->toolTip(), QStringLiteral("11.8 дБ, X= 75.66 м"));
    }

    void zoomScrollAndWholeTrace()
    {
        auto doc = openDocument();
        QScrollBar *bar = doc->findChild<QScrollBar *>(QStringLiteral("DocScroll"));
        QVERIFY(!bar->isVisible());
        doc->Zoom(1);
        QCOMPARE(doc->data().ViewFirst, 250);
        QCOMPARE(doc->data().ViewLast, 750);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 501);
        QCOMPARE(doc->picture().height(), 480 - 17);   // the bar takes its place at once
        bar->setValue(600);
        QCOMPARE(doc->data().ViewFirst, 501);
        QCOMPARE(doc->data().ViewLast, 1001);
        QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(doc.get(), &wheel);
        QCOMPARE(doc->data().ViewFirst, 501 - 100);
        QWheelEvent shiftWheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 240), Qt::NoButton,
                               Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(doc.get(), &shiftWheel);
        QCOMPARE(doc->data().ViewLast - doc->data().ViewFirst, 124);
        doc->popupMenu1()->findChild<QAction *>(QStringLiteral("N5"))->trigger();
        QCOMPARE(doc->data().ViewFirst, 0);
        QCOMPARE(doc->data().ViewLast, 1000);
        QVERIFY(!bar->isVisible());
        QCOMPARE(doc->picture().height(), 480);
    }

    void showArea()
    {
        auto doc = openDocument();
        doc->data().MarkerPos = {200.0, 100.0};
        doc->popupMenu1()->findChild<QAction *>(QStringLiteral("N2"))->trigger();
        QCOMPARE(doc->data().ViewFirst, 90);
        QCOMPARE(doc->data().ViewLast, 210);
    }

    void areaSelection()
    {
        TestDocumentHost fields;
        auto doc = openDocument();
        doc->setHost(&fields);
        QWidget *image = doc->findChild<QWidget *>(QStringLiteral("DocImage"));
        doc->BeginAreaSelect();
        QVERIFY(fields.areaSelecting);
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(448, 100));
        QTest::mouseMove(image, QPoint(300, 100));
        QTest::mouseMove(image, QPoint(192, 100));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(192, 100));
        QVERIFY(!doc->areaSelecting());
        QVERIFY(!fields.areaSelecting);
        QCOMPARE(doc->data().ViewFirst, 300);
        QCOMPARE(doc->data().ViewLast, 700);
        // No band is left on the picture.
        QVERIFY(!columnHas(doc->picture(), 320, 100, 110, 0xFFFFFFFF));

        doc->BeginAreaSelect();
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(105, 100));
        QCOMPARE(doc->data().ViewFirst, 300);   // 10 samples or fewer: unchanged
        QCOMPARE(doc->data().ViewLast, 700);
    }

    void backgroundDocumentKeepsItsName()
    {
        TestDocumentHost fields;
        auto front = openDocument();
        auto back = openDocument();
        front->setHost(&fields);
        back->setHost(&fields);
        fields.shown = front.get();
        front->FormActivate();
        // The front document shows its name and tints the marker fields in a light shade of
        // its marker colours (red, green).
        QCOMPARE(fields.name, QStringLiteral("cable-7"));
        QCOMPARE(fields.nameShown, 1);
        QCOMPARE(fields.markerTints, (std::array<std::uint32_t, 2>{0x6060FF, 0x60E060}));
        fields.name = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
        front->ApplyPanelValue(2);
        back->ApplyPanelValue(2);
        back->ApplyPanelValue(3);
        QCOMPARE(front->data().Header.name(), QStringLiteral("ABCDEFGHIJKLMNO"));
        QCOMPARE(int(front->data().Header.NameLen), 15);
        QVERIFY(front->data().Modified);
        QCOMPARE(back->data().Header.name(), QStringLiteral("cable-7"));
        QVERIFY(!back->data().Modified);
        // A background document's refresh leaves the fields alone.
        fields.markers[0] = QStringLiteral("front");
        back->FormActivate();
        QCOMPARE(fields.markers[0], QStringLiteral("front"));
        QCOMPARE(fields.nameShown, 1);
    }

    // The name and its length change together; a save stores the document's name, never a
    // name typed into the field and not applied.
    void nameAndItsLengthTravelTogether_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("mode");   // the panel value applied before the save; -1: none
        QTest::addColumn<QString>("reopened");
        QTest::newRow("typed, not applied") << "Line A renamed" << -1 << "cable-7";
        QTest::newRow("applied as the name") << "Line A renamed" << 2 << "Line A renamed";
        QTest::newRow("applied with the caption") << "Line A renamed" << 3 << "Line A renamed";
        QTest::newRow("a shorter name") << "Line" << 3 << "Line";
        QTest::newRow("a longer name is cut to 15") << "Line A, renamed twice" << 3 << "Line A, renamed";
    }

    void nameAndItsLengthTravelTogether()
    {
        QFETCH(QString, typed);
        QFETCH(int, mode);
        QFETCH(QString, reopened);
        TestDocumentHost fields;
        auto doc = openDocument();
        doc->setHost(&fields);
        const QString copy = dir.filePath(QStringLiteral("renamed.tdr"));
        doc->data().FileName = copy;
        fields.name = typed;
        if (mode >= 0)
            doc->ApplyPanelValue(mode);
        QVERIFY(doc->SaveToFile());
        QCOMPARE(doc->windowTitle(), copy + QStringLiteral(" - ") + reopened);
        TRGDoc again;
        QVERIFY(again.Open(copy));
        QCOMPARE(again.data().Header.name(), reopened);
        QCOMPARE(int(again.data().Header.NameLen), int(reopened.size()));
    }

    void markersOfOlderFilesReadAsBefore()
    {
        // Files written by earlier versions stored a marker at p as p x 2^(E - n - 15): the
        // reading is unchanged, so they open as they always did.
        QByteArray header = tdrbytes::header();   // N = 1001, n = 3, E = 16
        tdrbytes::put16(header, 21, 125);   // marker 1 dragged to sample 500
        tdrbytes::put16(header, 17, 200);   // marker 2 dragged to sample 800
        const QString old = dir.filePath(QStringLiteral("old.tdr"));
        testfiles::writeBytes(old, tdrbytes::file(header, 1001, tdrbytes::trace(1001)));
        TRGDoc doc;
        QVERIFY(doc.Open(old));
        QCOMPARE(doc.data().MarkerPos[0], 488.0);   // floor(1000 x 125 / 256)
        QCOMPARE(doc.data().MarkerPos[1], 781.0);   // floor(1000 x 200 / 256)
    }

    void savesBackUnchanged()
    {
        auto doc = openDocument();
        const QString copy = dir.filePath(QStringLiteral("copy.tdr"));
        doc->data().FileName = copy;
        doc->data().Modified = true;
        QVERIFY(doc->SaveToFile());
        QVERIFY(!doc->data().Modified);
        QVERIFY(!doc->windowTitle().endsWith(QStringLiteral("*")));
        QByteArray expected = testfiles::readBytes(path);
        expected[149] = char(230 - 127);   // the peak as decoded
        QCOMPARE(testfiles::readBytes(copy), expected);
    }

    void failedSaveReportsAndKeepsModified()
    {
        ScopedScriptedPrompter prompter;
        auto doc = openDocument();
        doc->data().FileName = dir.path();   // a folder cannot be written over
        doc->data().Modified = true;
        QVERIFY(!doc->SaveToFile());
        QVERIFY(doc->data().Modified);
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages[0].text, QStringLiteral("Не удается сохранить файл по неизвестной причине!"));
        QCOMPARE(prompter->messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(prompter->messages[0].icon, prompt::Icon::Error);
    }

    void openFailureKeepsTheNameAndShowsNothing()
    {
        ScopedScriptedPrompter prompter;
        const QString bad = dir.filePath(QStringLiteral("bad.tdr"));
        testfiles::writeBytes(bad, tdrbytes::file(tdrbytes::header(), 500, tdrbytes::trace(499)));
        TRGDoc doc;
        QVERIFY(!doc.Open(bad));
        QCOMPARE(doc.data().FileName, bad);
        QCOMPARE(doc.OpenFailureReason(), QStringLiteral("Причина: Ошибка чтения данных!"));
        QVERIFY(!doc.data().Loaded);
        QVERIFY(prompter->messages.isEmpty());
        QVERIFY(!doc.Open(dir.filePath(QStringLiteral("missing.tdr"))));
        QCOMPARE(doc.OpenFailureReason(), QStringLiteral("Не удается открыть файл по неизвестной причине!"));
    }

    void signalsCarryTheDocument()
    {
        auto doc = openDocument();
        TRGDoc *activated = nullptr;
        TRGDoc *destroyed = nullptr;
        connect(doc.get(), &TRGDoc::activated, this, [&](TRGDoc *d) { activated = d; });
        connect(doc.get(), &TRGDoc::documentDestroyed, this, [&](TRGDoc *d) { destroyed = d; });
        doc->ShowAndActivate();
        QCOMPARE(activated, doc.get());
        TRGDoc *raw = doc.get();
        doc.reset();
        QCOMPARE(destroyed, raw);
    }

    void exchangeGate()
    {
        ExchangeGate gate;
        TestDocumentHost host;
        auto doc = openDocument();
        doc->setHost(&host);
        doc->setExchangeGate(gate);
        doc->BeginSetMarker(0);
        QVERIFY(!gate.isOpen());
        doc->BeginSetMarker(1);   // armed again: still one pause
        doc->CancelSetMarker();
        QVERIFY(gate.isOpen());
        // The document's own menu pauses while it is open.
        QMenu *menu = doc->popupMenu1();
        menu->popup(doc->mapToGlobal(QPoint(50, 50)));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!gate.isOpen());
        menu->hide();
        QVERIFY(gate.isOpen());
        // The area selection pauses until the area is chosen, or given up.
        doc->BeginAreaSelect();
        QVERIFY(!gate.isOpen());
        doc->CancelSetMarker();
        QVERIFY(!gate.isOpen());
        // A document destroyed while it pauses gives the exchange back.
        doc.reset();
        QVERIFY(gate.isOpen());
        // A document on its own has no gate: its marker work pauses nothing.
        auto alone = openDocument();
        alone->setHost(&host);
        alone->BeginSetMarker(0);
        QVERIFY(gate.isOpen());
    }

    void translatedByComponentName()
    {
        const QString language = dir.filePath(QStringLiteral("en.loc"));
        testfiles::writeCp1251Lines(language, {"FORM.RGDoc.N3.MENUITEM = Zoom in", "FORM.RGDoc.N6.MENUITEM = Cancel marker",
                                               "FORM.RGDoc.N1.MENUITEM = Set marker..."});
        LoadLanguageFile(language, QStringLiteral("en"));
        auto doc = openDocument();
        LoadLanguageFile(QString(), QString());
        QCOMPARE(doc->popupMenu1()->findChild<QAction *>(QStringLiteral("N3"))->text(), QStringLiteral("Zoom in"));
        QCOMPARE(doc->popupMenu2()->findChild<QAction *>(QStringLiteral("N6"))->text(), QStringLiteral("Cancel marker"));
        QCOMPARE(doc->popupMenu1()->findChild<QMenu *>(QStringLiteral("N1"))->title(), QStringLiteral("Set marker..."));
    }

    // A crafted header (huge range and marker exponents) paints without hanging or crashing.
    void craftedHeaderPaints()
    {
        QByteArray h = tdrbytes::header();
        tdrbytes::put8(h, 80, 255);   // RangeExp
        tdrbytes::put8(h, 34, 0);     // ScaleExp: markers far outside the trace
        tdrbytes::put16(h, 17, 0xFFFF);
        tdrbytes::put16(h, 21, 0xFFFF);
        tdrbytes::put16(h, 30, 77);   // pulse code past the table
        tdrbytes::put8(h, 148, 9);    // unknown unit
        const QString crafted = dir.filePath(QStringLiteral("crafted.tdr"));
        testfiles::writeBytes(crafted, tdrbytes::file(h, 65535, tdrbytes::trace(65535)));
        TRGDoc doc;
        doc.resize(660, 500);
        QVERIFY(doc.Open(crafted));
        doc.show();
        doc.Zoom(-3);
        doc.Zoom(12);
        QWidget *image = doc.findChild<QWidget *>(QStringLiteral("DocImage"));
        QTest::mouseMove(image, QPoint(200, 100));
        QVERIFY(!doc.picture().isNull());
    }
};

QTEST_MAIN(RGFormTest)
#include "tst_rg_form.moc"
