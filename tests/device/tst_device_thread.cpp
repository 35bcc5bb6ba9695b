// Waiting for the device's thread as a user expects: input given during a wait does nothing, then
// or later; a close or a quit asked meanwhile is carried out once the wait is over and no modal
// window is up; reports keep flowing while a report waits or shows a dialog; a wait hands back its
// own job's outcome; a message opened during a wait is never hidden behind the waiting window.
// The device thread ends with the application object, having closed the port, and nothing of it
// runs afterwards.
#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "device/Wait.h"
#include "device/WaitScreen.h"
#include "support/AwaitWhile.h"
#include "support/ChildProcess.h"
#include "support/OnDevice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A window with a button and a field, which counts what reaches it.
class UserWindow : public QWidget
{
public:
    UserWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(&button);
        layout->addWidget(&field);
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
        resize(240, 120);
    }
    QPushButton button{QStringLiteral("Загрузить")};
    QLineEdit field;
    int clicks = 0;
    int closeQuestions = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeQuestions;
        QWidget::closeEvent(event);
    }
};

// Answers each modal window as it comes up, a little after it came (the events posted before it
// showed have run), noting whether the given window was still there with it.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(const QWidget &window) : window_(window)
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == answering_)
                return;
            answering_ = modal;
            windowUpThroughout = windowUpThroughout && window_.isVisible();
            ++answered;
            static_cast<QDialog *>(modal)->accept();
        });
        poll_.start(10);
    }
    int answered = 0;
    bool windowUpThroughout = true;

private:
    const QWidget &window_;
    QTimer poll_;
    QPointer<QWidget> answering_;
};

// A dialog that waits for the device in its show event, before its window is mapped (as the
// cable dictionary reads the device's table), and may open a message box there (the reading's
// error).
class DialogWaitingAsItShows : public QDialog
{
public:
    DialogWaitingAsItShows(std::function<void()> wait, bool box) : wait_(std::move(wait)), box_(box) {}

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        if (event->spontaneous())
            return;
        wait_();
        if (box_) {
            QDialog box(this);
            box.setModal(true);
            box.exec();
        }
    }

private:
    std::function<void()> wait_;
    bool box_;
};

} // namespace

class DeviceThreadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InstallWaitScreen();
        DeviceThread::instance();
    }

    void inputDuringAWaitDoesNothingThenOrLater()
    {
        UserWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.field.setFocus();
        UserWindow *opened = nullptr;
        awaitWhile([&] {
            // A double-click on the button, through the widget and through its window, and
            // typing into the field.
            QTest::mouseClick(&window.button, Qt::LeftButton);
            QTest::mouseDClick(&window.button, Qt::LeftButton);
            const QPoint atButton = window.button.mapTo(&window, window.button.rect().center());
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, atButton);
            QTest::keyClicks(&window.field, QStringLiteral("abc"));
            QTest::keyClick(window.windowHandle(), Qt::Key_X);
            // A window a report opens meanwhile is answered as usual.
            opened = new UserWindow;
            opened->setAttribute(Qt::WA_DeleteOnClose);
            opened->show();
            QTest::mouseClick(&opened->button, Qt::LeftButton);
            QCOMPARE(opened->clicks, 1);
            opened->close();
        });
        QTest::qWait(200);   // anything held back would arrive now
        QCOMPARE(window.clicks, 0);
        QCOMPARE(window.field.text(), QString());
        // Once the wait is over, the window takes clicks again.
        QTest::mouseClick(&window.button, Qt::LeftButton);
        QCOMPARE(window.clicks, 1);
    }

    void closeDuringAWaitIsCarriedOutAfterIt()
    {
        UserWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        awaitWhile([&] {
            // The window manager's close reaches the window as a spontaneous event.
            window.windowHandle()->close();
            QVERIFY(window.isVisible());
            QCOMPARE(window.closeQuestions, 0);
        });
        QCOMPARE(window.closeQuestions, 0);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.closeQuestions, 1);
    }

    // A close kept during a wait is carried out once no modal window is up: after the message
    // that follows the wait, after a dialog that waited for the device as it showed and after
    // the box it opened then; never behind one of them (the window gone, the dialog left alone).
    void aKeptCloseWaitsForTheModalWindows_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("modalWindows");
        QTest::newRow("a message after the wait") << "message" << 1;
        QTest::newRow("a dialog that waits as it shows") << "dialog" << 1;
        QTest::newRow("a box as that dialog shows") << "dialog with a box" << 2;
    }
    void aKeptCloseWaitsForTheModalWindows()
    {
        QFETCH(QString, after);
        QFETCH(int, modalWindows);
        UserWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const ModalAnswerer answerer(window);
        const auto closedDuringAWait = [&window] { awaitWhile([&window] { window.windowHandle()->close(); }); };
        if (after == QLatin1String("message")) {
            closedDuringAWait();
            QDialog message;
            message.setModal(true);
            message.exec();
        } else {
            DialogWaitingAsItShows dialog(closedDuringAWait, after == QLatin1String("dialog with a box"));
            dialog.exec();
        }
        QCOMPARE(answerer.answered, modalWindows);
        QVERIFY(answerer.windowUpThroughout);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.closeQuestions, 1);
    }

    // A wait runs from a modal dialog, and the window manager closes both the window behind it
    // and the dialog meanwhile: the dialog, the modal window on top, closes once the wait is
    // over, and the window once the dialog has gone.
    void keptClosesOfADialogAndOfTheWindowBehindIt()
    {
        UserWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog dialog(&window);
        bool windowUpAsTheDialogWent = false;
        connect(&dialog, &QDialog::finished, this, [&] { windowUpAsTheDialogWent = window.isVisible(); });
        bool rescued = false;
        QTimer::singleShot(0, &dialog, [&] {
            awaitWhile([&] {
                window.windowHandle()->close();
                dialog.windowHandle()->close();
            });
        });
        QTimer::singleShot(30000, &dialog, [&] {   // the test must not hang
            rescued = true;
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(!rescued);
        QVERIFY(windowUpAsTheDialogWent);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.closeQuestions, 1);
    }

    // The program ends once the wait is over, with the usual questions, and the wait neither
    // spins nor hangs: in a child process, whose main loop runs. A quit kept while a message
    // follows the wait is carried out once the message has been answered.
    void quitDuringAWait_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quit") << "quit" << "wait over|close asked|ended";
        QTest::newRow("exit") << "exit" << "wait over|ended";
        QTest::newRow("quit, then a message") << "quit-message" << "wait over|message up|message answered|close asked|ended";
    }
    void quitDuringAWait()
    {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        runChildExpecting(how, expected);
    }

    // A child process holds the port open and ends its application object: the port has closed
    // on the device thread, and no thread of it is left, once that object is gone.
    void theDeviceThreadEndsWithTheApplication()
    {
        runChildExpecting(QStringLiteral("end"), QStringLiteral("port held|port closed|no device thread"));
    }

    // The application object ends while a calibration waits for a silent device (it would wait
    // fifteen seconds) and another job waits its turn: the calibration stops waiting at once, the
    // other job never runs, the port closes; and a device thread asked for afterwards runs
    // nothing and starts no thread.
    void theEndStopsTheWaitForASilentDevice()
    {
        runChildExpecting(QStringLiteral("end-during-a-wait"),
                          QStringLiteral("request sent|ended within a second|port closed|no device thread|nothing ran"));
    }

    void reportsFlowWhileAReportWaits()
    {
        bool innerReturned = false;
        bool laterRan = false;
        DeviceThread::instance().report([&] {
            DeviceThread::instance().await([] {});
            innerReturned = true;
        });
        DeviceThread::instance().report([&] { laterRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(innerReturned, 60000);
        QVERIFY(laterRan);
    }

    void reportsFlowWhileAReportShowsADialog()
    {
        bool laterRan = false;
        bool laterRanWhileUp = false;
        bool dialogClosed = false;
        DeviceThread::instance().report([&] {
            QDialog dialog;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &dialog, [&] {
                if (laterRan)
                    dialog.reject();
            });
            poll.start(10);
            QTimer::singleShot(20000, &dialog, &QDialog::reject);   // the test must not hang
            dialog.exec();
            laterRanWhileUp = laterRan;
            dialogClosed = true;
        });
        DeviceThread::instance().report([&] { laterRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(dialogClosed, 60000);
        QVERIFY(laterRanWhileUp);
    }

    void aWaitHandsBackItsOwnOutcome()
    {
        QSemaphore laterJobsDone;
        auto &device = DeviceThread::instance();
        const int outcome = device.await([&] {
            // The window's thread takes the reports only once the later jobs have ended, so
            // their continuations arrive together with this one's.
            device.report([&] { laterJobsDone.acquire(); });
            for (int status : {LinkTimeoutError, LinkIoError, LinkChecksumError})
                device.post([status] { LinkStatus = status; }, [] {});
            device.post([&] { laterJobsDone.release(); });
            LinkStatus = LinkFormatError;
        });
        QCOMPARE(outcome, int(LinkFormatError));
        QCOMPARE(LinkStatus, int(LinkFormatError));
        device.settle();
    }

    void aMessageIsNeverHiddenBehindTheWaitingWindow()
    {
        TWaiting waiting;
        bool noticeSeen = false;
        bool hiddenUnderMessage = false;
        bool noticeBack = false;
        awaitWhile([&] {
            QTRY_VERIFY_WITH_TIMEOUT(waiting.isVisible(), 20000);
            noticeSeen = true;
            // A report's warning box opens during the wait.
            QDialog box;
            box.setModal(true);
            QTimer::singleShot(0, &box, [&] {
                hiddenUnderMessage = box.isVisible() && !waiting.isVisible();
                box.accept();
            });
            box.exec();
            noticeBack = waiting.isVisible();
        });
        QVERIFY(noticeSeen);
        QVERIFY(hiddenUnderMessage);
        QVERIFY(noticeBack);
        QVERIFY(!waiting.isVisible());
    }

private:
    // Runs this program as a child in the given mode; what it says, line by line, is expected.
    void runChildExpecting(const QString &how, const QString &expected)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--child"), how});
        bool started = false;
        // Started from a thread of its own, as every child of the tests is.
        startOnThreadOfItsOwn(child, [&child, &started] {
            child.start();
            started = child.waitForStarted();
        });
        QVERIFY(started);
        const bool finished = child.waitForFinished(120000);
        if (!finished)
            child.kill();
        QVERIFY2(finished, "the program did not end");
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\n').join(u'|');
        QCOMPARE(said, expected);
        QCOMPARE(child.exitCode(), 0);
    }
};

// The child of quitDuringAWait: a window that counts close questions, a wait whose job takes a
// while, and a request to end the program (quit, or exit) while it waits; then, if asked for, a
// message that the user answers.
static int runChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    InstallWaitScreen();
    const QString how = QString::fromLatin1(argv[2]);
    const bool quit = how.startsWith(QLatin1String("quit"));
    const bool message = how.endsWith(QLatin1String("-message"));
    UserWindow window;
    struct Asked : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Close && !said) {
                said = true;
                std::puts("close asked");
                std::fflush(stdout);
            }
            return false;
        }
        bool said = false;
    } asked;
    window.installEventFilter(&asked);
    window.show();
    QTimer::singleShot(0, [quit, message] {
        QTimer::singleShot(200, [quit] {
            if (quit)
                QCoreApplication::quit();
            else
                QCoreApplication::exit(0);
        });
        DeviceThread::instance().await([] { QThread::msleep(1500); });
        std::puts("wait over");
        std::fflush(stdout);
        if (!message)
            return;
        QDialog box;
        box.setModal(true);
        QTimer::singleShot(0, &box, [&box] {
            std::puts("message up");
            std::fflush(stdout);
            box.accept();
        });
        box.exec();
        std::puts("message answered");
        std::fflush(stdout);
    });
    const int code = application.exec();
    std::puts("ended");
    std::fflush(stdout);
    return code;
}

// The child of theDeviceThreadEndsWithTheApplication: the port (a pseudo-terminal that stays
// there throughout) held open by the device thread as the application object ends; then what
// is left of the port and the thread.
static int runEndingChild(int argc, char **argv)
{
    const int line = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0 || ::grantpt(line) != 0 || ::unlockpt(line) != 0)
        return 3;
    {
        QCoreApplication application(argc, argv);
        const QString port = QString::fromLocal8Bit(::ptsname(line));
        onDevice([&port] { LinkSelectPort(port, 0); });
        if (!onDevice(LinkOpen))
            return 3;
        std::puts("port held");
    }
    std::puts(LinkSerialIsOpen() ? "port open" : "port closed");
    std::puts(deviceThreads() > 0 ? "a device thread left" : "no device thread");
    ::close(line);
    return 0;
}

// The child of theEndStopsTheWaitForASilentDevice: a pseudo-terminal that never answers as the
// port, a calibration that waits for it, a job behind it, and the application object ended
// once the calibration's request has gone out.
static int runEndingDuringAWaitChild(int argc, char **argv)
{
    const int line = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0 || ::grantpt(line) != 0 || ::unlockpt(line) != 0)
        return 3;
    std::atomic<bool> laterJobRan{false};
    qint64 endingMs = -1;
    {
        QCoreApplication application(argc, argv);
        const QString port = QString::fromLocal8Bit(::ptsname(line));
        onDevice([&port] { LinkSelectPort(port, 0); });
        DeviceThread::instance().post([] { LinkCalibrate(); });
        DeviceThread::instance().post([&laterJobRan] { laterJobRan = true; });
        // The calibration's request on the line: the calibration now waits for its reply.
        QByteArray sent;
        QElapsedTimer waited;
        waited.start();
        while (!sent.contains(char(0x02)) && waited.elapsed() < 60000) {
            pollfd readable{line, POLLIN, 0};
            char bytes[64];
            if (::poll(&readable, 1, 100) > 0) {
                const ssize_t got = ::read(line, bytes, sizeof bytes);
                if (got > 0)
                    sent.append(bytes, got);
            }
        }
        if (!sent.contains(char(0x02)))
            return 4;
        std::puts("request sent");
        waited.restart();
        // The application object ends here, and the device's thread with it.
        QObject::connect(&application, &QObject::destroyed, [&endingMs, &waited] { endingMs = waited.elapsed(); });
    }
    // A second in which a busy machine may hold the process up as well, well short of the
    // calibration's fifteen.
    std::puts(endingMs >= 0 && endingMs < 5000 ? "ended within a second" : "ended late");
    std::puts(LinkSerialIsOpen() ? "port open" : "port closed");
    std::puts(deviceThreads() > 0 ? "a device thread left" : "no device thread");
    bool ran = false;
    DeviceThread::instance().post([&ran] { ran = true; });
    DeviceThread::instance().await([&ran] { ran = true; });
    std::puts(ran || laterJobRan || deviceThreads() > 0 ? "a job ran" : "nothing ran");
    std::fflush(stdout);
    ::close(line);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        const QByteArray mode = argv[2];
        if (mode == "end")
            return runEndingChild(argc, argv);
        if (mode == "end-during-a-wait")
            return runEndingDuringAWaitChild(argc, argv);
        return runChild(argc, argv);
    }
    QApplication application(argc, argv);
    DeviceThreadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_device_thread.moc"
