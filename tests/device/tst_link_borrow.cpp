// The device link handed to a thread of its own and borrowed back, against the emulator on a
// pseudo-terminal: while a keeper thread exchanges without a pause, the test's thread (standing
// for the window's) still gets the link for its own commands between the keeper's, every
// request gets its own reply, and the link and its open port go back to the thread they came
// from. A keeper that does not lend in time makes the borrower's command fail without a byte on
// the line, with the waiting notice shown meanwhile.
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/LinkBorrow.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>

class LinkBorrowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { LinkTimeout = 1000; }
    void cleanup()
    {
        LinkSetWaitNotice({});
        resetLinkSelection();
    }

    void keeperLendsBetweenItsCommands()
    {
        LinkedEmulator emulator(QStringLiteral("pace\n"));
        QVERIFY(emulator.started());
        QVERIFY(LinkOpen());   // the port opens on this thread and stays open
        LinkClose();
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> failures{0};
        std::unique_ptr<QThread> keeper(QThread::create([&] {
            while (!stop) {
                std::array<std::uint8_t, 500> block{};
                if (LinkReadMemory(0, 500, block.data()))
                    ++reads;
                else
                    ++failures;
            }
            LinkHandBack();
        }));
        QVERIFY(LinkHandOver(keeper.get()));
        QCOMPARE(LinkKeeper(), keeper.get());
        keeper->start();
        QTRY_VERIFY(reads >= 2);

        const QStringList names = {QStringLiteral("RG58"), QStringLiteral("RG59"), QStringLiteral("RK75-4-11")};
        for (int page = 1; page <= 3; ++page) {
            TCableInfo info;
            QVERIFY(LinkReadCable(std::uint8_t(page), info));
            QCOMPARE(info.name, names[page - 1]);
        }
        QVERIFY(LinkCheckDevice());
        const int readsBefore = reads;
        QTRY_VERIFY(reads >= readsBefore + 2);   // the keeper goes on afterwards
        stop = true;
        QVERIFY(keeper->wait(10000));
        QCOMPARE(failures.load(), 0);
        QCOMPARE(LinkKeeper(), nullptr);

        // The keeper read before the borrows and after them; each borrowed command's request
        // got its own reply (the right page above), with the keeper's around it.
        const QStringList blocks = commandBlocksOf(emulator.requests());
        const qsizetype firstOwn = blocks.indexOf(QStringLiteral("05 01"));
        const qsizetype lastOwn = blocks.indexOf(QStringLiteral("01"));
        QVERIFY(firstOwn > 0 && lastOwn > firstOwn);
        QVERIFY(blocks.mid(0, firstOwn).contains(QStringLiteral("04 00 00 F4 01")));
        QVERIFY(blocks.mid(lastOwn).contains(QStringLiteral("04 00 00 F4 01")));
        // The port came back with the link: it still serves this thread.
        TCableInfo info;
        QVERIFY(LinkReadCable(2, info));
        QCOMPARE(info.name, names[1]);
        QCOMPARE(LinkOpenCount.load(), 1);
    }

    void keeperThatDoesNotLendFailsTheBorrow()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        LinkTimeout = 100;
        QSemaphore inCommand;
        QSemaphore release;
        std::unique_ptr<QThread> keeper(QThread::create([&] {
            {
                const LinkBorrow command;   // a command of the keeper's that runs on and on
                inCommand.release();
                release.acquire();
            }
            LinkHandBack();
        }));
        QVERIFY(LinkHandOver(keeper.get()));
        keeper->start();
        inCommand.acquire();
        QList<bool> notices;
        LinkSetWaitNotice([&notices](bool waiting) { notices << waiting; });

        QVERIFY(!LinkCheckDevice());
        QCOMPARE(LinkStatus, int(LinkTimeoutError));
        QVERIFY(emulator.requests().isEmpty());
        QCOMPARE(notices, (QList<bool>{true, false}));

        release.release();
        QVERIFY(keeper->wait(10000));
        QVERIFY(LinkCheckDevice());
        QCOMPARE(commandBlocksOf(emulator.requests()), QStringList{"01"});
    }
};

QTEST_MAIN(LinkBorrowTest)
#include "tst_link_borrow.moc"
