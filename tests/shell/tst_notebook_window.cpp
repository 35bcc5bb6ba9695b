// End to end, as a user in the real program against the emulated device on a pseudo-terminal:
// the notebook command opens the notebook window, which reads the device's list; the third
// row loads entry 5 as a document, which is saved as a "*.tdr" file and opened again with the
// same samples. The notebook window with its rows is kept as a picture.
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"
#include "device/DeviceThread.h"
#include "device/RGListForm.h"
#include "documents/RGForm.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

class NotebookWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { resetLinkSelection(); }

    void fromTheMenuToAReopenedFile()
    {
        PtyEmulator emulator(QStringLiteral("no-replaceable-module\n"
                                            "entry 1 600 ALPHA range=0 gain=4 pulse=2\n"
                                            "entry 2 600 BETA range=3 gain=0 pulse=0\n"
                                            "entry 5 1200 HARBOUR-LINE range=5 gain=6 pulse=1 edge=150\n"));
        QVERIFY(emulator.started());
        SettingsStore().writeString(QStringLiteral("SerialPortName"), emulator.slavePath());
        QTemporaryDir documents;
        QTemporaryDir files;
        ScopedScriptedPrompter prompter;
        TMainForm form(nullptr, documents.path());
        form.SetCommandLine({QStringLiteral("halvoscope")});
        form.Timer1()->stop();
        form.show();
        form.RethrowStartupError();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // "Записная книжка рефлектограмм..." in the device menu.
        part<QAction>(form, "N20")->trigger();
        QVERIFY(form.notebookWindow());
        QWidget &notebook = *form.notebookWindow();
        QCOMPARE(notebook.windowTitle(), QStringLiteral("Записная книжка рефлектограмм"));
        auto *list = part<QTreeWidget>(notebook, "RGListView");
        QTRY_COMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("HARBOUR-LINE"));
        QCoreApplication::processEvents();
        const QImage picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/notebook_window.png")));

        // The third row, then "Загрузить": entry 5 is read, header first, then its samples.
        const QStringList before = commandBlocksOf(emulator.requests());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
        QTest::mouseClick(part<QPushButton>(notebook, "Button3"), Qt::LeftButton);
        const QStringList load = commandBlocksOf(emulator.requests()).mid(before.size());
        QCOMPARE(load, (QStringList{"07 05", "07 05", "08 05 00 00 F4 01", "08 05 F4 01 F4 01", "08 05 E8 03 C8 00"}));
        QCOMPARE(documentsOf(form).size(), 1);
        TRGDoc *loaded = documentsOf(form).first();
        QCOMPARE(form.GetActiveRGDoc(), loaded);
        QCOMPARE(loaded->data().FileName, QStringLiteral("Рефлектограмма - 5.tdr"));
        QCOMPARE(loaded->data().Header.name(), QStringLiteral("HARBOUR-LINE"));
        QVERIFY(loaded->isVisible());
        QCOMPARE(list->topLevelItemCount(), 3);   // the notebook keeps its rows

        // "Сохранить как...": a "*.tdr" file.
        const QString saved = files.filePath(QStringLiteral("harbour.tdr"));
        prompter->fileResults.push_back({true, {saved}, 1, false});
        part<QAction>(form, "N5")->trigger();
        QVERIFY(QFileInfo::exists(saved));
        QCOMPARE(loaded->data().FileName, saved);
        const int count = loaded->data().N;
        QVERIFY(count > 0);
        const QByteArray samples = loaded->data().Samples.left(count);
        const TRGHeader header = loaded->data().Header;
        loaded->parentWidget()->close();
        QTRY_COMPARE(documentsOf(form).size(), 0);

        // "Открыть": the file comes back with the same samples.
        prompter->fileResults.push_back({true, {saved}, 1, false});
        part<QAction>(form, "N3")->trigger();
        QCOMPARE(documentsOf(form).size(), 1);
        const RGDocData &reopened = documentsOf(form).first()->data();
        QCOMPARE(reopened.N, count);
        QCOMPARE(reopened.Samples.left(count), samples);
        QCOMPARE(reopened.Header.name(), header.name());
        QCOMPARE(reopened.Header.Count, header.Count);
        QVERIFY(prompter->messages.isEmpty());
    }

    // Clicks on the notebook while it waits for the device do nothing, then or later: a second
    // click on "Загрузить" during a load opens no second copy.
    void aSecondClickDuringALoadOpensNothing()
    {
        PacedNotebook session;
        QVERIFY(session.start());
        TMainForm &form = *session.form;
        part<QAction>(form, "N20")->trigger();
        QWidget &notebook = *form.notebookWindow();
        auto *list = part<QTreeWidget>(notebook, "RGListView");
        QTRY_COMPARE(list->topLevelItemCount(), 2);
        auto *load = part<QPushButton>(notebook, "Button3");
        const QPoint secondRow = list->visualItemRect(list->topLevelItem(1)).center();

        // The second click, and a double-click on the row, come while the first load waits.
        bool clickedDuringTheWait = false;
        session.duringAWait([&] {
            clickedDuringTheWait = true;
            QTest::mouseClick(load, Qt::LeftButton);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, secondRow);
        });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, secondRow);
        QTest::mouseClick(load, Qt::LeftButton);
        QTest::qWait(300);   // anything held back would act now
        QVERIFY(clickedDuringTheWait);
        QCOMPARE(documentsOf(form).size(), 1);
        QVERIFY(session.prompter->messages.isEmpty());
    }

    // The notebook window closed while it reads the device's list goes cleanly: the reading's
    // end touches nothing of it.
    void closedWhileItReadsTheList()
    {
        PacedNotebook session;
        QVERIFY(session.start());
        TMainForm &form = *session.form;
        bool closedDuringTheWait = false;
        session.duringAWait([&] {
            closedDuringTheWait = form.notebookWindow() != nullptr;
            if (closedDuringTheWait)
                form.notebookWindow()->parentWidget()->close();
        });
        part<QAction>(form, "N20")->trigger();
        QTRY_VERIFY(closedDuringTheWait);
        QTRY_VERIFY(!form.notebookWindow());
        DeviceThread::instance().settle();
        QVERIFY(session.prompter->messages.isEmpty());
        // The command opens a new one, which reads the list.
        part<QAction>(form, "N20")->trigger();
        QVERIFY(form.notebookWindow());
        QTRY_COMPARE(part<QTreeWidget>(*form.notebookWindow(), "RGListView")->topLevelItemCount(), 2);
    }

private:
    // The real main window against a notebook whose replies come at the wire's pace, so that a
    // reading lasts long enough for the user to act while the window waits for it.
    struct PacedNotebook {
        PtyEmulator emulator{QStringLiteral("pace 8\nentry 1 600 ALPHA\nentry 5 1200 HARBOUR-LINE\n")};
        QTemporaryDir documents;
        ScopedScriptedPrompter prompter;
        std::unique_ptr<TMainForm> form;
        QTimer poll;

        bool start()
        {
            if (!emulator.started())
                return false;
            SettingsStore().writeString(QStringLiteral("SerialPortName"), emulator.slavePath());
            form = std::make_unique<TMainForm>(nullptr, documents.path());
            form->SetCommandLine({QStringLiteral("halvoscope")});
            form->Timer1()->stop();
            form->show();
            form->RethrowStartupError();
            return QTest::qWaitForWindowExposed(form.get());
        }
        // Runs `act` once, from the event loop, as soon as the window waits for the device.
        void duringAWait(std::function<void()> act)
        {
            QObject::connect(&poll, &QTimer::timeout, [this, act = std::move(act)] {
                if (!DeviceThread::waiting() || !poll.isActive())
                    return;
                poll.stop();
                act();
            });
            poll.start(5);
        }
    };
};

QTEST_MAIN(NotebookWindowTest)
#include "tst_notebook_window.moc"
