// The main window's first showing and the device link: the libusb binding (message 97 when it
// fails, start-up going on) and the status text, progress bar and link state the link reports to.
// The test runs twice: against a complete stand-in libusb and against one that lacks a name.
#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "documents/RGForm.h"
#include "documents/TdrBytes.h"
#include "shell/HandOverChannel.h"
#include "shell/HandOverMessage.h"
#include "shell/InstanceLock.h"
#include "shell/MainWindow.h"
#include "support/TestFiles.h"
#include "support/ScriptedPrompter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>

namespace {
// Hands the file over from a sender of the test's own while the window waits for the device:
// the device works until the sender has been answered, and `lingerMs` longer. True when the
// sender was answered.
bool handOverDuringADeviceWait(const QString &file, int lingerMs)
{
    std::atomic<bool> sent = false;
    const std::unique_ptr<QThread> sender(QThread::create([&sent, file] {
        sent = SendCommandLineToInstance(InstanceRuntimeFolder(), BuildHandOverMessage({file}, QString()),
                                         HandOverTimings{20000, 3000});
    }));
    sender->start();
    DeviceThread::instance().await([&sender, lingerMs] {
        QDeadlineTimer patience(30000);
        while (!sender->isFinished() && !patience.hasExpired())
            QThread::msleep(10);
        QThread::msleep(lingerMs);
    });
    sender->wait();
    return sent;
}
} // namespace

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
            QCOMPARE(form.linkState(), 1);
        }
        // A closed main window leaves the link nothing to write into.
        QVERIFY(linkProgressBar() == nullptr);
        linkShowText(QStringLiteral("after"));
        linkSetState(4);
    }

    // A file handed over while message 97 is on screen: the sender is answered while the box
    // is still up, and the file opens once the first showing has ended and the window is on
    // screen.
    void handOverDuringMessage97OpensAfterIt()
    {
        if (!qEnvironmentVariable("LD_LIBRARY_PATH").endsWith(QStringLiteral("usb-incomplete")))
            QSKIP("message 97 shows only when libusb cannot be bound");
        QTemporaryDir documents;
        QTemporaryDir files;
        const QString file = files.filePath(QStringLiteral("handed.tdr"));
        testfiles::writeBytes(file, tdrbytes::file(tdrbytes::header(), 1001, tdrbytes::trace(1001)));
        ScopedScriptedPrompter prompter;
        TMainForm form(nullptr, documents.path());
        form.SetCommandLine({QStringLiteral("halvoscope")});
        auto *area = form.findChild<QMdiArea *>(QStringLiteral("MDIArea"));

        // Written by the sending thread, read here once it has ended.
        std::atomic<bool> sent = false;
        bool answeredWhileShown = false;
        qsizetype windowsWhileShown = -1;
        std::unique_ptr<QThread> sender(QThread::create([&sent, file] {
            sent = SendCommandLineToInstance(InstanceRuntimeFolder(), BuildHandOverMessage({file}, QString()),
                                             HandOverTimings{20000, 3000});
        }));
        prompter->whileShown = [&](const prompt::Message &) {
            // The user reads the message; the main window's timer runs meanwhile.
            sender->start();
            QDeadlineTimer patience(20000);
            while (!sender->isFinished() && !patience.hasExpired())
                QTest::qWait(50);
            answeredWhileShown = sender->isFinished() && sent;
            windowsWhileShown = area->subWindowList().size();
        };
        form.show();
        form.RethrowStartupError();
        QCOMPARE(prompter->messages.size(), 1);
        QVERIFY(answeredWhileShown);
        QCOMPARE(windowsWhileShown, 0);
        QTRY_COMPARE(area->subWindowList().size(), 1);
        QCOMPARE(form.GetActiveRGDoc()->data().FileName, file);
        sender->wait();
    }

    // A file handed over while the window waits for the device opens once the wait is over, and
    // its error box (the file cannot be read) never opens under the waiting window.
    void handOverDuringADeviceWaitOpensAfterIt()
    {
        QTemporaryDir documents;
        QTemporaryDir files;
        const QString unreadable = files.filePath(QStringLiteral("broken.tdr"));
        testfiles::writeBytes(unreadable, QByteArray("not a reflectogram"));
        ScopedScriptedPrompter prompter;
        TMainForm form(nullptr, documents.path());
        form.SetCommandLine({QStringLiteral("halvoscope")});
        form.show();
        form.RethrowStartupError();
        prompter->messages.clear();
        bool messageDuringTheWait = false;
        prompter->whileShown = [&](const prompt::Message &) { messageDuringTheWait = DeviceThread::waiting(); };

        // The device works a while longer after the sender has been answered, in which the main
        // window's timer runs.
        QVERIFY(handOverDuringADeviceWait(unreadable, 500));
        QTRY_COMPARE_WITH_TIMEOUT(prompter->messages.size(), 1, 20000);
        QVERIFY(prompter->messages[0].text.contains(QStringLiteral("broken.tdr")));
        QVERIFY(!messageDuringTheWait);
    }

    // A wait that ends in an error box: a file handed over during the wait opens once the user
    // has answered the box, never on top of it (its own error box would come first).
    void handOverDuringAWaitOpensAfterItsErrorBox()
    {
        QTemporaryDir documents;
        QTemporaryDir files;
        const QString unreadable = files.filePath(QStringLiteral("broken.tdr"));
        testfiles::writeBytes(unreadable, QByteArray("not a reflectogram"));
        std::optional<ScopedScriptedPrompter> startPrompts(std::in_place);   // message 97 when libusb lacks a name
        TMainForm form(nullptr, documents.path());
        form.SetCommandLine({QStringLiteral("halvoscope")});
        form.show();
        form.RethrowStartupError();
        QTRY_VERIFY(form.StartupTold());
        startPrompts.reset();   // from here the program's own message boxes show

        // The user, at each message box that shows: notes its text and how many boxes are up
        // with it; answers the wait's error once the main window's timer has ticked twice with
        // it up, any other box at once.
        const QString waitError = QStringLiteral("Ошибка связи с прибором");
        struct Shown {
            QString text;
            int boxesUp = 0;
        };
        QList<Shown> shown;
        int ticks = 0;
        connect(form.Timer1(), &QTimer::timeout, this, [&ticks] { ++ticks; });
        QTimer user;
        user.setInterval(20);
        connect(&user, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (!box->property("seen").isValid()) {
                box->setProperty("seen", ticks);
                int boxesUp = 0;
                for (QWidget *window : QApplication::topLevelWidgets())
                    boxesUp += qobject_cast<QMessageBox *>(window) && window->isVisible() ? 1 : 0;
                shown << Shown{box->text(), boxesUp};
            }
            if (box->text() != waitError || ticks >= box->property("seen").toInt() + 2)
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        user.start();

        // The wait ends in its error box.
        QVERIFY(handOverDuringADeviceWait(unreadable, 0));
        showMessage(&form, waitError, QStringLiteral("Ошибка"), prompt::Buttons::Ok, prompt::Icon::Error);

        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 20000);
        QCOMPARE(shown[0].text, waitError);
        QVERIFY2(shown[1].text.contains(QStringLiteral("broken.tdr")), qPrintable(shown[1].text));
        QCOMPARE(shown[1].boxesUp, 1);   // the wait's error had been answered
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(MainWindowLinkTest)
#include "tst_main_window_link.moc"
