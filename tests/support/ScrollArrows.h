#pragma once
// A user's click on one arrow of a scroll bar (or an up-down built on one), at the place the
// style draws it, and a turn of the mouse wheel over a control.
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

// SC_ScrollBarSubLine is the top (left) arrow, SC_ScrollBarAddLine the bottom (right) one.
inline QRect scrollArrowRect(const QScrollBar &bar, QStyle::SubControl arrow)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    option.subControls = QStyle::SC_All;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar);
}

inline void clickScrollArrow(QScrollBar *bar, QStyle::SubControl arrow)
{
    const QRect place = scrollArrowRect(*bar, arrow);
    QVERIFY2(place.isValid(), "the style draws no such arrow");
    QTest::mouseClick(bar, Qt::LeftButton, {}, place.center());
}

// One notch of the mouse wheel over the middle of a widget: away from the user for a positive
// count, toward the user for a negative one.
inline void turnWheel(QWidget *widget, int notches)
{
    const QPoint middle = widget->rect().center();
    QWheelEvent turn(middle, widget->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &turn);
}
