#include "platform/AppCursors.h"

#include <QPainter>
#include <QPixmap>
#include <map>

namespace {
std::map<int, QCursor> &registry()
{
    static std::map<int, QCursor> cursors;
    return cursors;
}
} // namespace

void RegisterCursor(int number, const QCursor &cursor) { registry()[number] = cursor; }

QCursor ApplicationCursor(int number, Qt::CursorShape fallback)
{
    const auto found = registry().find(number);
    return found == registry().end() ? QCursor(fallback) : found->second;
}

QCursor MarkerPlacingCursor()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A white outline under the black shape keeps it visible on the black plot and on light panels.
    for (const auto &[colour, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
        painter.setPen(QPen(colour, width));
        painter.drawLine(15, 2, 15, 29);           // the marker line
        painter.drawLine(10, 15, 20, 15);          // cross bar at the hot spot
        painter.drawRect(16, 3, 8, 6);             // the marker's flag
    }
    painter.fillRect(17, 4, 7, 5, Qt::black);
    painter.end();
    return QCursor(picture, 15, 15);
}
