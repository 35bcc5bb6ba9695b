// Windows sized by their contents get room for their caption, so a window manager shows it whole.
#include "device/Wait.h"
#include "platform/CaptionRoom.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class CaptionRoomTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // As the program entry names it; the window manager would show the application's name.
    void initTestCase() { qApp->setObjectName(QStringLiteral("Halvoscope")); }

    // A message without a caption of its own: the box shows the program's, whole.
    void messageBoxWithoutCaptionShowsTheProgramsCaption()
    {
        QString title;
        int width = 0;
        QTimer::singleShot(0, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowExposed(box));
            title = box->windowTitle();
            width = box->width();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QtPrompter().message(nullptr, {QStringLiteral("Да?"), QString(), prompt::Buttons::Ok, prompt::Icon::None});
        QCOMPARE(title, QStringLiteral("Halvoscope"));
        QVERIFY(width >= captionRoomWidth(title));
    }

    // The waiting window draws its caption itself (a window manager draws none for it), in a
    // bold face: it is wide enough for the program's caption whole.
    void waitingWindowShowsTheProgramsCaption()
    {
        TWaiting waiting;
        ShowWaiting(true);
        QVERIFY(QTest::qWaitForWindowExposed(&waiting));
        QCOMPARE(waiting.windowTitle(), QStringLiteral("Halvoscope"));
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY(waiting.width() > QFontMetrics(bold).horizontalAdvance(QStringLiteral("Halvoscope")));
        ShowWaiting(false);
    }

    void messageBoxWithAShortTextIsAsWideAsItsCaption()
    {
        const QString caption = QStringLiteral("Рефлектограмма - 12 - Данные DO-624");
        QMessageBox box(QMessageBox::Question, caption, QStringLiteral("Да?"), QMessageBox::Yes | QMessageBox::No);
        QMessageBox narrow(QMessageBox::Question, caption, QStringLiteral("Да?"), QMessageBox::Yes | QMessageBox::No);
        makeRoomForCaption(box);
        box.show();
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(narrow.width() < captionRoomWidth(caption));   // what the box would be without it
        QVERIFY(box.width() >= captionRoomWidth(caption));
    }

    void fixedWindowStaysFixedButWider()
    {
        QDialog window;
        window.setWindowTitle(QStringLiteral("Измерение длинн кабеля"));
        window.setFixedSize(120, 100);
        makeRoomForCaption(window);
        QVERIFY(window.width() >= captionRoomWidth(window.windowTitle()));
        QCOMPARE(window.minimumWidth(), window.maximumWidth());
        QCOMPARE(window.height(), 100);

        QDialog wide;
        wide.setWindowTitle(QStringLiteral("x"));
        wide.resize(800, 100);
        makeRoomForCaption(wide);
        QCOMPARE(wide.width(), 800);
        QCOMPARE(wide.minimumWidth(), 0);
    }
};

QTEST_MAIN(CaptionRoomTest)
#include "tst_caption_room.moc"
