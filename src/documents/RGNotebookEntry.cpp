#include "documents/RGNotebookEntry.h"

#include "device/LinkRQ624.h"
#include "documents/RGDeviceLoad.h"
#include "documents/RGForm.h"
#include "localisation/Localize.h"
#include "platform/Prompter.h"

bool LoadNotebookEntry(TRGDoc &document, int entry, QWidget *messageParent)
{
    const NotebookEntryRead read = readNotebookEntry(entry, document.data());
    if (read != NotebookEntryRead::Nothing) {
        document.FormActivate();
        document.ApplyPanelValue(3);
    }
    if (read == NotebookEntryRead::Whole)
        return true;
    const QString text = notebookEntryFailureText(entry);
    linkShowText(text);
    showMessage(messageParent, text, GetMsg(QStringLiteral("Ошибка"), 28), prompt::Buttons::Ok, prompt::Icon::Error);
    return false;
}
