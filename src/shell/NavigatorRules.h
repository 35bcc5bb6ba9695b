#pragma once
// The navigator bar's rules that need no window: where a mouse release keeps a marker field's
// hold on the mouse, how far the pointer may wander from the field before the placing of its
// marker begins, and which panels the upper dock bar takes.
#include <QPoint>
#include <QSize>
#include <QString>

// The pointer lies on the field (field coordinates, edges included).
bool PointOnMarkerField(QPoint point, QSize field);
// The pointer is still near the field: within 30 pixels of its rectangle on every side.
bool PointNearMarkerField(QPoint point, QSize field);

// The upper dock bar takes every tool panel but the open-reflectogram list "Panel5", which
// docks at the right or floats.
bool UpperDockBarAccepts(const QString &panelName);
