/*
 * Connects the link's warnings and its waiting notice to the window side, through the prompter and
 * the waiting window.
 */
#include "device/LinkPrompt.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624Commands.h"
#include "device/Wait.h"
#include "platform/Prompter.h"

#include <QPointer>
#include <QWidget>

void LinkInstallPrompterWarnings(QWidget *owner)
{
    // QPointer makes a destroyed owner null, so a later warning box opens with no owner instead of
    // a dangling one.
    LinkSetWarningHandler([guarded = QPointer<QWidget>(owner)](const QString &text, const QString &caption) {
        showMessage(guarded.data(), text, caption, prompt::Buttons::Ok, prompt::Icon::Warning);
    });
}

void LinkInstallWaitNotice()
{
    DeviceThread::setWaitNotice(&ShowWaiting);
}
