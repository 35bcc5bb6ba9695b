#pragma once
// An up-down: a scroll bar that steps a position one at a time. A vertical one raises its
// position with the top arrow, the wheel turned away and the Up key, as the panels' gain,
// averaging and offset read; a horizontal one raises it with the right arrow. (A plain vertical
// scroll bar counts down from its top, so its top arrow would lower the value; inverting its
// appearance moves the handle but not the arrows.)
#include <QScrollBar>

class UpDownBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit UpDownBar(QWidget *parent = nullptr);

    // The range of positions, lowest first; the bar keeps its position within it.
    void setPositionRange(int lowest, int highest);
    int lowest() const;
    int highest() const;

    int position() const { return positionOf(value()); }
    // Moves the bar without telling anyone: only the user's steps are announced.
    void setPosition(int position);
    // A bar kept in place never moves: only the direction of each step counts.
    void setKeptInPlace(bool kept) { keptInPlace_ = kept; }

Q_SIGNALS:
    // The user moved the position (an arrow, the wheel, a key, the handle).
    void positionChanged(int position);
    // The user stepped: +1 toward the highest position, -1 toward the lowest, whether or not
    // the position moved (it does not at either end, and never for a bar kept in place).
    void stepped(int direction);

private:
    int positionOf(int barValue) const;
    int barValueOf(int position) const { return positionOf(position); }   // the mapping is its own inverse
    void announceStep(int action);

    bool keptInPlace_ = false;
};
