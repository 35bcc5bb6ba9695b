// The main window's first showing and the device link: the libusb binding (message 97 when it
// fails, start-up going on) and the status text, progress bar and link state the link reports to.
// The test runs twice: against a complete stand-in libusb and against one that lacks a name.
#include "device/LinkRQ624.h"
#include "shell/MainWindow.h"
#include "support/ScriptedPrompter.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class MainWindowLinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstShowingBindsLibusbAndHandsOverTheReportTargets()
    {
        const bool complete = !qEnvironmentVariable("LD_LIBRARY_PATH").endsWith(QStringLiteral("usb-incomplete"));
        QTemporaryDir documents;
        ScopedScriptedPrompter prompter;
        {
            TMainForm form(nullptr, documents.path());
            form.SetCommandLine({QStringLiteral("halvoscope")});
            form.Timer1()->stop();
            form.show();
            form.RethrowStartupError();
            QVERIFY(form.FirstShowingDone());   // start-up goes on either way

            if (complete) {
                QVERIFY(prompter->messages.isEmpty());
            } else {
                QCOMPARE(prompter->messages.size(), 1);
                QVERIFY(prompter->messages[0].text.startsWith(QStringLiteral("USB драйвер для прибора не установлен.")));
                QVERIFY(prompter->messages[0].text.endsWith(QStringLiteral("выберите прибор из списка. ")));
            }

            linkShowText(QStringLiteral("Проверка связи..."));
            QCOMPARE(form.findChild<QLabel *>(QStringLiteral("stPanel4"))->text(), QStringLiteral("Проверка связи..."));
            linkProgressBar()->setRange(0, 200);
            linkProgressBar()->setPosition(50);
            QCOMPARE(form.findChild<QProgressBar *>(QStringLiteral("pbPanel2"))->value(), 50);
            linkSetState(1);
            QCOMPARE(form.LinkState, 1);
        }
        // A closed main window leaves the link nothing to write into.
        QVERIFY(linkProgressBar() == nullptr);
        linkShowText(QStringLiteral("after"));
        linkSetState(4);
    }
};

QTEST_MAIN(MainWindowLinkTest)
#include "tst_main_window_link.moc"
