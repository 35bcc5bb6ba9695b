#pragma once
// Room for a window's caption. A window manager cuts a caption that is wider than the title bar
// leaves it; small fixed windows and message boxes are sized by their contents alone, so they
// are widened here to show their caption whole.
#include <QString>

class QWidget;
class QMessageBox;

// The program's caption: the name the program entry gives the application object (the
// product's name), else the application's display name, which Qt shows for an empty title.
QString programCaption();
// A caption as a window shows it: its own, or the program's when it has none.
QString shownCaption(const QString &caption);

// The width a window needs to show the caption whole in its title bar: the caption in a bold
// title font, with the bar's icon and buttons beside it.
int captionRoomWidth(const QString &caption);

// A window (fixed-size or not) becomes at least as wide as its caption needs; a window without
// a caption needs the room of the program's caption, which the window manager shows instead.
void makeRoomForCaption(QWidget &window);
// A message box lays itself out at show time: a strut in its layout keeps it wide enough.
void makeRoomForCaption(QMessageBox &box);
