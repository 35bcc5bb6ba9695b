// Windows sized by their contents get room for their caption, so a window manager shows it whole.
#include "platform/CaptionRoom.h"

#include <QDialog>
#include <QMessageBox>
#include <QTest>

class CaptionRoomTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
