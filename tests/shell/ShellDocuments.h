#pragma once
// A main window under test, shown, and its document windows in the MDI area's order.
#include "documents/RGForm.h"
#include "shell/MainWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <memory>

// A main window of 1200 x 800 that has run its first showing and is on screen (its floating
// list panel shows only then), its timer stopped.
inline std::unique_ptr<TMainForm> shownMainForm(const QString &documentsFolder)
{
    auto form = std::make_unique<TMainForm>(nullptr, documentsFolder);
    form->SetCommandLine({QStringLiteral("halvoscope")});
    form->Timer1()->stop();
    form->setWindowState(Qt::WindowNoState);
    form->setGeometry(0, 0, 1200, 800);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the main window never came on screen");
    return form;
}

inline QList<TRGDoc *> documentsOf(const TMainForm &form)
{
    QList<TRGDoc *> documents;
    for (QMdiSubWindow *child : form.findChild<QMdiArea *>(QStringLiteral("MDIArea"))->subWindowList())
        if (auto *document = qobject_cast<TRGDoc *>(child->widget()))
            documents << document;
    return documents;
}
