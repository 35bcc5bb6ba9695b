// A long session in a real window under a window manager: documents and comparisons opened and
// closed hundreds of times, the way a user does it, leave no objects behind, no refresh lays the
// frame out again when nothing in it changed, and (in a build without a sanitizer) the resident
// memory comes back where it was.
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "documents/RFGComp.h"
#include "documents/RGForm.h"
#include "shell/DocumentFramePart.h"
#include "shell/MainWindow.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <unistd.h>

namespace {
// The resident memory tells something only without a sanitizer: the address sanitizer's
// quarantine holds freed memory back, the thread sanitizer's shadow and histories grow with the
// memory and threads the program touches.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ResidentMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool ResidentMemoryMeaningful = false;
#else
constexpr bool ResidentMemoryMeaningful = true;
#endif
#else
constexpr bool ResidentMemoryMeaningful = true;
#endif

constexpr int SettlingRounds = 10;
// Where the memory is measured, rounds enough for a slow growth to pass its bound. Under a
// sanitizer, which runs each round several times slower, only the census is checked, and it is
// exact: one object or animation left behind by any round shows; fewer rounds keep the test well
// within its time on a busy machine.
constexpr int Rounds = ResidentMemoryMeaningful ? 300 : 100;
constexpr qint64 MemoryBound = 2 * 1024 * 1024;

// Every object of the application's windows, and the animations among them (the main window
// starts one per bar, dock and client area whenever it lays them out).
struct Census {
    qsizetype objects = 0;
    qsizetype animations = 0;
    qsizetype runningAnimations = 0;
};

Census census()
{
    Census counted;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        counted.objects += window->findChildren<QObject *>().size() + 1;
        for (const QAbstractAnimation *animation : window->findChildren<QAbstractAnimation *>()) {
            ++counted.animations;
            if (animation->state() == QAbstractAnimation::Running)
                ++counted.runningAnimations;
        }
    }
    return counted;
}

// The resident memory of the process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// Rows chosen as a user does: a click on the first, Ctrl and a click on each further one.
void clickRows(QTreeWidget &list, const QList<int> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        const QRect place = list.visualItemRect(list.topLevelItem(rows[i]));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          place.center());
    }
}

// Closed windows go at once, as the event loop lets them go between a user's actions.
void settle()
{
    QTRY_COMPARE(census().runningAnimations, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class LongSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void comparisonsAndDocumentsComeAndGoWithoutATrace();

private:
    QTemporaryDir documents_;
    QTemporaryDir files_;
};

void LongSessionTest::comparisonsAndDocumentsComeAndGoWithoutATrace()
{
    // The style keeps its renderings in Qt's pixmap cache, under keys of each window's own
    // palette, up to the cache's limit (10 MB unless set): a memory of Qt's, bounded by it, kept
    // out of what is measured here.
    if (ResidentMemoryMeaningful)
        QPixmapCache::setCacheLimit(1);
    // The window as a user has it on a 1024-pixel screen, its timer running.
    const std::unique_ptr<TMainForm> shown = shownMainForm(documents_.path());
    TMainForm &form = *shown;
    form.Timer1()->start();
    form.resize(1024, 768);
    QTRY_COMPARE(form.width(), 1024);
    auto *list = part<QTreeWidget>(form, "ListView1");
    auto *compare = part<QToolButton>(form, "bbRFGCmp");
    auto *frame = part<QMdiArea>(form, "MDIArea");
    form.DocumentFrame()->OpenReflectogramFile(writeTdrFile(files_, QStringLiteral("a.tdr"), "a"));
    form.DocumentFrame()->OpenReflectogramFile(writeTdrFile(files_, QStringLiteral("b.tdr"), "b"));
    const QString third = writeTdrFile(files_, QStringLiteral("c.tdr"), "c");
    QTRY_VERIFY(part<QDockWidget>(form, "Panel5")->isVisible());

    // The most animations alive after any one action, once its events have run.
    qsizetype animationsAfterAnAction = 0;
    const auto action = [&](const std::function<void()> &act) {
        act();
        QCoreApplication::processEvents();
        animationsAfterAnAction = std::max(animationsAfterAnAction, census().animations);
    };
    const auto round = [&] {
        action([&] { form.DocumentFrame()->OpenReflectogramFile(third); });
        action([&] { frame->activeSubWindow()->close(); });
        action([&] { clickRows(*list, {0, 1}); });
        action([&] { QTest::mouseClick(compare, Qt::LeftButton); });
        TRFGCompForm *comparison = form.GetRFGCompForm();
        QVERIFY(comparison);
        action([&] { qobject_cast<QMdiSubWindow *>(comparison->parentWidget())->close(); });
        settle();
        QVERIFY(!form.GetRFGCompForm());
        QCOMPARE(frame->subWindowList().size(), 2);
    };

    for (int i = 0; i < SettlingRounds; ++i)
        round();
    const Census settled = census();
    const qint64 settledMemory = residentBytes();
    QVERIFY(settledMemory > 0);
    animationsAfterAnAction = 0;

    for (int i = SettlingRounds; i < Rounds; ++i)
        round();
    const Census after = census();
    const qint64 memory = residentBytes();
    qInfo("after %d rounds: %lld objects, %lld KiB resident; after %d: %lld objects, %lld KiB", SettlingRounds,
          qlonglong(settled.objects), settledMemory / 1024, Rounds, qlonglong(after.objects), memory / 1024);
    // No refresh of an unchanged frame lays it out again, so none starts an animation.
    QCOMPARE(animationsAfterAnAction, 0);
    QCOMPARE(after.animations, settled.animations);
    QCOMPARE(after.objects, settled.objects);
    if (ResidentMemoryMeaningful)
        QVERIFY2(memory - settledMemory <= MemoryBound,
                 qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg((memory - settledMemory) / 1024)));
}

QTEST_MAIN(LongSessionTest)
#include "tst_long_session.moc"
