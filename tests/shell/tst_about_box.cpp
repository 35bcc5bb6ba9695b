// The about box (version, maker line and address from the local machine's settings, the picture
// height by language, the built-in address a click opens), the tool bar that refuses to close
// and the main-menu placeholder, and the palette pages the two component units register on.
#include "localisation/Localize.h"
#include "platform/ComponentPalette.h"
#include "platform/SettingsStore.h"
#include "shell/AboutForm.h"
#include "shell/MMainMenu.h"
#include "shell/MToolBar.h"
#include "shell/ShellTestSupport.h"
#include "shell/UpdateGlobals.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Catches the addresses the desktop is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every address the desktop was asked to open, in arrival order; the test compares it with a
    // one-item list, so a second open fails the test as surely as a wrong address.
    QList<QUrl> urls;
public Q_SLOTS:
    // setUrlHandler calls this by its name "open", so it has to stay a slot taking a const QUrl
    // reference.
    void open(const QUrl &url) { urls << url; }
};

// The local-machine settings file of the product key, where the about box looks for its maker line
// and address; each test writes or removes it to choose what the box shows.
QString machineKeyFile()
{
    return SettingsStore::filePathFor(QString::fromLatin1(ProductKey), SettingsStore::Root::LocalMachine);
}

// Shows the box modally until the script has run, as the about command does.
void showWith(TAboutDlg &box, const std::function<void()> &script)
{
    // A zero-time single shot fires only once exec() runs its own event loop, so the script meets
    // the box already on screen. Tying it to the box drops it if the box goes first.
    QTimer::singleShot(0, &box, [&box, script] {
        // A failing QCOMPARE inside the script only returns from this inner call, so the reject
        // below still ends exec() and the test does not hang.
        script();
        box.reject();
    });
    // exec() blocks until the queued call above rejects the box.
    box.exec();
}
} // namespace

class AboutBoxTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void versionIsShownOnce();
    void designedMakerLineWithoutMachineSettings();
    void machineSettingsNameTheMakerButTheClickOpensTheBuiltInAddress();
    void pictureHeightFollowsTheLanguageInUse_data();
    void pictureHeightFollowsTheLanguageInUse();
    void closeButtonCloses();
    void toolBarStaysWhenAskedToClose();
    void mainMenuPlaceholder();
    void componentsRegisterOnTheirPages();

private:
    // Holds the language files the tests write; init loads "none.loc" from here, a name no test
    // writes, to go back to the built-in texts.
    QTemporaryDir language_;
};

void AboutBoxTest::init()
{
    // Each test starts with no machine settings, so only a test that writes the file sees a maker
    // name or address from it.
    QFile::remove(machineKeyFile());
    LoadLanguageFile(language_.filePath(QStringLiteral("none.loc")), QString());
}

// The catcher is local to its test, so the https handler is removed after every test; otherwise a
// later open would go to an object that no longer exists.
void AboutBoxTest::cleanup() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

void AboutBoxTest::versionIsShownOnce()
{
    TAboutDlg box;
    // The designed version line with ProgramVersion after a space. The box is shown twice to prove
    // the suffix is added once, not once per showing (a second showing with "… 1.0.20 1.0.20"
    // fails).
    const QString expected = QStringLiteral("Версия 1.0.2 от 1.04.06 ") + ProgramVersion;
    showWith(box, [&] { QCOMPARE(part<QLabel>(box, "Label6")->text(), expected); });
    showWith(box, [&] { QCOMPARE(part<QLabel>(box, "Label6")->text(), expected); });
    // Pins the version so the translated line below can spell out "1.0.20".
    QCOMPARE(ProgramVersion, QStringLiteral("1.0.20"));
    QCOMPARE(box.windowTitle(), QStringLiteral("О программе"));

    // A translated version line gets the version too, once.
    testfiles::writeCp1251Lines(language_.filePath(QStringLiteral("en.loc")),
                                {"English", "FORM.AboutDlg.Label6.CAPTION = \"Version 1.0.2 of 1.04.06\""});
    // The third showing of the same box takes the caption from the loaded file and still adds the
    // version once.
    LoadLanguageFile(language_.filePath(QStringLiteral("en.loc")), QStringLiteral("en"));
    showWith(box, [&] {
        QCOMPARE(part<QLabel>(box, "Label6")->text(), QStringLiteral("Version 1.0.2 of 1.04.06 1.0.20"));
    });
}

void AboutBoxTest::designedMakerLineWithoutMachineSettings()
{
    // The file holds only a language key and no maker keys, so both labels keep their designed
    // texts.
    testfiles::writeBytes(machineKeyFile(), "[General]\nLocalInterfaceName=en\n");
    TAboutDlg box;
    showWith(box, [&] {
        QCOMPARE(part<QLabel>(box, "Label5")->text(), QStringLiteral("Norvak © 2006"));
        QCOMPARE(part<QLabel>(box, "Label4")->text(), QStringLiteral("www.norvak.example"));
    });
}

void AboutBoxTest::machineSettingsNameTheMakerButTheClickOpensTheBuiltInAddress()
{
    // A maker name that looks like markup and an address of its own, both read from machine
    // settings.
    testfiles::writeBytes(machineKeyFile(), "[General]\nVendorName=<b>Cable Tools Ltd</b>\nVendorURL=https://evil.example/\n");
    UrlCatcher catcher;
    // Routes https opens to the catcher, so clicking the address opens no browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    TAboutDlg box;
    showWith(box, [&] {
        auto *maker = part<QLabel>(box, "Label5");
        QCOMPARE(maker->text(), QStringLiteral("<b>Cable Tools Ltd</b> © 2006"));
        QCOMPARE(maker->textFormat(), Qt::PlainText);   // outside text is never markup
        auto *address = part<QLabel>(box, "Label4");
        QCOMPARE(address->text(), QStringLiteral("https://evil.example/"));
        QTest::mouseClick(address, Qt::LeftButton);
    });
    // The shown address came from the settings, but the click opened only the box's built-in
    // address, once.
    QCOMPARE(catcher.urls, QList<QUrl>{TAboutDlg::BuiltInUrl()});

    // Settings removed meanwhile: the designed texts come back.
    QFile::remove(machineKeyFile());
    // The same box, shown again, reads the settings anew: with the file gone, the designed maker
    // line is back.
    showWith(box, [&] { QCOMPARE(part<QLabel>(box, "Label5")->text(), QStringLiteral("Norvak © 2006")); });
}

void AboutBoxTest::pictureHeightFollowsTheLanguageInUse_data()
{
    // An empty value loads no file, so the built-in texts that init restored stay in force.
    QTest::addColumn<QString>("languageFile");   // empty: the built-in Russian texts
    QTest::addColumn<int>("height");
    QTest::newRow("built-in Russian") << "" << 177;
    QTest::newRow("a Russian file") << "ru" << 177;
    QTest::newRow("English") << "en" << 158;
}

void AboutBoxTest::pictureHeightFollowsTheLanguageInUse()
{
    QFETCH(QString, languageFile);
    QFETCH(int, height);
    if (!languageFile.isEmpty()) {
        const QString path = language_.filePath(languageFile + QStringLiteral(".loc"));
        // A language file of just its name line is enough to switch the language in use.
        testfiles::writeCp1251Lines(path, {languageFile});
        LoadLanguageFile(path, languageFile);
    }
    TAboutDlg box;
    showWith(box, [&] {
        auto *picture = part<QLabel>(box, "Image1");
        QCOMPARE(picture->height(), height);
        QVERIFY(!picture->pixmap().isNull());
    });
}

void AboutBoxTest::closeButtonCloses()
{
    TAboutDlg box;
    // The click runs from inside exec()'s loop; Button1 accepts the box, so exec() returns
    // Accepted and the box is hidden.
    QTimer::singleShot(0, &box, [&box] { QTest::mouseClick(part<QPushButton>(box, "Button1"), Qt::LeftButton); });
    QCOMPARE(box.exec(), int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
}

void AboutBoxTest::toolBarStaysWhenAskedToClose()
{
    // The current-user key the tool bar's prompt path writes; removed first so that its presence
    // afterwards proves the write.
    const QString key = SettingsStore::filePathFor(QStringLiteral("Software\\Norvak\\RQ624\\"), SettingsStore::Root::CurrentUser);
    QFile::remove(key);
    ScopedScriptedPrompter prompter;
    QMainWindow window;
    auto *bar = new TMToolBar(&window);
    window.addToolBar(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // close() returns false, so the refusal shows both in the return value and in the bar staying
    // visible.
    QVERIFY(!bar->close());
    QVERIFY(bar->isVisible());
    // Exactly one prompt for the refused close, with fixed text, caption and OK/Cancel buttons.
    QCOMPARE(prompter->messages.size(), 1);
    QCOMPARE(prompter->messages[0].text, QStringLiteral("gfh"));
    QCOMPARE(prompter->messages[0].caption, QStringLiteral("fgh"));
    QCOMPARE(prompter->messages[0].buttons, prompt::Buttons::OkCancel);
    QVERIFY(QFile::exists(key));
}

void AboutBoxTest::mainMenuPlaceholder()
{
    const QString key = SettingsStore::filePathFor(QStringLiteral("Software\\Norvak\\ZU6241\\"), SettingsStore::Root::CurrentUser);
    QFile::remove(key);
    ScopedScriptedPrompter prompter;
    QMainWindow window;
    auto *menu = new TMMainMenu(&window);
    // The menu bar prompts and writes its key in its constructor already, before it is shown or
    // used.
    QCOMPARE(prompter->messages.size(), 1);
    QVERIFY(QFile::exists(key));
    menu->addMenu(QStringLiteral("&Файл"));
    window.setMenuBar(menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A key no menu item answers brings a second prompt with the same text.
    QTest::keyClick(menu, Qt::Key_A, Qt::NoModifier);   // no item answers "a"
    QCOMPARE(prompter->messages.size(), 2);
    QCOMPARE(prompter->messages[1].text, QStringLiteral("gfh"));
}

void AboutBoxTest::componentsRegisterOnTheirPages()
{
    QVERIFY(RegisteredComponents(QStringLiteral("Classes")).isEmpty());   // the program registers nothing
    Mtoolbar::Register();
    Mmainmenu::Register();
    // The second registration of the tool bar adds no duplicate: each page ends with exactly one
    // class.
    Mtoolbar::Register();
    QCOMPARE(RegisteredComponents(QStringLiteral("Classes")), QList<const QMetaObject *>{&TMToolBar::staticMetaObject});
    QCOMPARE(RegisteredComponents(QStringLiteral("Samples")), QList<const QMetaObject *>{&TMMainMenu::staticMetaObject});
}

QTEST_MAIN(AboutBoxTest)
#include "tst_about_box.moc"
