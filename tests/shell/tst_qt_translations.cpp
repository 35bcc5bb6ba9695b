// Qt's own translations for the desktop's language: the standard buttons and the file dialog's
// question speak Russian in a Russian desktop, and a language without translations changes
// nothing.
#include "shell/QtTranslations.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class QtTranslationsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noTranslationsChangeNothing()
    {
        QTemporaryDir empty;
        QVERIFY(!InstallQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia), empty.path()));
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }

    void russianDesktopGetsRussianDialogs()
    {
        // The package qt6-translations-l10n holds them (the set-up installs it).
        QVERIFY(InstallQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia)));
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Сохранить как"));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "tst_qt_translations.moc"
