// The main window on a real X server: its Russian menu bar, the command tool bar and the status
// bar at start, and every panel with a document open, kept as pictures to look at.
#include "documents/TdrBytes.h"
#include "shell/DocumentFramePart.h"
#include "shell/MainWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {
// Shows the window at a fixed size; no window manager maximises it here.
bool showAt1280By800(TMainForm &form)
{
    form.SetCommandLine({QStringLiteral("halvoscope")});
    // Clears any maximised or minimised state first, so the geometry set on the next line takes
    // effect instead of being overridden by the window state.
    form.setWindowState(Qt::WindowNoState);
    form.setGeometry(0, 0, 1280, 800);
    form.show();
    // Returns false when the window is not exposed within the default timeout; each caller wraps
    // this in QVERIFY, so a test stops before any layout check or grab.
    return QTest::qWaitForWindowExposed(&form);
}
} // namespace

// Each slot builds its own TMainForm on the stack, so the windows of different slots never exist
// together.
class MainWindowScreenshotTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startWindow();
    void allPanels();
    void twoDocumentsTiled();
    void panelsWholeAt1024Pixels();

private:
    // One temporary documents folder, created with the test object, is shared by every slot's form
    // and removed when the object is destroyed.
    QTemporaryDir documents_;
};

void MainWindowScreenshotTest::startWindow()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    QVERIFY(showAt1280By800(form));
    // Waiting lets the event loop lay out and paint the window before geometry is read and the
    // picture taken.
    QTest::qWait(300);

    auto *menuBar = form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    QVERIFY(menuBar && menuBar->isVisible());
    QStringList titles;
    for (const QAction *item : menuBar->actions())
        titles << item->text();
    // The titles are compared as text() returns them, with their & mnemonic markers still in
    // place.
    QCOMPARE(titles, (QStringList{"&Файл", "&Рефлектометр", "Окн&о", "&?"}));
    auto *commands = form.findChild<QToolBar *>(QStringLiteral("CommandToolBar"));
    QVERIFY(commands && commands->isVisible());
    QVERIFY(commands->geometry().top() >= menuBar->geometry().bottom());
    auto *statusBar = form.findChild<QStatusBar *>(QStringLiteral("Panel3"));
    QVERIFY(statusBar && statusBar->isVisible());
    // QRect::bottom() is top + height - 1, so a status bar flush with the window's lower edge has
    // bottom 799 in the 800-pixel-high window.
    QCOMPARE(statusBar->geometry().bottom(), form.height() - 1);

    const QImage picture = form.grab().toImage();
    // save() returns false when the file cannot be written, and that fails the test.
    QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/main_window_start.png")));
}

void MainWindowScreenshotTest::allPanels()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    QVERIFY(showAt1280By800(form));
    // As the refresh shows them while a document holding samples is open.
    for (const char *name : {"NavigatorToolBar", "ControlDeviceBar", "CablePanel", "ParamPanel"})
        form.findChild<QToolBar *>(QString::fromLatin1(name))->show();
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("line.tdr"));
    testfiles::writeBytes(file, tdrbytes::file(tdrbytes::header(), 1001, tdrbytes::trace(1001)));
    form.DocumentFrame()->OpenReflectogramFile(file);
    // An empty message list means no message box was raised, so the 1001-sample file opened
    // without error.
    QVERIFY(prompter->messages.isEmpty());
    auto *panel5 = form.findChild<QDockWidget *>(QStringLiteral("Panel5"));
    // Docking the panel into the window puts it inside the area that form.grab() captures.
    panel5->setFloating(false);
    panel5->show();
    form.SetAnimationState(3);
    QTest::qWait(300);

    const QImage picture = form.grab().toImage();
    QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/main_window_panels.png")));
}

void MainWindowScreenshotTest::twoDocumentsTiled()
{
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    QVERIFY(showAt1280By800(form));
    QTemporaryDir files;
    for (const char *name : {"left", "right"}) {
        const QString file = files.filePath(QString::fromLatin1(name) + QStringLiteral(".tdr"));
        testfiles::writeBytes(file, tdrbytes::file(tdrbytes::header(name), 1001, tdrbytes::trace(1001)));
        form.DocumentFrame()->OpenReflectogramFile(file);
    }
    QVERIFY(prompter->messages.isEmpty());
    // This refreshes the window from the two open documents; it is called again after the list
    // panel has been docked.
    form.refreshFromDocuments();
    // The list panel docked on the right, as the user drags it there.
    auto *panel5 = form.findChild<QDockWidget *>(QStringLiteral("Panel5"));
    panel5->setFloating(false);
    form.refreshFromDocuments();
    // Triggering the Tile1 action lays out the two document sub-windows before the checks below.
    form.findChild<QAction *>(QStringLiteral("Tile1"))->trigger();
    QTest::qWait(300);

    QVERIFY(panel5->isVisible());
    QVERIFY(!panel5->isFloating());
    QCOMPARE(form.dockWidgetArea(panel5), Qt::RightDockWidgetArea);
    // The panel's left edge must lie past the window's middle, for example beyond 640 in this
    // 1280-pixel window.
    QVERIFY(panel5->geometry().left() > form.width() / 2);
    auto *area = form.findChild<QMdiArea *>(QStringLiteral("MDIArea"));
    const QList<QMdiSubWindow *> children = area->subWindowList();
    QCOMPARE(children.size(), 2);
    QVERIFY(!children[0]->geometry().intersects(children[1]->geometry()));
    // The MDI area must end before the docked panel begins, so the panel covers none of the
    // documents.
    QVERIFY(area->geometry().right() < panel5->geometry().left());

    const QImage picture = form.grab().toImage();
    QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/main_window_tiled.png")));
}

void MainWindowScreenshotTest::panelsWholeAt1024Pixels()
{
    // The program's default window on a 1024-pixel screen, a document open: every label of the
    // cable and parameter panels shows its whole text inside the window, and nothing lies over
    // it; the marker fields show the longest distance they can hold whole.
    ScopedScriptedPrompter prompter;
    TMainForm form(nullptr, documents_.path());
    form.SetCommandLine({QStringLiteral("halvoscope")});
    form.setWindowState(Qt::WindowNoState);
    // This sets the 1024 by 740 window size without the helper, which would fix it at 1280 by 800.
    form.setGeometry(0, 0, 1024, 740);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("line.tdr"));
    testfiles::writeBytes(file, tdrbytes::file(tdrbytes::header(), 1001, tdrbytes::trace(1001)));
    form.DocumentFrame()->OpenReflectogramFile(file);
    QTest::qWait(300);
    // The width still equals 1024 after the document opened, so the panels that appeared did not
    // widen the window.
    QCOMPARE(form.width(), 1024);

    for (const char *panelName : {"CablePanel", "ParamPanel"}) {
        auto *panel = form.findChild<QToolBar *>(QString::fromLatin1(panelName));
        QVERIFY(panel->isVisible());
        // Mapping the panel's origin into form coordinates gives a rectangle comparable with
        // form.rect().
        const QRect panelInWindow(panel->mapTo(&form, QPoint(0, 0)), panel->size());
        QVERIFY2(form.rect().contains(panelInWindow), panelName);
        // All descendants of the panel are collected once and reused as the candidates for
        // covering each label.
        const QList<QWidget *> controls = panel->findChildren<QWidget *>();
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            if (!label->isVisible())
                continue;
            const QString name = label->objectName();
            // horizontalAdvance gives the text's width in the label's own font; a narrower
            // contents rectangle means the text is cut.
            QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(name + QStringLiteral(" is cut: ") + label->text()));
            const QRect labelInWindow(label->mapTo(&form, QPoint(0, 0)), label->size());
            QVERIFY2(form.rect().contains(labelInWindow), qPrintable(name));
            for (QWidget *other : controls) {
                // The label itself, hidden widgets, and widgets that contain the label or lie
                // inside it are skipped, because nesting always overlaps and would otherwise count
                // as covering.
                if (other == label || !other->isVisible() || other->isAncestorOf(label) || label->isAncestorOf(other))
                    continue;
                const QRect otherInWindow(other->mapTo(&form, QPoint(0, 0)), other->size());
                QVERIFY2(!otherInWindow.intersects(labelInWindow),
                         qPrintable(name + QStringLiteral(" is covered by ") + other->objectName()));
            }
        }
    }

    for (const char *fieldName : {"Edit1", "Edit2"}) {
        auto *field = form.findChild<QLineEdit *>(QString::fromLatin1(fieldName));
        // The value has nine characters: a sign, five digits, a point and two decimals.
        field->setText(QStringLiteral("-99999.99"));
        // A text that does not fit scrolls with the cursor: both ends of it look the same only
        // when the whole text shows.
        field->setCursorPosition(0);
        const QImage atStart = field->grab().toImage();
        field->setCursorPosition(field->text().size());
        QCOMPARE(field->grab().toImage(), atStart);
    }

    const QImage picture = form.grab().toImage();
    // The 1024-pixel window is kept as a picture alongside the other three.
    QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/main_window_1024.png")));
}

// QTEST_MAIN creates the QApplication and runs each private slot in declaration order.
QTEST_MAIN(MainWindowScreenshotTest)
#include "tst_main_window_screenshot.moc"
