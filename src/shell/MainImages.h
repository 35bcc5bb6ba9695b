#pragma once
// The main window's picture lists: the command pictures, the navigator pictures, the frames of
// the status animation and the trace-colour swatches of the open-reflectogram list. All are
// drawn by the program itself.
#include "shell/MainWindowState.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>

class TImageList : public QObject
{
    Q_OBJECT
public:
    TImageList(const QString &name, QList<QPixmap> images, QObject *parent);

    int count() const { return int(images_.size()); }
    QPixmap pixmap(int index) const;   // an empty picture for an index outside the list
    QIcon icon(int index) const { return QIcon(pixmap(index)); }

private:
    QList<QPixmap> images_;
};

// Indexes into the command pictures ("StandartImage", 22 pictures of 16 x 16).
namespace standardimage {
inline constexpr int Open = 0;
inline constexpr int Save = 1;
inline constexpr int Print = 2;
inline constexpr int UpdateFirmware = 3;
inline constexpr int Count = 22;
} // namespace standardimage

// Indexes into the navigator pictures ("ExtList", 11 pictures of 16 x 16).
namespace extimage {
inline constexpr int ZoomOut = 1;
inline constexpr int ZoomIn = 2;
inline constexpr int AreaSelect = 3;
inline constexpr int Start = 4;
inline constexpr int Stop = 5;
inline constexpr int Compare = 6;
inline constexpr int Count = 11;
} // namespace extimage

QList<QPixmap> MakeStandardImages();
// The program's own icon (a trace), for its windows and the frame's children.
QIcon ProgramIcon();
QList<QPixmap> MakeExtImages();
// The 20 frames of 32 x 16 of the status animation; frames 0 to 13 are used.
QList<QPixmap> MakeAnimationFrames();
// One 10 x 10 swatch per trace colour: a square filled and outlined in that colour.
QList<QPixmap> MakeTraceSwatches(const TraceColourTable &colours);
