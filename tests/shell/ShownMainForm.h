#pragma once
// A main window for the shell's window tests.
#include "shell/MainWindow.h"

#include <QTimer>
#include <memory>

// A main window over a documents folder, shown at 1200 x 800 with its one-second timer stopped
// and no command-line files.
inline std::unique_ptr<TMainForm> shownMainForm(const QString &documentsFolder)
{
    auto form = std::make_unique<TMainForm>(nullptr, documentsFolder);
    form->SetCommandLine({QStringLiteral("halvoscope")});
    form->Timer1()->stop();
    form->setWindowState(Qt::WindowNoState);
    form->setGeometry(0, 0, 1200, 800);
    form->show();
    return form;
}
