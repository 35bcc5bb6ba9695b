#include "documents/RGNotebookEntry.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "documents/RGDeviceLoad.h"
#include "documents/RGForm.h"
#include "localisation/Localize.h"
#include "platform/Prompter.h"

bool LoadNotebookEntry(TRGDoc &document, int entry, QWidget *messageParent)
{
    // The entry is read into data of its own on the device's thread while the window paints;
    // the document takes it once the reading is over.
    RGDocData data = document.data();
    NotebookEntryRead read = NotebookEntryRead::Nothing;
    DeviceThread::instance().await([entry, &data, &read] { read = readNotebookEntry(entry, data); });
    if (read != NotebookEntryRead::Nothing) {
        data.FileName = deviceDocumentFileName(entry);
        document.data() = std::move(data);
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
