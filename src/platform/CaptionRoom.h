#pragma once
// Room for a window's caption. A window manager cuts a caption that is wider than the title bar
// leaves it; small fixed windows and message boxes are sized by their contents alone, so they
// are widened here to show their caption whole.
#include <QString>

class QWidget;
class QMessageBox;

// The width a window needs to show the caption whole in its title bar: the caption in a bold
// title font, with the bar's icon and buttons beside it.
int captionRoomWidth(const QString &caption);

// A window (fixed-size or not) becomes at least as wide as its caption needs.
void makeRoomForCaption(QWidget &window);
// A message box lays itself out at show time: a strut in its layout keeps it wide enough.
void makeRoomForCaption(QMessageBox &box);
