#include "platform/UpDownBar.h"

#include <algorithm>

UpDownBar::UpDownBar(QWidget *parent) : QScrollBar(parent)
{
    setPageStep(1);
    // Keys reach it through Tab; a click on an arrow leaves the focus where it was (on the
    // document, whose keys move its markers).
    setFocusPolicy(Qt::TabFocus);
    // A scroll bar's keys and wheel run toward its top when inverted, which is the highest
    // position of a vertical up-down (and Qt's own default for scroll bars).
    setInvertedControls(true);
    connect(this, &QAbstractSlider::actionTriggered, this, &UpDownBar::announceStep);
    connect(this, &QAbstractSlider::valueChanged, this, [this] { Q_EMIT positionChanged(position()); });
}

int UpDownBar::positionOf(int barValue) const
{
    return orientation() == Qt::Vertical ? minimum() + maximum() - barValue : barValue;
}

void UpDownBar::setPositionRange(int lowest, int highest)
{
    const int kept = position();
    {
        const QSignalBlocker blocker(this);
        setRange(lowest, highest);
    }
    setPosition(kept);
}

int UpDownBar::lowest() const { return minimum(); }

int UpDownBar::highest() const { return maximum(); }

void UpDownBar::setPosition(int position)
{
    const QSignalBlocker blocker(this);
    setValue(barValueOf(std::clamp(position, minimum(), maximum())));
}

void UpDownBar::announceStep(int action)
{
    if (action == QAbstractSlider::SliderNoAction)
        return;
    // The slider position already holds where the action leads; the value is still the old one.
    const int from = position();
    const int to = positionOf(sliderPosition());
    int direction = to > from ? 1 : to < from ? -1 : 0;
    if (direction == 0 && action != QAbstractSlider::SliderMove) {
        // At an end the bar does not move: the arrow pressed still tells the direction.
        const bool towardBarEnd = action == QAbstractSlider::SliderSingleStepAdd
                                  || action == QAbstractSlider::SliderPageStepAdd
                                  || action == QAbstractSlider::SliderToMaximum;
        direction = towardBarEnd == (orientation() == Qt::Horizontal) ? 1 : -1;
    }
    if (keptInPlace_)
        setSliderPosition(value());
    if (direction != 0)
        Q_EMIT stepped(direction);
}
