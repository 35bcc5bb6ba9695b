#pragma once
// What a child window of the main window's frame holds: a reflectogram document or a comparison.
#include "documents/RFGComp.h"
#include "documents/RGForm.h"

#include <QMdiSubWindow>

// The reflectogram document a child holds; none for another kind of child or no child.
inline TRGDoc *documentOf(const QMdiSubWindow *child)
{
    return child ? qobject_cast<TRGDoc *>(child->widget()) : nullptr;
}

// The comparison window a child holds; none otherwise.
inline TRFGCompForm *comparisonWindow(const QMdiSubWindow *child)
{
    return child ? qobject_cast<TRFGCompForm *>(child->widget()) : nullptr;
}
