/*
 * A tool bar that turns every close request away: closeEvent ignores the event and calls OnClose,
 * which creates a settings key and shows a prompt.
 */
#include "shell/MToolBar.h"

#include "platform/ComponentPalette.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

#include <QCloseEvent>

TMToolBar::TMToolBar(QWidget *parent) : QToolBar(parent) {}

void TMToolBar::OnClose(QObject *sender)
{
    Q_UNUSED(sender)
    SettingsStore::createKey(QStringLiteral("Software\\Norvak\\RQ624\\"));
    showMessage(this, QStringLiteral("gfh"), QStringLiteral("fgh"), prompt::Buttons::OkCancel);
}

void TMToolBar::closeEvent(QCloseEvent *event)
{
    // The event is ignored before OnClose runs, so the bar stays open whatever the prompt returns.
    event->ignore();
    OnClose(this);
}

namespace Mtoolbar {
void Register() { RegisterComponents(QStringLiteral("Classes"), {&TMToolBar::staticMetaObject}); }
} // namespace Mtoolbar
