// Translating a form by component name, the gradient painter and the list searches.
#include "localisation/GradientBands.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A form of every kind of component the language keys address: the form itself, a label, a button
// with a hint, a menu with an item, a two-column list and a nested form. The pointers let the
// tests read back what the translation set. The widgets belong to the form through their Qt
// parents.
struct TestForm {
    QWidget form;
    QLabel *label = nullptr;
    QPushButton *button = nullptr;
    QAction *action = nullptr;
    QMenu *menu = nullptr;
    QTreeWidget *list = nullptr;
    QLabel *nestedLabel = nullptr;

    TestForm()
    {
        // The keys below say "RGDoc" while the form is named "RGDoc_2", and the tests expect them
        // to reach it all the same.
        form.setObjectName(QStringLiteral("RGDoc_2"));
        form.setWindowTitle(QStringLiteral("untranslated"));
        auto *layout = new QVBoxLayout(&form);
        label = new QLabel(QStringLiteral("label"), &form);
        label->setObjectName(QStringLiteral("Label2"));
        button = new QPushButton(QStringLiteral("button"), &form);
        button->setObjectName(QStringLiteral("Button1"));
        // The menu is a child of the form but sits in no layout; its item is found through the
        // menu, under the item's own name N2.
        menu = new QMenu(QStringLiteral("menu"), &form);
        menu->setObjectName(QStringLiteral("N1"));
        action = menu->addAction(QStringLiteral("action"));
        action->setObjectName(QStringLiteral("N2"));
        list = new QTreeWidget(&form);
        list->setObjectName(QStringLiteral("ListView1"));
        list->setColumnCount(2);
        list->setHeaderLabels({QStringLiteral("a"), QStringLiteral("b")});
        auto *nested = new QWidget(&form);
        nested->setObjectName(QStringLiteral("Nested"));
        // Marked as a form of its own, the nested widget's children are not reached through
        // RGDoc's keys: the first test's FORM.RGDoc.Label1 leaves its label as built.
        MarkAsForm(nested);
        nestedLabel = new QLabel(QStringLiteral("nested"), nested);
        nestedLabel->setObjectName(QStringLiteral("Label1"));
        // The casts give the initializer list one element type, QWidget pointers, so the four
        // widgets can be walked together.
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(button), static_cast<QWidget *>(list), nested})
            layout->addWidget(w);
    }
};
} // namespace

class LocalizeFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each key names a component of the form by its object name, case aside: "label2" reaches
    // Label2. The quotes around a text are dropped. CAPTION is not applied to a menu item, whose
    // text comes from MENUITEM. A TABLEHEADER with more names than columns fills only the two
    // columns there are. A key for a component the form lacks is passed over.
    void formTranslatedByComponentName()
    {
        QTemporaryDir dir;
        testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("t.loc")), {
            "FORM.RGDoc.CAPTION = Reflectogram",
            "FORM.RGDoc.label2.CAPTION = \"Distance\"",
            "FORM.RGDoc.Button1.CAPTION = OK",
            "FORM.RGDoc.Button1.HINT = Press me",
            "FORM.RGDoc.N1.MENUITEM = File",
            "FORM.RGDoc.N2.MENUITEM = Open",
            "FORM.RGDoc.N2.MENUITEMHINT = Opens a file",
            "FORM.RGDoc.N2.CAPTION = ignored for a menu item",
            "FORM.RGDoc.ListView1.TABLEHEADER = \"Name\" \"Length\" \"More than the columns\"",
            "FORM.RGDoc.Label1.CAPTION = must not reach the nested form",
            "FORM.RGDoc.Missing.CAPTION = no such component",
        });
        // The language is loaded before the form is made and translated; LocalizeForm applies
        // whatever language is loaded at the time it runs.
        LoadLanguageFile(dir.filePath(QStringLiteral("t.loc")), QStringLiteral("t"));
        TestForm t;
        LocalizeForm(&t.form);
        QCOMPARE(t.form.windowTitle(), QStringLiteral("Reflectogram"));
        QCOMPARE(t.label->text(), QStringLiteral("Distance"));
        QCOMPARE(t.button->text(), QStringLiteral("OK"));
        QCOMPARE(t.button->toolTip(), QStringLiteral("Press me"));
        QCOMPARE(t.menu->title(), QStringLiteral("File"));
        QCOMPARE(t.action->text(), QStringLiteral("Open"));
        QCOMPARE(t.action->statusTip(), QStringLiteral("Opens a file"));
        QCOMPARE(t.list->headerItem()->text(0), QStringLiteral("Name"));
        QCOMPARE(t.list->headerItem()->text(1), QStringLiteral("Length"));
        QCOMPARE(t.list->columnCount(), 2);
        QCOMPARE(t.nestedLabel->text(), QStringLiteral("nested"));
    }

    void emptyCaptionKeepsTheTitleAndNoEntryChangesNothing()
    {
        QTemporaryDir dir;
        // Both forms of "nothing": a key with no text after "=", and an entry filed under another
        // form's name.
        testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("t.loc")),
                                    {"FORM.RGDoc.CAPTION =", "FORM.RGDoc.Label2.CAPTION =", "FORM.Other.Button1.CAPTION = x"});
        LoadLanguageFile(dir.filePath(QStringLiteral("t.loc")), QStringLiteral("t"));
        TestForm t;
        LocalizeForm(&t.form);
        // An empty CAPTION for the form keeps its title, while the same empty value empties the
        // label (as checked below).
        QCOMPARE(t.form.windowTitle(), QStringLiteral("untranslated"));
        QCOMPARE(t.label->text(), QString());   // an empty text empties the control
        QCOMPARE(t.button->text(), QStringLiteral("button"));
    }

    void builtInTextsReturnWithTheBuiltInLanguage()
    {
        // English, then German (which leaves some texts alone), then no language file at all:
        // every text shows as built in once the language that replaced it is gone.
        QTemporaryDir dir;
        testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("en.loc")), {
            "FORM.RGDoc.CAPTION = Reflectogram",
            "FORM.RGDoc.Label2.CAPTION = Distance",
            "FORM.RGDoc.Button1.HINT = Press me",
            "FORM.RGDoc.N1.MENUITEM = File",
            "FORM.RGDoc.N1.HINT = File operations",
            "FORM.RGDoc.N2.MENUITEM = Open",
            "FORM.RGDoc.N2.MENUITEMHINT = Opens a file",
            "FORM.RGDoc.ListView1.TABLEHEADER = \"Name\" \"Length\"",
            "FORM.RGDoc.Edit1.CAPTION = 0 dB",
            "FORM.RGDoc.Combo1.CAPTION = 75 Ohm",
            "FORM.RGDoc.Combo2.CAPTION = 75 Ом",
        });
        testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("de.loc")), {
            "FORM.RGDoc.Label2.CAPTION = Entfernung",
            "FORM.RGDoc.N2.MENUITEM = Offnen",
        });
        TestForm t;
        // These controls are built with Russian texts, so the test can check that each built-in
        // text comes back once no file replaces it.
        auto *edit = new QLineEdit(QStringLiteral("0 дБ"), &t.form);
        edit->setObjectName(QStringLiteral("Edit1"));
        auto *editable = new QComboBox(&t.form);
        editable->setObjectName(QStringLiteral("Combo1"));
        editable->setEditable(true);
        editable->addItems({QStringLiteral("50 Ом"), QStringLiteral("75 Ом")});
        auto *list = new QComboBox(&t.form);
        list->setObjectName(QStringLiteral("Combo2"));
        list->addItems({QStringLiteral("50 Ом"), QStringLiteral("75 Ом")});
        // Status tips set before the first translation are the built-in ones that later languages
        // must give back.
        t.action->setStatusTip(QStringLiteral("Открыть файл"));
        t.menu->menuAction()->setStatusTip(QStringLiteral("Операции с файлами"));

        LoadLanguageFile(dir.filePath(QStringLiteral("en.loc")), QStringLiteral("en"));
        LocalizeForm(&t.form);
        QCOMPARE(t.form.windowTitle(), QStringLiteral("Reflectogram"));
        QCOMPARE(t.label->text(), QStringLiteral("Distance"));
        QCOMPARE(t.button->toolTip(), QStringLiteral("Press me"));
        QCOMPARE(t.menu->title(), QStringLiteral("File"));
        // A menu's hint goes to its item in the bar, never onto the pop-up over its items.
        QCOMPARE(t.menu->menuAction()->statusTip(), QStringLiteral("File operations"));
        QCOMPARE(t.menu->toolTip(), QString());
        QCOMPARE(t.action->text(), QStringLiteral("Open"));
        QCOMPARE(t.action->statusTip(), QStringLiteral("Opens a file"));
        QCOMPARE(t.list->headerItem()->text(0), QStringLiteral("Name"));
        QCOMPARE(edit->text(), QStringLiteral("0 dB"));
        QCOMPARE(editable->currentText(), QStringLiteral("75 Ohm"));
        QCOMPARE(list->currentIndex(), 1);   // a drop-down list shows the item of that text

        // The German file holds only two keys, so every text that English changed and German
        // leaves alone falls back to its built-in value, not to the English one.
        LoadLanguageFile(dir.filePath(QStringLiteral("de.loc")), QStringLiteral("de"));
        LocalizeForm(&t.form);
        QCOMPARE(t.label->text(), QStringLiteral("Entfernung"));
        QCOMPARE(t.action->text(), QStringLiteral("Offnen"));
        QCOMPARE(t.form.windowTitle(), QStringLiteral("untranslated"));
        QCOMPARE(t.menu->title(), QStringLiteral("menu"));
        // German has no MENUITEMHINT for N2, so the built-in Russian status tip returns.
        QCOMPARE(t.action->statusTip(), QStringLiteral("Открыть файл"));
        QCOMPARE(t.list->headerItem()->text(0), QStringLiteral("a"));
        QCOMPARE(edit->text(), QStringLiteral("0 дБ"));

        // An empty path and name load no language at all.
        LoadLanguageFile(QString(), QString());
        LocalizeForm(&t.form);
        QCOMPARE(t.form.windowTitle(), QStringLiteral("untranslated"));
        QCOMPARE(t.label->text(), QStringLiteral("label"));
        QCOMPARE(t.button->toolTip(), QString());
        QCOMPARE(t.menu->title(), QStringLiteral("menu"));
        QCOMPARE(t.menu->menuAction()->statusTip(), QStringLiteral("Операции с файлами"));
        QCOMPARE(t.action->text(), QStringLiteral("action"));
        QCOMPARE(t.action->statusTip(), QStringLiteral("Открыть файл"));
        QCOMPARE(t.list->headerItem()->text(0), QStringLiteral("a"));
        QCOMPARE(t.list->headerItem()->text(1), QStringLiteral("b"));
        QCOMPARE(edit->text(), QStringLiteral("0 дБ"));
        // The editable combo's text goes back to the first item, the one it showed before the
        // English text replaced it.
        QCOMPARE(editable->currentText(), QStringLiteral("50 Ом"));
        QCOMPARE(list->currentIndex(), 1);   // the user's choice stays
    }

    // Each row gives the area's height, the colour depth and the number and height of the bands
    // expected. Examples: 100 px at 32 bpp makes 99 bands one row high. 4 bpp makes only 3 bands
    // of 25 rows. A height of 1 or less makes none. 6000 px makes 2999 bands of 2 rows.
    void gradientBands_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("bandHeight");
        QTest::newRow("100 px, 32 bpp") << 100 << 32 << 99 << 1;
        QTest::newRow("4 bpp: three bands") << 100 << 4 << 3 << 25;
        QTest::newRow("8 bpp keeps the steps") << 10 << 8 << 9 << 1;
        QTest::newRow("height 1") << 1 << 32 << 0 << 0;
        QTest::newRow("height 0") << 0 << 32 << 0 << 0;
        QTest::newRow("upside down") << -5 << 32 << 0 << 0;
        QTest::newRow("tall: 3000 steps") << 6000 << 32 << 2999 << 2;
    }
    void gradientBands()
    {
        QFETCH(int, height);
        QFETCH(int, depth);
        QFETCH(int, bands);
        QFETCH(int, bandHeight);
        // The band area starts at (0, 0) and is 10 wide, running from black to 0xC8C8C8.
        const auto result = GradientBands(0, 0, 10, height, depth, 0x000000, 0xC8C8C8);
        QCOMPARE(int(result.size()), bands);
        if (bands > 0) {
            QCOMPARE(result.front().rect.height(), bandHeight + 1);   // each band overlaps the next by a row
            QCOMPARE(result.front().colour, 0x000000u);
        }
        // Worked number: each grey channel goes to 0xC8 = 200, and the last band, at p = 98 of
        // 100, gets 200 * 98 / 100 = 196 = 0xC4.
        if (height == 100 && depth == 32)
            QCOMPARE(result.back().colour, 0xC4C4C4u);   // p = 98: approached, never reached
    }

    void gradientPixels()
    {
        QImage image(20, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The colours are read with red in the low byte, as the top row shows: 0x0000FF paints
        // (255, 0, 0).
        DrawGradient(painter, 0, 0, 20, 100, 0x0000FF, 0xFF0000);   // red to blue
        painter.end();
        QCOMPARE(image.pixelColor(5, 0), QColor(255, 0, 0));
        // Row 50 is at p = 50 of 100. Blue is 255 * 50 / 100 = 127 with the fraction dropped, and
        // red is what is left of 255, 128.
        QCOMPARE(image.pixelColor(5, 50), QColor(128, 0, 127));
        // Row 99 is the overlap row of the last band, p = 98. Blue is 255 * 98 / 100 = 249, and
        // red is 6.
        QCOMPARE(image.pixelColor(19, 99), QColor(6, 0, 249));     // the last band's overlap row
    }

    // The third argument counts sub-items, not columns: 0 searches the second column. The result
    // is the row's index, or -1. The item's trailing blanks are not counted, so "RG58" finds row
    // 0, whose text is "RG58  ". The text searched for is taken as it is, and case counts.
    // FindOtherListItemBySubItem skips the row given last, so the search moves on to row 3.
    void listSearch()
    {
        QTreeWidget list;
        list.setColumnCount(3);
        new QTreeWidgetItem(&list, {"1", "RG58  ", "50"});
        new QTreeWidgetItem(&list, {"2"});                    // no sub-items
        new QTreeWidgetItem(&list, {"3", "RG213", "50"});
        new QTreeWidgetItem(&list, {"4", "RG58", "75"});
        QCOMPARE(FindListItemBySubItem(QStringLiteral("RG58"), &list, 0), 0);
        QCOMPARE(FindListItemBySubItem(QStringLiteral("RG58  "), &list, 0), -1);
        QCOMPARE(FindListItemBySubItem(QStringLiteral("rg58"), &list, 0), -1);
        QCOMPARE(FindOtherListItemBySubItem(QStringLiteral("RG58"), &list, 0, 0), 3);
        QCOMPARE(FindListItemBySubItem(QStringLiteral("75"), &list, 1), 3);
        QCOMPARE(FindListItemBySubItem(QString(), &list, 1), -1);   // the short row is not a match
        QCOMPARE(FindListItemBySubItem(QStringLiteral("RG58"), nullptr, 0), -1);
    }
};

// QTEST_MAIN makes a QApplication, which the widgets and the painter need.
QTEST_MAIN(LocalizeFormTest)
#include "tst_localize_form.moc"
