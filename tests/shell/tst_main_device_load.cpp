// End to end: a notebook entry marked as pending is loaded from the emulated device by the
// main window's refresh into a document window; an entry that holds no reflectogram leaves
// no window.
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "support/EmulatorFixture.h"
#include "device/LinkRQ624.h"
#include "documents/RGForm.h"
#include "shell/MainWindow.h"
#include "support/ScriptedPrompter.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
class NotebookWindow : public QWidget, public FakeNotebook
{
public:
    using QWidget::QWidget;
};
} // namespace

class MainDeviceLoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { resetLinkSelection(); }

    void pendingEntryLoadsFromTheDevice_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("loads");
        QTest::newRow("stored entry") << 3 << true;
        QTest::newRow("entry the device does not have") << 9 << false;
    }
    void pendingEntryLoadsFromTheDevice()
    {
        QFETCH(int, entry);
        QFETCH(bool, loads);
        PtyEmulator emulator(QStringLiteral("no-replaceable-module\nentry 3 1200 QUAY-FEEDER edge=100\n"));
        QVERIFY(emulator.started());
        QTemporaryDir documents;
        ScopedScriptedPrompter prompter;
        TMainForm form(nullptr, documents.path());
        form.SetCommandLine({QStringLiteral("halvoscope")});
        form.Timer1()->stop();
        form.show();
        form.RethrowStartupError();
        LinkSelectPort(emulator.slavePath(), -1);
        QVERIFY(LinkReadDeviceInfo());

        auto *notebook = new NotebookWindow(&form);
        notebook->entries = {entry};
        notebook->row = 0;
        form.NotebookWindow = notebook;
        form.Update();

        QCOMPARE(notebook->row, -1);
        const QList<TRGDoc *> opened = documentsOf(form);
        if (loads) {
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened[0]->data().FileName, QStringLiteral("Рефлектограмма - 3.tdr"));
            QCOMPARE(opened[0]->data().Header.name(), QStringLiteral("QUAY-FEEDER"));
            QVERIFY(opened[0]->data().FromDevice);
            QCOMPARE(form.GetActiveRGDoc(), opened[0]);
        } else {
            QVERIFY(opened.isEmpty());
            QVERIFY(form.GetActiveRGDoc() == nullptr);
        }
    }
};

QTEST_MAIN(MainDeviceLoadTest)
#include "tst_main_device_load.moc"
