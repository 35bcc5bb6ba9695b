// End to end: a notebook entry chosen in the notebook window is loaded from the emulated device
// into a document window; an entry that holds no reflectogram leaves no window and a message.
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "support/OnDevice.h"
#include "support/EmulatorFixture.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "documents/RGForm.h"
#include "shell/MainWindow.h"
#include "support/ScriptedPrompter.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Drives the main window against a pseudo-terminal emulator. Each row opens one notebook entry and
// checks which document windows exist afterwards and which messages the scripted prompter
// collected.
class MainDeviceLoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // resetLinkSelection runs after every row, so the port chosen for one row's emulator is not
    // still selected when the next row starts its own emulator.
    void cleanup() { resetLinkSelection(); }

    void pendingEntryLoadsFromTheDevice_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("loads");
        QTest::newRow("stored entry") << 3 << true;
        // The emulator script below lists only entry 3, so asking for entry 9 must fail.
        QTest::newRow("entry the device does not have") << 9 << false;
    }
    void pendingEntryLoadsFromTheDevice()
    {
        QFETCH(int, entry);
        QFETCH(bool, loads);
        // The script describes one stored entry, number 3, named QUAY-FEEDER; the load succeeds
        // only for that entry.
        PtyEmulator emulator(QStringLiteral("no-replaceable-module\nentry 3 1200 QUAY-FEEDER edge=100\n"));
        QVERIFY(emulator.started());
        QTemporaryDir documents;
        ScopedScriptedPrompter prompter;
        TMainForm form(nullptr, documents.path());
        form.SetCommandLine({QStringLiteral("halvoscope")});
        form.Timer1()->stop();
        form.show();
        form.RethrowStartupError();
        // The port is the emulator's slave pty path. Both link calls go through onDevice, and the
        // test stops if the device info cannot be read.
        onDevice([&] { LinkSelectPort(emulator.slavePath(), -1); });
        QVERIFY(onDevice(LinkReadDeviceInfo));

        form.openNotebookEntry(entry);

        const QList<TRGDoc *> opened = documentsOf(form);
        if (loads) {
            QCOMPARE(opened.size(), 1);
            // A document loaded from the device is named after its entry number, not after a path.
            // It is also flagged FromDevice, which ChooseSaveCommand turns into Save As.
            QCOMPARE(opened[0]->data().FileName, QStringLiteral("Рефлектограмма - 3.tdr"));
            QCOMPARE(opened[0]->data().Header.name(), QStringLiteral("QUAY-FEEDER"));
            QVERIFY(opened[0]->data().FromDevice);
            QCOMPARE(form.GetActiveRGDoc(), opened[0]);
            QVERIFY(prompter->messages.isEmpty());
        } else {
            QVERIFY(opened.isEmpty());
            QVERIFY(form.GetActiveRGDoc() == nullptr);
            QCOMPARE(prompter->messages.size(), 1);
            // The one message begins with the name the document would have had, then ": ", so it
            // tells the user which entry failed.
            QVERIFY(prompter->messages[0].text.startsWith(QStringLiteral("Рефлектограмма - 9: ")));
        }
    }
};

QTEST_MAIN(MainDeviceLoadTest)
#include "tst_main_device_load.moc"
