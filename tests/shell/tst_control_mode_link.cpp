// Control mode and the window's own device commands, against the emulator paced at the wire
// speed: while the live loop runs on the device's thread, the notebook window reads the
// device's list and loads an entry (each command of the window's goes between two of the live
// loop's requests and keeps the link for all of its own, so no request of one comes between
// those of the other), and live frames go on afterwards; a panel's parameter command waits for
// the tick in progress and goes between two ticks; clicks on a silent device merge into one
// command, and a command asked for during a tick waits for one exchange at most; ending control
// mode or closing the live document ends the live loop, and the device's thread goes on sending
// every request.
#include "ControlModeWindow.h"
#include "support/CommandLog.h"
#include "support/DeadPortChecks.h"
#include "support/EmulatorFixture.h"
#include "support/OnDevice.h"
#include "support/ScrollArrows.h"

#include "device/DeviceThread.h"
#include "device/DictCableForm.h"
#include "device/LinkRQ624.h"
#include "documents/RGForm.h"
#include "documents/RGNotebookEntry.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <mutex>

namespace {

const QString Notebook = QStringLiteral("pace\nno-replaceable-module\n"
                                        "entry 1 600 ALPHA range=0 gain=4 pulse=2\n"
                                        "entry 2 1200 HARBOUR-LINE range=5 gain=6 pulse=1 edge=150\n");

// The threads that sent the link's requests while the object lives, as the link's debug log
// names them.
class RequestThreads
{
public:
    RequestThreads()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("halvo.link.debug=true"));
        previous_ = qInstallMessageHandler(&RequestThreads::note);
    }
    ~RequestThreads()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    RequestThreads(const RequestThreads &) = delete;
    RequestThreads &operator=(const RequestThreads &) = delete;

    static QSet<QThread *> seen()
    {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    static void note(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtDebugMsg && qstrcmp(context.category, "halvo.link") == 0) {
            if (text.startsWith(QStringLiteral("request"))) {
                const std::lock_guard lock(mutex_);
                threads_.insert(QThread::currentThread());
            }
            return;
        }
        if (previous_)
            previous_(type, context, text);
    }

    static inline std::mutex mutex_;
    static inline QSet<QThread *> threads_;
    static inline QtMessageHandler previous_ = nullptr;
};

// True when the requests from `first` to `last` all carry the command `command`: nobody
// else's request came between them.
bool onlyCommand(const QStringList &blocks, qsizetype first, qsizetype last, const QString &command)
{
    if (first < 0 || last < first)
        return false;
    for (qsizetype i = first; i <= last; ++i)
        if (!blocks[i].startsWith(command))
            return false;
    return true;
}

bool isLiveRequest(const QString &block)
{
    return block.startsWith(QStringLiteral("03")) || block.startsWith(QStringLiteral("04"));
}

} // namespace

class ControlModeLinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { dictionary_ = std::make_unique<TDictCable>(); }
    void init() { resetControlModeSettings(); }
    void cleanup() { resetLinkSelection(); }

    void notebookCommandsGetTheLinkWhileFramesArrive()
    {
        PacedControlMode paced(Notebook);
        QVERIFY(paced.live);
        const PtyEmulator &emulator = paced.emulator;
        ShownMainWindow &shown = paced.shown;
        TRGDoc *live = paced.live;
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > 4, 20000);
        QCOMPARE(deviceThreads(), 1);

        // The notebook window reads the list while the live loop goes on.
        const qsizetype before = emulator.requests().size();
        QVERIFY(chooseDeviceCommand(shown, "N20"));
        QTRY_VERIFY(shown.form.notebookWindow());
        QWidget &notebook = *shown.form.notebookWindow();
        auto *list = part<QTreeWidget>(notebook, "RGListView");
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 30000);
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("HARBOUR-LINE"));
        QStringList blocks = commandBlocksOf(emulator.requests()).mid(before);
        QVERIFY2(onlyCommand(blocks, blocks.indexOf(QStringLiteral("07 01")), blocks.lastIndexOf(QRegularExpression(QStringLiteral("07 .*"))),
                             QStringLiteral("07")), qPrintable(blocks.join(u',')));

        // An entry loaded from the notebook: its header and samples come in one piece each.
        const qsizetype loading = emulator.requests().size();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        QTest::mouseClick(part<QPushButton>(notebook, "Button3"), Qt::LeftButton);
        blocks = commandBlocksOf(emulator.requests()).mid(loading);
        QStringList own;
        for (const QString &block : blocks)
            if (!isLiveRequest(block))
                own << block;
        QCOMPARE(own, (QStringList{"07 02", "07 02", "08 02 00 00 F4 01", "08 02 F4 01 F4 01", "08 02 E8 03 C8 00"}));
        QVERIFY(onlyCommand(blocks, blocks.indexOf(QStringLiteral("08 02 00 00 F4 01")),
                            blocks.indexOf(QStringLiteral("08 02 E8 03 C8 00")), QStringLiteral("08")));
        TRGDoc *loaded = shown.form.GetActiveRGDoc();
        QVERIFY(loaded && loaded != live);
        QCOMPARE(loaded->data().Header.name(), QStringLiteral("HARBOUR-LINE"));

        // The live loop goes on, and never failed.
        const qsizetype loadedAt = emulator.requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, loadedAt) > 4, 20000);
        QVERIFY(shown.part_().Live()->running());
        QVERIFY(shown.widget<QToolButton>("ToolButton8")->isChecked());
        QVERIFY(shown.widget<QLabel>("stPanel4")->text() != QStringLiteral("Ошибка обмена данных."));

        // The same entry loaded once more with the device to itself reads the same samples.
        const QByteArray samples = loaded->data().Samples;
        QVERIFY(chooseDeviceCommand(shown, "N18"));   // brings the live document forward
        QTRY_VERIFY(shown.command()->isChecked());
        QVERIFY(chooseDeviceCommand(shown, "N18"));   // ends control mode
        QTRY_VERIFY(!shown.part_().Live());
        TRGDoc again;
        QVERIFY(LoadNotebookEntry(again, 2, nullptr));
        QCOMPARE(again.data().Samples, samples);
    }

    // The gain's arrow clicked while a tick runs at the wire pace: the click returns at once,
    // the parameter command goes out between two exchanges of the tick in progress (never inside
    // another request's exchange), and the frame read under the old gain is left: the next tick
    // starts over with its probe.
    void panelCommandGoesBetweenTicks()
    {
        PacedControlMode paced;
        QVERIFY(paced.live);
        const PtyEmulator &emulator = paced.emulator;
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > 4, 20000);
        for (int step = 1; step <= 3; ++step) {
            const qsizetype from = emulator.requests().size();
            clickScrollArrow(paced.shown.widget<QScrollBar>("UpDown1"), QStyle::SC_ScrollBarSubLine);
            const QString sent = QStringLiteral("03 %1 00 00 00 00 00").arg(step, 2, 10, QLatin1Char('0'));
            QTRY_VERIFY_WITH_TIMEOUT(commandBlocksOf(emulator.requests()).mid(from).contains(sent), 10000);
            const QStringList blocks = commandBlocksOf(emulator.requests()).mid(from);
            const qsizetype at = blocks.indexOf(sent);
            // Before it an exchange of the tick in progress; after it the next tick starts.
            QVERIFY(at == 0 || isLiveRequest(blocks[at - 1]));
            QTRY_VERIFY(commandBlocksOf(emulator.requests()).mid(from).size() > at + 1);
            QCOMPARE(commandBlocksOf(emulator.requests()).mid(from)[at + 1], QStringLiteral("03 00 00 00 00 00 00"));
        }
    }

    // A port applied in the settings dialog while the live loop runs (the user answers the
    // dialog during a tick's memory read) takes over between two ticks, never between two
    // exchanges of one: the new port's first memory read is a tick's first, right after the
    // probe's parameters at 0 dB, and frames come from it; then back to the first port the same
    // way.
    void portAppliedDuringATickTakesOverBetweenTicks()
    {
        const QString slowReads = QStringLiteral("pace\nfault-command 04 late 300\n");
        PacedControlMode paced(slowReads);
        QVERIFY(paced.live);
        PtyEmulator other(slowReads);
        QVERIFY(other.started());
        ShownMainWindow &shown = paced.shown;
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(paced.emulator, 0) > 2, 30000);
        // At 3 dB a tick's own parameters differ from its probe's.
        clickScrollArrow(shown.widget<QScrollBar>("UpDown1"), QStyle::SC_ScrollBarSubLine);
        const QString probe = QStringLiteral("03 00 00 00 00 00 00");
        for (const PtyEmulator *to : {&other, &paced.emulator}) {
            const PtyEmulator &from = to == &other ? paced.emulator : other;
            const qsizetype before = to->requests().size();
            bool duringARead = false;
            shown.form.SetSettingsDialog([&](QWidget *) {
                const qsizetype seen = from.requests().size();
                duringARead = QTest::qWaitFor([&] {
                    const QStringList requests = from.requests();
                    return requests.size() > seen && commandBlocksOf(requests.mid(requests.size() - 1)).value(0).startsWith(u"04");
                }, 30000);
                SettingsStore settings;
                settings.writeString(QStringLiteral("SerialPortName"), to->slavePath());
                settings.flush();
                return TMainForm::SettingsDialogResult{true, 0};
            });
            QVERIFY(chooseDeviceCommand(shown, "N17"));
            QVERIFY(duringARead);
            QTRY_VERIFY_WITH_TIMEOUT(framesSince(*to, before) > 2, 30000);
            // The panel's parameters may go first (the settings apply the cable choice again).
            const QStringList blocks = commandBlocksOf(to->requests().mid(before));
            const qsizetype firstRead = blocks.indexOf(QRegularExpression(QStringLiteral("04 .*")));
            QVERIFY2(firstRead > 0 && blocks[firstRead - 1] == probe, qPrintable(blocks.join(u',')));
            QVERIFY(shown.part_().Live()->running());
        }
    }

    // Twenty clicks on the gain's and the averaging's arrows while the device answers no
    // parameter command and the device's thread is still busy with the command before: they
    // merge into one parameter command with the values the panel shows, and the device
    // information asked for afterwards waits for that one command's time-out alone.
    void clicksOnASilentDeviceMerge()
    {
        EmulatedMainWindow window(QStringLiteral("fault-command 03 silence\n"));
        QVERIFY(window.emulator.started());
        const PtyEmulator &emulator = window.emulator;
        ShownMainWindow &shown = window.shown;
        QVERIFY(shown.startQuietly());
        const qsizetype from = settledRequestCount(emulator);
        {
            // The job holds the device's thread from before the first click to after the last.
            // It may start late on a busy machine, after this block: it shares the semaphores,
            // which then outlive the block.
            const auto jobStarted = std::make_shared<QSemaphore>();
            const auto commandInProgress = std::make_shared<QSemaphore>();
            const auto commandEnds = qScopeGuard([commandInProgress] { commandInProgress->release(); });
            DeviceThread::instance().post([jobStarted, commandInProgress] {
                jobStarted->release();
                commandInProgress->acquire();
            });
            QVERIFY(jobStarted->tryAcquire(1, 60000));
            const auto click = [&shown](const char *upDown, QStyle::SubControl arrow, int times) {
                for (int i = 0; i < times; ++i)
                    clickScrollArrow(shown.widget<QScrollBar>(upDown), arrow);
            };
            click("UpDown1", QStyle::SC_ScrollBarSubLine, 12);
            click("UpDown1", QStyle::SC_ScrollBarAddLine, 5);
            click("UpDown2", QStyle::SC_ScrollBarSubLine, 3);
        }
        QCOMPARE(shown.widget<QLineEdit>("Edit4")->text(), QStringLiteral("21 дБ"));
        QCOMPARE(shown.widget<QLineEdit>("Edit6")->text(), QStringLiteral(" 8"));
        bool read = false;
        DeviceThread::instance().await([&read] { read = LinkReadDeviceInfo(); });
        QVERIFY(read);
        const QStringList blocks = commandBlocksOf(emulator.requests().mid(from));
        QCOMPARE(commandBlocksOf(emulator.requests().mid(from), QStringLiteral("03")),
                 QStringList{QStringLiteral("03 07 00 03 00 00 00")});
        // A separating memory read goes before each: the parameters sent before are still owed
        // a reply, which the device could send late.
        const QString separating = QStringLiteral("04 00 00 04 00");
        QCOMPARE(blocks.mid(0, 4), (QStringList{separating, "03 07 00 03 00 00 00", separating, "FE 01"}));
    }

    // A command asked for while a live tick waits for a parameter reply that does not come runs
    // as soon as that exchange has timed out, before the tick's next request.
    void commandDuringATickOnASilentDevice()
    {
        PacedControlMode paced(QStringLiteral("pace\nfault-command 03 silence\n"));
        QVERIFY(paced.live);
        const PtyEmulator &emulator = paced.emulator;
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > 2, 30000);
        // At 3 dB the tick's parameters at its gain differ from its probe's at 0 dB.
        clickScrollArrow(paced.shown.widget<QScrollBar>("UpDown1"), QStyle::SC_ScrollBarSubLine);
        const qsizetype clicked = settledRequestCount(emulator);
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, clicked) > 2, 30000);
        // A tick's first request: its probe's parameters at 0 dB, which get no reply.
        const QString probe = QStringLiteral("03 00 00 00 00 00 00");
        QTRY_VERIFY_WITH_TIMEOUT(commandBlocksOf(emulator.requests()).mid(emulator.requests().size() - 1) == QStringList{probe},
                                 30000);
        const qsizetype from = emulator.requests().size();
        bool read = false;
        DeviceThread::instance().await([&read] { read = LinkReadDeviceInfo(); });
        QVERIFY(read);
        const QStringList blocks = commandBlocksOf(emulator.requests().mid(from));
        // The exchange in progress may have been logged after the count was taken.
        QVERIFY2(blocks.indexOf(QStringLiteral("FE 01")) <= 1, qPrintable(blocks.join(u',')));
    }

    // Ending control mode from its menu command, or closing the live document, ends the live
    // loop; the device's thread keeps the link and its port for the next command, open once,
    // and sends every request, the live loop's and the window's commands' alike.
    void endsTheLiveLoop_data()
    {
        QTest::addColumn<bool>("closeDocument");
        QTest::newRow("control mode ended") << false;
        QTest::newRow("live document closed") << true;
    }
    void endsTheLiveLoop()
    {
        QFETCH(bool, closeDocument);
        const RequestThreads requestThreads;
        PacedControlMode paced;
        QVERIFY(paced.live);
        const PtyEmulator &emulator = paced.emulator;
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > 2, 20000);
        QCOMPARE(deviceThreads(), 1);

        if (closeDocument) {
            auto *child = qobject_cast<QMdiSubWindow *>(paced.live->parentWidget());
            QVERIFY(child);
            child->close();   // its close button
        } else {
            QVERIFY(chooseDeviceCommand(paced.shown, "N18"));
        }
        QTRY_VERIFY(!paced.shown.part_().Live());
        // The device's thread stays for the next command; no thread of the live loop's remains.
        QCOMPARE(deviceThreads(), 1);
        const qsizetype ended = emulator.requests().size();
        QTest::qWait(400);   // two ticks' time: nothing more goes out
        QCOMPARE(emulator.requests().size(), ended);
        // The port stays open for the next command, as after any command, once and no more.
        QCOMPARE(deadport::descriptorsOn(emulator.slavePath()), 1);
        TCableInfo info;
        bool read = false;
        DeviceThread::instance().await([&info, &read] { read = LinkReadCable(1, info); });
        QVERIFY(read);
        QCOMPARE(emulator.requests().size(), ended + 1);
        QCOMPARE(requestThreads.seen(), QSet<QThread *>{DeviceThread::instance().thread()});
        resetLinkSelection();
        QCOMPARE(deadport::descriptorsOn(emulator.slavePath()), 0);
        QVERIFY(!onDevice(LinkSerialIsOpen));
    }

private:
    std::unique_ptr<TDictCable> dictionary_;
};

QTEST_MAIN(ControlModeLinkTest)
#include "tst_control_mode_link.moc"
