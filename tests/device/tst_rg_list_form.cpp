// The reflectogram notebook window and the device information dialog against the emulated
// device: the rows of the stored reflectograms, the pending row handed to the main window,
// the layout, the pause of the live exchange while the window is moved or minimised, and the
// module texts the dialog shows.
#include "support/UserInput.h"
#include "support/CommandLog.h"
#include "device/DeviceWindow.h"
#include "support/EmulatorFixture.h"
#include "device/RGListForm.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {
const QString ThreeEntries = QStringLiteral("no-replaceable-module\n"
                                            "entry 1 600 ALPHA range=0 gain=4 pulse=2\n"
                                            "entry 2 600 BETA range=3 gain=0 pulse=0\n"
                                            "entry 5 1200 GAMMA-17-CHARS-XY range=7 gain=10 pulse=3\n");

QTreeWidget *listOf(const QWidget &window)
{
    return window.findChild<QTreeWidget *>(QStringLiteral("RGListView"));
}

QPushButton *buttonOf(const QWidget &window, const char *name)
{
    return window.findChild<QPushButton *>(QString::fromLatin1(name));
}

QList<QStringList> rowsOf(const QWidget &window)
{
    QList<QStringList> rows;
    const QTreeWidget *list = listOf(window);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int column = 0; column < list->columnCount(); ++column)
            texts << list->topLevelItem(i)->text(column);
        rows << texts;
    }
    return rows;
}

// The emulator's requests of one command, as "<command> <data>" blocks.
QStringList requestsOf(const PtyEmulator &emulator, const char *command)
{
    return commandBlocksOf(emulator.requests(), QString::fromLatin1(command));
}
} // namespace

class RGListFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { resetLinkSelection(); }

    void rowsOfTheStoredReflectograms_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("metres") << "metres"
                                << QList<QStringList>{
                                       {"1", "ALPHA", "12.5   м", "02-05-2026", "12:01", "12 дБ", "100 нс", "RG58"},
                                       {"2", "BETA", "100    м", "03-05-2026", "12:02", " 0 дБ", "7 нс", "RG58"},
                                       {"5", "GAMMA-17-CHARS-X", "1600   м", "06-05-2026", "12:05", "30 дБ", "500 нс",
                                        "RG58"}};
        QTest::newRow("feet") << "feet"
                              << QList<QStringList>{
                                     {"1", "ALPHA", "37.5   фт", "02-05-2026", "12:01", "12 дБ", "100 нс", "RG58"},
                                     {"2", "BETA", "300.0  фт", "03-05-2026", "12:02", " 0 дБ", "7 нс", "RG58"},
                                     {"5", "GAMMA-17-CHARS-X", "4800.0 фт", "06-05-2026", "12:05", "30 дБ", "500 нс",
                                      "RG58"}};
    }
    void rowsOfTheStoredReflectograms()
    {
        QFETCH(QString, unit);
        QFETCH(QList<QStringList>, rows);
        LinkedEmulator emulator(ThreeEntries + QStringLiteral("unit ") + unit + u'\n');
        QVERIFY(emulator.started());

        TRGListWnd window;
        window.Button1Click();
        QCOMPARE(rowsOf(window), rows);
        QCOMPARE(window.EntryNumberAt(0), std::optional<int>(1));
        QCOMPARE(window.EntryNumberAt(2), std::optional<int>(5));
        QCOMPARE(window.EntryNumberAt(3), std::nullopt);
        QVERIFY(buttonOf(window, "Button3")->isEnabled());
        QCOMPARE(listOf(window)->currentItem(), listOf(window)->topLevelItem(0));
        // The device check, then the reading: the gap after entry 2 points at entry 5, whose
        // successor is none.
        QCOMPARE(requestsOf(emulator, "01").size(), 1);
        QCOMPARE(requestsOf(emulator, "07"), (QStringList{"07 01", "07 02", "07 03", "07 05", "07 06"}));

        // Reading again lists the same rows, not twice as many.
        window.Button1Click();
        QCOMPARE(rowsOf(window).size(), 3);
    }

    void noDeviceListsNothing()
    {
        LinkedEmulator emulator(ThreeEntries);
        QVERIFY(emulator.started());
        TRGListWnd window;
        window.Button1Click();
        QCOMPARE(rowsOf(window).size(), 3);

        emulator.kill();
        RecordedLinkHooks hooks;
        window.Button1Click();
        QVERIFY(rowsOf(window).isEmpty());
        QVERIFY(!buttonOf(window, "Button3")->isEnabled());
        QCOMPARE(window.EntryNumberAt(0), std::nullopt);
        QCOMPARE(hooks.window.current, QStringLiteral("Прибор не обнаружен."));
    }

    void firstReadingRunsAfterTheWindowShows()
    {
        LinkedEmulator emulator(ThreeEntries);
        QVERIFY(emulator.started());
        TRGListWnd window;
        window.show();
        // The showing itself asks the device nothing; the reading follows once events run.
        QVERIFY(emulator.requests().isEmpty());
        QVERIFY(rowsOf(window).isEmpty());
        QTRY_COMPARE(rowsOf(window).size(), 3);
        QCOMPARE(requestsOf(emulator, "01").size(), 1);

        // A later showing with rows reads nothing again.
        window.hide();
        window.show();
        QCoreApplication::processEvents();
        QCOMPARE(requestsOf(emulator, "01").size(), 1);
    }

    void loadOpensTheSelectedEntry_data()
    {
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<QList<int>>("opened");
        QTest::newRow("third row: entry 5") << 2 << QList<int>{5};
        QTest::newRow("first row: entry 1") << 0 << QList<int>{1};
        QTest::newRow("no row selected: nothing") << -1 << QList<int>{};
    }
    void loadOpensTheSelectedEntry()
    {
        QFETCH(int, selectedRow);
        QFETCH(QList<int>, opened);
        LinkedEmulator emulator(ThreeEntries);
        QVERIFY(emulator.started());
        TRGListWnd window;
        QList<int> entries;
        window.SetEntryOpener([&](int entry) { entries << entry; });
        window.Button1Click();
        QTreeWidget *list = listOf(window);
        list->clearSelection();
        if (selectedRow >= 0)
            list->topLevelItem(selectedRow)->setSelected(true);
        window.Button3Click();
        QCOMPARE(entries, opened);
    }

    void doubleClickLoadsTheRowUnderIt()
    {
        LinkedEmulator emulator(ThreeEntries);
        QVERIFY(emulator.started());
        TRGListWnd window;
        int openedEntry = 0;
        window.SetEntryOpener([&](int entry) { openedEntry = entry; });
        window.resize(640, 400);
        window.show();
        QTRY_COMPARE(rowsOf(window).size(), 3);
        QTreeWidget *list = listOf(window);
        const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(openedEntry, window.EntryNumberAt(1).value_or(-1));
        QVERIFY(openedEntry > 0);
    }

    void columnsFollowTheListWidth()
    {
        TRGListWnd window;
        QTreeWidget *list = listOf(window);
        // The list keeps its left margin on both sides: 600 pixels of list.
        window.resize(600 + 2 * list->x(), 400);
        window.show();
        QCOMPARE(list->width(), 600);
        QList<int> widths;
        for (int i = 0; i < list->columnCount(); ++i)
            widths << list->header()->sectionSize(i);
        QCOMPARE(widths, (QList<int>{24, 150, 72, 84, 66, 66, 48, 72}));
        const QPushButton *load = buttonOf(window, "Button3");
        QCOMPARE(load->geometry().right(), list->geometry().right());
        QCOMPARE(buttonOf(window, "Button1")->x(), list->x());
        QCOMPARE(load->y(), list->geometry().bottom() + 1 + 5);
    }

    void escapeClosesTheWindow()
    {
        QMdiArea area;
        area.resize(900, 700);
        area.show();
        QPointer<QWidget> field;
        ExchangeGate gate;
        ShowNotebookWindow(area, field, gate, {}, {});
        QVERIFY(field);
        QWidget *first = field;
        // A second command shows the same window.
        ShowNotebookWindow(area, field, gate, {}, {});
        QCOMPARE(field.data(), first);
        QCOMPARE(area.subWindowList().size(), 1);
        QTest::keyClick(listOf(*field), Qt::Key_Escape);
        QTRY_VERIFY(!field);   // freed, and the main window's field with it
        QVERIFY(area.subWindowList().isEmpty());
    }

    void movingOrMinimisingPausesTheLiveExchange()
    {
        QMdiArea area;
        area.resize(900, 700);
        area.show();
        ExchangeGate gate;   // the main window's, open while control mode runs
        QPointer<QWidget> field;
        ShowNotebookWindow(area, field, gate, {}, {});
        auto *frame = qobject_cast<QMdiSubWindow *>(field->parentWidget());
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        // Dragging the window by its title closes the gate; letting go opens it. The frame
        // follows the held pointer as the MDI area moves it.
        const QPoint title(frame->width() / 2, frame->contentsRect().top() / 2 + 2);
        QTest::mousePress(frame, Qt::LeftButton, {}, title);
        QVERIFY(gate.isOpen());   // a press alone moves nothing
        frame->move(frame->pos() + QPoint(40, 30));
        QVERIFY(!gate.isOpen());
        QTest::mouseRelease(frame, Qt::LeftButton, {}, title + QPoint(40, 30));
        QVERIFY(gate.isOpen());
        // A move without the pointer held (the program placing the window) leaves the gate.
        frame->move(frame->pos() + QPoint(5, 5));
        QVERIFY(gate.isOpen());

        frame->showMinimized();
        QVERIFY(!gate.isOpen());
        frame->showNormal();
        QVERIFY(gate.isOpen());

        // Closed while minimised, the window gives the exchange back.
        frame->showMinimized();
        QVERIFY(!gate.isOpen());
        frame->close();
        QVERIFY(gate.isOpen());
        QTRY_VERIFY(!field);

        // Destroyed while minimised, the window gives its pause back as it goes.
        ShowNotebookWindow(area, field, gate, {}, {});
        auto *again = qobject_cast<QMdiSubWindow *>(field->parentWidget());
        again->showMinimized();
        QVERIFY(!gate.isOpen());
        delete again;
        QVERIFY(gate.isOpen());
    }

    void deviceInformation()
    {
        TDeviceForm form;
        const QStringList names = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8"};
        const auto texts = [&] {
            QStringList shown;
            for (const QString &name : names)
                shown << form.findChild<QLineEdit *>(name)->text();
            return shown;
        };
        QCOMPARE(texts(), QStringList(8, QStringLiteral("-Unknown-")));
        // Shows the dialog from the device and closes it as soon as it is up.
        const auto showFromDevice = [&](const QString &scenario, QStringList &seen) {
            LinkedEmulator emulator(scenario);
            if (!emulator.started())
                return false;
            // The records are read before the dialog shows: it is looked at once it is up.
            const userinput::ModalScript<TDeviceForm> script([&](TDeviceForm &) {
                seen = texts();
                form.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
            });
            const bool shown = ShowDeviceInformation(form);
            resetLinkSelection();
            return shown;
        };

        QStringList seen;
        QVERIFY(showFromDevice(QStringLiteral("module base word=80 byte=1 code=2 version=01050002 serial=RK-0042\n"
                                              "module replaceable word=83 byte=0 code=9 version=01040003 serial=RA-7\n"),
                               seen));
        QCOMPARE(seen, (QStringList{"РК-62C", "80.01.02", "RK-0042", "01.05.00.02", "-", "83.00.09", "RA-7",
                                    "01.04.00.03"}));

        // A device that reports only its base module: the replaceable module's texts stay.
        QVERIFY(showFromDevice(QStringLiteral("no-replaceable-module\nmodule base word=80 byte=2 code=3 "
                                              "version=01060000 serial=RK-0043\n"),
                               seen));
        QCOMPARE(seen, (QStringList{"РК-62C", "80.02.03", "RK-0043", "01.06.00.00", "-", "83.00.09", "RA-7",
                                    "01.04.00.03"}));

        // A reading that fails shows no dialog; the status text says why.
        LinkedEmulator silent(QStringLiteral("fault 1 checksum\n"));
        QVERIFY(silent.started());
        RecordedLinkHooks hooks;
        bool dialogShown = false;
        QTimer::singleShot(0, &form, [&] {
            dialogShown = form.isVisible();
            form.close();
        });
        QVERIFY(!ShowDeviceInformation(form));
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(hooks.window.current, QStringLiteral("Ошибка чтения информации о приборе!"));
        QCOMPARE(texts()[2], QStringLiteral("RK-0043"));
    }
};

QTEST_MAIN(RGListFormTest)
#include "tst_rg_list_form.moc"
