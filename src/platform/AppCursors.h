#pragma once
// The program's own pointer shapes, registered by number at start-up (the main window registers
// cursor 1, the marker-placing pointer) and used by the graph windows.
#include <QCursor>

// The number of the marker-placing pointer.
inline constexpr int MarkerCursorNumber = 1;

void RegisterCursor(int number, const QCursor &cursor);
// The registered cursor, or the fallback shape while none is registered under the number.
QCursor ApplicationCursor(int number, Qt::CursorShape fallback);

// The marker-placing pointer: a thin vertical line with a cross bar and a small flag, hot spot
// on the line, so the line lands where the marker will.
QCursor MarkerPlacingCursor();
