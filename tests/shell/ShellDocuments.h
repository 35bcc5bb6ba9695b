#pragma once
// The document windows of a main window under test, in the MDI area's order.
#include "documents/RGForm.h"
#include "shell/MainWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>

inline QList<TRGDoc *> documentsOf(const TMainForm &form)
{
    QList<TRGDoc *> documents;
    for (QMdiSubWindow *child : form.findChild<QMdiArea *>(QStringLiteral("MDIArea"))->subWindowList())
        if (auto *document = qobject_cast<TRGDoc *>(child->widget()))
            documents << document;
    return documents;
}
