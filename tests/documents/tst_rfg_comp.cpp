// The comparison window: set-up from copies, the reference and compared choices (each box
// omits the other's choice), the order of the front traces, the arrows and their resets, the
// view commands, the splitter, and a picture of three compared traces.
#include "documents/RFGComp.h"
#include "documents/RFGView.h"
#include "support/DocumentHosts.h"
#include "support/ScrollArrows.h"
#include "support/TestFiles.h"
#include "RFGCopies.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <memory>

namespace {
constexpr std::array<std::uint32_t, 3> ListColours = {0x00FFFF, 0xFF0000, 0x0000FF};

RFGCopy named(RFGCopy copy, const QString &name)
{
    copy.params.Name = name;
    return copy;
}

RFGCopy measured(const QString &name, int k, int units = 0)
{
    return named(copyOf(2000, 1000.0, 3 * k,
                        [k](int i) { return measuredShape(i, 50 + 10 * k, 1200 + 20 * k, k); },
                        ListColours[size_t(k % 3)], units),
                 name);
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The main window as the compare command hands it over.
struct Host {
    TestDocumentHost fields;
    QLineEdit outside;   // a control of the main window that can take the focus
    // The comparison frees itself when closed; the pointer follows it.
    QPointer<TRFGCompForm> form = new TRFGCompForm;

    explicit Host(const std::vector<RFGCopy> &copies, QSize size = QSize(900, 600))
    {
        form->setHost(&fields);
        for (const RFGCopy &copy : copies)
            form->AddCopy(copy);
        form->resize(size);
        form->show();
        form->activateWindow();
        // Focus events, and with them the active view, need the window to be the active one.
        if (!QTest::qWaitForWindowActive(form))
            qWarning("the comparison window did not become active");
        form->Setup();
    }
    ~Host() { delete form.data(); }

    QComboBox *box(const char *name) const { return form->findChild<QComboBox *>(QLatin1String(name)); }
    QScrollBar *bar(const char *name) const { return form->findChild<QScrollBar *>(QLatin1String(name)); }
    const RFGTraces &upper() const { return form->upperView()->Traces; }
    int difference(int i) const { return std::uint8_t(form->data().Difference[i]); }
};
} // namespace

class RFGCompTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setupFillsBothViews()
    {
        Host host({measured("A", 0), measured("B", 1), measured("C", 2)});
        QCOMPARE(host.form->objectName(), QStringLiteral("RFGCompForm"));
        QCOMPARE(host.form->windowTitle(), QStringLiteral("Сравнение рефлектограмм"));
        QCOMPARE(host.upper().TraceCount, 3);
        QCOMPARE(host.form->lowerView()->Traces.TraceCount, 1);
        QVERIFY(!host.form->lowerView()->LossReadout);
        QVERIFY(host.form->upperView()->LossReadout);
        // Edges at 50, 60 and 70: the traces are drawn from the earliest.
        QCOMPARE(host.upper().TraceEdge[1], 60);
        QCOMPARE(host.upper().FirstEdge, 50);
        QCOMPARE(host.form->upperView()->Origin, 50 * 1000.0 / 2000);
        QCOMPARE(host.form->lowerView()->Origin, host.form->upperView()->Origin);
        const TRGParams &block = host.form->data().Params[RFGComparisonData::DifferenceBlock];
        QCOMPARE(block.Length, 1000.0);
        QCOMPARE(block.Count, 2000);
        QCOMPARE(host.form->data().Difference.size(), 2000);
        QCOMPARE(host.form->upperView()->Host, &host.fields);
        QCOMPARE(host.form->lowerView()->Host, &host.fields);
    }

    void choiceBoxesOmitEachOthersChoice()
    {
        Host host({measured("A", 0), measured("B", 1), measured("C", 2), measured("D", 0)});
        QComboBox *reference = host.box("ComboBox1");
        QComboBox *compared = host.box("ComboBox2");
        QCOMPARE(itemsOf(reference), (QStringList{"A", "C", "D"}));
        QCOMPARE(reference->currentText(), QStringLiteral("A"));
        QCOMPARE(itemsOf(compared), (QStringList{"B", "C", "D"}));
        QCOMPARE(compared->currentText(), QStringLiteral("B"));
        QCOMPARE(host.upper().Order[0], 0);
        QCOMPARE(host.upper().Order[1], 1);

        // The user picks D as the compared trace: the reference box gives up D and takes B back.
        Q_EMIT compared->activated(2);
        QCOMPARE(host.form->data().Compared, 3);
        QCOMPARE(itemsOf(reference), (QStringList{"A", "B", "C"}));
        QCOMPARE(reference->currentText(), QStringLiteral("A"));
        QCOMPARE(compared->currentText(), QStringLiteral("D"));
        QCOMPARE(host.upper().Order[0], 0);
        QCOMPARE(host.upper().Order[1], 3);

        // Then C as the reference: C goes to the front, D stays right behind it.
        Q_EMIT reference->activated(2);
        QCOMPARE(host.form->data().Reference, 2);
        QCOMPARE(itemsOf(reference), (QStringList{"A", "B", "C"}));
        QCOMPARE(reference->currentText(), QStringLiteral("C"));
        QCOMPARE(itemsOf(compared), (QStringList{"A", "B", "D"}));
        QCOMPARE(compared->currentText(), QStringLiteral("D"));
        QCOMPARE(host.upper().Order[0], 2);
        QCOMPARE(host.upper().Order[1], 3);
        QVERIFY(std::is_permutation(host.upper().Order.begin(), host.upper().Order.begin() + 4,
                                    std::array{0, 1, 2, 3}.begin()));

        // A choice the program makes is no user choice.
        compared->setCurrentIndex(0);
        QCOMPARE(host.form->data().Compared, 3);
    }

    void frontTraceIsDrawnOverTheOthers()
    {
        // Two copies that are the same trace: only the front one's colour shows.
        const RFGCopy same = copyOf(1000, 1000.0, 0, [](int i) { return 127 + (i / 10) % 40; });
        RFGCopy yellow = named(same, "Y");
        yellow.colour = 0x00FFFF;
        RFGCopy blue = named(same, "B");
        blue.colour = 0xFF0000;
        RFGCopy green = named(same, "G");
        green.colour = 0x008000;
        Host host({yellow, blue, green});
        const auto countColour = [](const QImage &image, QRgb colour) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixel(x, y) == colour;
            return n;
        };
        const int yellowInFront = countColour(host.form->upperView()->Image, 0xFFFFFF00);
        QVERIFY(yellowInFront > 500);
        QVERIFY(countColour(host.form->upperView()->Image, 0xFF0000FF) < yellowInFront / 20);
        host.form->ComboBox2CloseUp(1);   // "G" becomes the compared trace, so that
        host.form->ComboBox1CloseUp(1);   // "B" can become the reference
        const int blueInFront = countColour(host.form->upperView()->Image, 0xFF0000FF);
        QVERIFY(blueInFront > 500);
        QVERIFY(countColour(host.form->upperView()->Image, 0xFFFFFF00) < blueInFront / 20);
        QCOMPARE(host.difference(500), 127);
    }

    void singleCopyComparesWithItself()
    {
        Host host({measured("A", 1)});
        QCOMPARE(itemsOf(host.box("ComboBox1")), QStringList{"A"});
        QCOMPARE(host.box("ComboBox2")->count(), 0);
        QCOMPARE(host.form->data().Difference, QByteArray(2000, char(127)));
        host.form->clickArrow(1, 15);   // there is no compared trace of its own to move
        QCOMPARE(host.form->data().Difference, QByteArray(2000, char(127)));
    }

    void arrowsMoveTheComparedTrace()
    {
        const RFGCopy flat227 = copyOf(1000, 1000.0, 0, [](int) { return 227; });
        Host host({named(flat227, "A"), named(flat227, "B"), named(flat227, "C")});
        QCOMPARE(host.difference(500), 127);
        host.form->clickArrow(3, 12);   // scale 1.2: 100 -> 120
        QCOMPARE(host.upper().Slots[1].YScale, 1.2);
        QCOMPARE(host.difference(500), 107);
        host.form->clickArrow(1, 12);   // shift by 4 on top of it
        QCOMPARE(host.upper().Slots[1].YShift, 4.0);
        QCOMPARE(host.difference(500), 103);

        // The scales belong to each copy's slot; the arrows stay where they are.
        host.form->ComboBox2CloseUp(1);   // C
        QCOMPARE(host.upper().Order[1], 2);
        QCOMPARE(host.upper().Slots[2].YScale, 1.0);
        QCOMPARE(host.difference(500), 127);
        QCOMPARE(host.form->arrowPosition(3), 12);
        host.form->ComboBox2CloseUp(0);   // B again, still scaled and shifted
        QCOMPARE(host.difference(500), 103);

        // "Сбр" of the position, then of the scale.
        host.form->upperView()->setFocus();
        host.form->Button1Click();
        QCOMPARE(host.upper().Slots[1].YShift, 0.0);
        QCOMPARE(host.upper().Slots[1].XShift, 0.0);
        QCOMPARE(host.difference(500), 107);
        QCOMPARE(host.form->arrowPosition(1), 10);
        QCOMPARE(host.form->arrowPosition(3), 12);
        host.form->Button2Click();
        QCOMPARE(host.upper().Slots[1].YScale, 1.0);
        QCOMPARE(host.form->arrowPosition(3), 10);
        QCOMPARE(host.difference(500), 127);
        QCOMPARE(host.form->activeView(), host.form->upperView());

        // A real click on the vertical scale arrow's upper button raises it by one.
        QScrollBar *upDown3 = host.bar("UpDown3");
        QTest::mouseClick(upDown3, Qt::LeftButton, {}, QPoint(upDown3->width() / 2, 3));
        QCOMPARE(host.form->arrowPosition(3), 11);
        QCOMPARE(host.upper().Slots[1].YScale, 1.1);
        QCOMPARE(host.difference(500), 117);
        QScrollBar *upDown4 = host.bar("UpDown4");
        QTest::mouseClick(upDown4, Qt::LeftButton, {}, QPoint(upDown4->width() - 3, upDown4->height() / 2));
        QCOMPARE(host.form->arrowPosition(4), 11);
        QCOMPARE(host.upper().Slots[1].XScale, 1.0 / 1.02);
    }

    // Each arrow clicked where the style draws it: the vertical up-downs rise with their top
    // arrow, the horizontal ones with their right arrow; the compared trace follows.
    void eachArrowStepsItsWay_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<int>("position");
        QTest::newRow("UpDown1 top") << 1 << int(QStyle::SC_ScrollBarSubLine) << 11;
        QTest::newRow("UpDown1 bottom") << 1 << int(QStyle::SC_ScrollBarAddLine) << 9;
        QTest::newRow("UpDown2 left") << 2 << int(QStyle::SC_ScrollBarSubLine) << 9;
        QTest::newRow("UpDown2 right") << 2 << int(QStyle::SC_ScrollBarAddLine) << 11;
        QTest::newRow("UpDown3 top") << 3 << int(QStyle::SC_ScrollBarSubLine) << 11;
        QTest::newRow("UpDown3 bottom") << 3 << int(QStyle::SC_ScrollBarAddLine) << 9;
        QTest::newRow("UpDown4 left") << 4 << int(QStyle::SC_ScrollBarSubLine) << 9;
        QTest::newRow("UpDown4 right") << 4 << int(QStyle::SC_ScrollBarAddLine) << 11;
    }
    void eachArrowStepsItsWay()
    {
        QFETCH(int, n);
        QFETCH(int, arrow);
        QFETCH(int, position);
        Host host({measured("A", 0), measured("B", 1)});
        QScrollBar *bar = host.bar(qPrintable(QStringLiteral("UpDown%1").arg(n)));
        clickScrollArrow(bar, QStyle::SubControl(arrow));
        QCOMPARE(host.form->arrowPosition(n), position);
        const TraceSlot &slot = host.upper().Slots[1];
        switch (n) {
        case 1: QCOMPARE(slot.YShift, verticalShiftFor(position)); break;
        case 2: QCOMPARE(slot.XShift, horizontalShiftFor(position)); break;
        case 3: QCOMPARE(slot.YScale, verticalScaleFor(position)); break;
        default: QCOMPARE(slot.XScale, horizontalScaleFor(position)); break;
        }
    }

    // The wheel turned away from the user raises a vertical up-down, as its top arrow does.
    void wheelRaisesAVerticalArrow()
    {
        Host host({measured("A", 0), measured("B", 1)});
        QScrollBar *bar = host.bar("UpDown1");
        turnWheel(bar, 1);
        QCOMPARE(host.form->arrowPosition(1), 11);
        QCOMPARE(host.upper().Slots[1].YShift, verticalShiftFor(11));
    }

    void viewCommandsActOnTheActiveView()
    {
        Host host({measured("A", 0), measured("B", 1)});
        TRFGView *upper = host.form->upperView();
        TRFGView *lower = host.form->lowerView();
        lower->setFocus();
        QCOMPARE(host.form->activeView(), lower);
        host.form->N3Click();
        QCOMPARE(upper->Window.ViewStart, 250.0);
        QCOMPARE(lower->Window.ViewEnd, 750.0);
        host.form->N5Click();
        QCOMPARE(upper->Window, RFGWindow{});
        QCOMPARE(lower->Window, RFGWindow{});

        // "Показать область" around the active view's markers, in both views.
        lower->MarkerDist = {400.0, 600.0};
        host.form->N2Click();
        QCOMPARE(upper->Window.ViewStart, 380.0);
        QCOMPARE(upper->Window.ViewEnd, 620.0);
        QVERIFY(!upper->ScrollBar->isHidden());
        lower->MarkerDist = {400.0, 400.5};   // too close: nothing
        host.form->N2Click();
        QCOMPARE(lower->Window.ViewEnd, 620.0);

        // Arming a marker from the menu, then Esc.
        host.form->N21Click();
        QCOMPARE(lower->DragMarker, 1);
        QCOMPARE(lower->currentMenu(), host.form->popupMenu2());
        QTest::keyClick(lower, Qt::Key_Escape);
        QCOMPARE(lower->DragMarker, -1);
        QCOMPARE(lower->currentMenu(), host.form->popupMenu1());

        // The typed marker distances go to the active view and its linked one.
        host.fields.markers[0] = QStringLiteral("300");
        host.form->SetMarkersFromEdits(0);
        QCOMPARE(lower->MarkerDist[0], 300.0 + lower->Origin);
        QCOMPARE(upper->MarkerDist[0], lower->MarkerDist[0]);
        // The focus moving to the main window's field leaves the view active for the commands.
        host.outside.setFocus();
        QCOMPARE(host.form->activeView(), lower);
        host.form->BeginAreaSelect();
        QVERIFY(lower->AreaSelect);
        QVERIFY(host.fields.areaSelecting);
    }

    void differenceReadsInTheReferencesUnit()
    {
        Host host({measured("A", 0, 1), measured("B", 1, 1)});
        TRFGView *lower = host.form->lowerView();
        QCOMPARE(host.form->data().Params[RFGComparisonData::DifferenceBlock].Units, 1);
        lower->MouseMove(100, 50);
        QVERIFY2(lower->toolTip().endsWith(QStringLiteral(" фт")), qPrintable(lower->toolTip()));
    }

    void splitterKeepsTheViewsShare()
    {
        Host host({measured("A", 0), measured("B", 1)}, QSize(700, 500));
        QSplitter *splitter = host.form->findChild<QSplitter *>(QStringLiteral("Splitter1"));
        TRFGView *upper = host.form->upperView();
        TRFGView *lower = host.form->lowerView();
        QVERIFY(std::abs(upper->height() - lower->height()) <= 1);
        QCOMPARE(upper->ImageHeight, upper->height());
        QCOMPARE(lower->ImageWidth, lower->width());
        // The group boxes sit under the graphs.
        QVERIFY(host.form->findChild<QWidget *>(QStringLiteral("GroupBox2"))->y() > splitter->geometry().bottom());

        splitter->setSizes({300, splitter->height() - 305});
        Q_EMIT splitter->splitterMoved(300, 1);
        const double share = double(upper->height()) / (upper->height() + lower->height());
        host.form->resize(700, 800);
        QCoreApplication::processEvents();
        const double after = double(upper->height()) / (upper->height() + lower->height());
        QVERIFY2(std::abs(after - share) < 0.01, qPrintable(QStringLiteral("%1 -> %2").arg(share).arg(after)));
        QCOMPARE(upper->ImageHeight, upper->height());
    }

    void closingFreesTheWindow()
    {
        auto host = std::make_unique<Host>(std::vector<RFGCopy>{measured("A", 0), measured("B", 1)});
        const QPointer<TRFGCompForm> form = host->form;
        host->form->upperView()->setFocus();
        QVERIFY(form->close());
        QTRY_VERIFY(form.isNull());
    }

    void pictureOfThreeComparedTraces()
    {
        Host host({measured("Кабель 1", 0), measured("Кабель 2", 1), measured("Кабель 3", 2)}, QSize(900, 620));
        QVERIFY(QTest::qWaitForWindowExposed(host.form));
        host.form->upperView()->MarkerDist = {300.0, 600.0};
        host.form->lowerView()->MarkerDist = {300.0, 600.0};
        host.form->ComboBox2CloseUp(1);   // "Кабель 3" compared with "Кабель 1"
        host.form->clickArrow(1, 12);
        host.form->upperView()->setFocus();
        QCoreApplication::processEvents();
        const QImage picture = host.form->grab().toImage();
        QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/comparison_three_traces.png")));
        QCOMPARE(host.fields.status, QStringLiteral("Расстояние между маркерами 300.00 м"));
    }
};

QTEST_MAIN(RFGCompTest)
#include "tst_rfg_comp.moc"
