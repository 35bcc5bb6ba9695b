#pragma once
// A combo box that tells when its list drops down and when it closes up again: the live
// exchange pauses while the list is open, and the choice is taken when it closes.
#include <QComboBox>

class DropDownComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void droppedDown();
    // Emitted once the item picked in the list has become the current one.
    void closedUp();

private:
    bool popupShown_ = false;
};
