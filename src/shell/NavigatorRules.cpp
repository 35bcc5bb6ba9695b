#include "shell/NavigatorRules.h"

namespace {
// How far the pointer may leave a marker field before placing its marker begins.
constexpr int MarkerDragReach = 30;
} // namespace

bool PointOnMarkerField(QPoint point, QSize field)
{
    return point.x() >= 0 && point.y() >= 0 && point.x() <= field.width() && point.y() <= field.height();
}

bool PointNearMarkerField(QPoint point, QSize field)
{
    return point.x() >= -MarkerDragReach && point.y() >= -MarkerDragReach
           && point.x() <= field.width() + MarkerDragReach && point.y() <= field.height() + MarkerDragReach;
}

bool UpperDockBarAccepts(const QString &panelName) { return panelName != QLatin1String("Panel5"); }
