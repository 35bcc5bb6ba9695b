// The cable dictionary window against the emulator: showing it (the device table read, the
// remembered local file loaded, never the device instead), loading and saving local files through
// the dialogs, writing the device table (question 78, refusals), the in-place editors, new
// records, deleting, copying and dropping with their messages, and Ctrl+A.
#include "support/OnDevice.h"
#include "support/UserInput.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/DeviceThread.h"
#include "device/DictCableForm.h"
#include "device/DictListView.h"
#include "device/LinkRQ624.h"
#include "localisation/Progcontrol.h"
#include "platform/DropDownComboBox.h"
#include "platform/SettingsStore.h"
#include "support/FormParts.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <tuple>

namespace {

DictListView *deviceList(const TDictCable &form) { return part<DictListView>(form, "CableListView"); }
DictListView *localList(const TDictCable &form) { return part<DictListView>(form, "LocalCableListView"); }
QLineEdit *valueEditor(const TDictCable &form) { return part<QLineEdit>(form, "EditValue"); }
QString statusText(const TDictCable &form) { return part<QLabel>(form, "StatusPanel1")->text(); }

// The centre of a cell in the list's viewport.
QPoint cellCentre(QTreeWidget *list, int row, int column)
{
    const QRect rowRect = list->visualItemRect(list->topLevelItem(row));
    const int left = list->header()->sectionViewportPosition(column);
    return QPoint(left + list->header()->sectionSize(column) / 2, rowRect.center().y());
}

void press(QTreeWidget *list, int row, int column)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(list, row, column));
}

// Two presses on a cell: the first selects the row, the second opens the cell's editor.
void openCell(QTreeWidget *list, int row, int column)
{
    press(list, row, column);
    press(list, row, column);
}

QStringList rowTexts(QTreeWidget *list, int row)
{
    const QTreeWidgetItem *item = list->topLevelItem(row);
    return {item->text(0), item->text(1), item->text(2), item->text(3)};
}

void selectRows(QTreeWidget *list, const QList<int> &rows)
{
    list->clearSelection();
    for (const int row : rows)
        list->topLevelItem(row)->setSelected(true);
    if (!rows.isEmpty())
        list->setCurrentItem(list->topLevelItem(rows.first()), 0, QItemSelectionModel::NoUpdate);
}

// Local records by name, factor and impedance, each row showing its name.
QList<cabledict::FileLine> localLines(std::initializer_list<std::tuple<const char *, double, double>> records)
{
    QList<cabledict::FileLine> lines;
    for (const auto &[name, kuk, r] : records)
        lines << cabledict::FileLine{TCableRecord{QString::fromUtf8(name), kuk, r, 0, 0}, QString::fromUtf8(name)};
    return lines;
}

// Shows the window, which reads the device table from the emulator the link talks to.
[[nodiscard]] bool showAgainst(const LinkedEmulator &emulator, TDictCable &form)
{
    if (!emulator.started())
        return false;
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

const QString DictionaryLines = QStringLiteral("RG58;50;1.520\r\nКабель 1;75;1.600\r\nRK-50;50;1.510\r\n");

} // namespace

class DictCableFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        LinkTimeout = 1000;
        SetKukUnit(0);
        SettingsStore store;
        store.writeString(QStringLiteral("LastCableDictionary"), QString());
        store.writeString(QStringLiteral("LastDir"), QString());
    }
    void cleanup()
    {
        resetLinkSelection();
        SetKukUnit(0);
    }

    // ---- showing, files ------------------------------------------------------------------------

    void openingLoadsTheRememberedFileAndReadsTheDeviceOnce()
    {
        LinkedEmulator emulator(QStringLiteral("no-cables\ncable 3 1.52 50 RG58\ncable 17 1.6 75 RK-75\n"));
        QVERIFY(emulator.started());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("my.cables.txt"));
        testfiles::writeBytes(file, QByteArray("a;50;1.5\r\nb;75;2\r\n"));
        SettingsStore().writeString(QStringLiteral("LastCableDictionary"), file);

        ScopedScriptedPrompter prompter;
        TDictCable form;
        QProgressBar bar;
        // The device list was the active table when the window last closed: opening must still
        // load the local file, not read the device in its place.
        form.ActiveList = deviceList(form);
        // The window reads the device before it shows: it is accepted once it is up.
        const userinput::ModalScript<TDictCable> accept([](TDictCable &shown) { shown.accept(); });
        QVERIFY(form.Execute(&bar));

        QCOMPARE(form.LocalCount, 2);
        QCOMPARE(rowTexts(localList(form), 1), (QStringList{"2", "b", "75", "2.000"}));
        QCOMPARE(part<QGroupBox>(form, "GroupBox2")->title(), QStringLiteral("my"));
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("05")).size(), 200);
        QCOMPARE(form.DeviceCount, 2);
        QCOMPARE(rowTexts(deviceList(form), 0), (QStringList{"1", "RG58            ", "50", "1.520"}));
        QCOMPARE(rowTexts(deviceList(form), 1), (QStringList{"2", "RK-75           ", "75", "1.600"}));
        QCOMPARE(rowTexts(deviceList(form), 2), (QStringList{"3", "", "", ""}));
        QCOMPARE(form.DeviceTable[1].Page, 17);
        QCOMPARE(deviceList(form)->topLevelItemCount(), 200);
        // After showing, the local table is the active one.
        QCOMPARE(form.ActiveList, localList(form));
        QCOMPARE(statusText(form), QStringLiteral("Локальный спарвочник - ") + file);
        QVERIFY(prompter->messages.isEmpty());
    }

    void loadAndSaveThroughTheDialogs()
    {
        ScopedScriptedPrompter prompter;
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("source.txt"));
        testfiles::writeBytes(source, DictionaryLines.toUtf8().replace("Кабель", "\x8A\xA0\xA1\xA5\xAB\xEC"));
        TDictCable form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        prompter->fileResults.push_back({true, {source}, 1, false});
        form.ButtonLoadClick();
        QCOMPARE(prompter->fileRequests.last().filter, QStringLiteral("Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*"));
        QCOMPARE(form.LocalCount, 3);
        QCOMPARE(form.LocalTable[1].Name, QStringLiteral("Кабель 1"));
        QCOMPARE(SettingsStore().readString(QStringLiteral("LastCableDictionary")), source);
        QCOMPARE(SettingsStore().readString(QStringLiteral("LastDir")), folder.path());

        const QString target = folder.filePath(QStringLiteral("saved.txt"));
        prompter->fileResults.push_back({true, {target}, 1, false});
        form.ButtonSaveClick();
        QVERIFY(prompter->fileRequests.last().overwritePrompt);
        QCOMPARE(prompter->fileRequests.last().fileName, source);
        QCOMPARE(testfiles::readBytes(target), testfiles::readBytes(source));
        QCOMPARE(statusText(form), QStringLiteral("Локальный спарвочник - ") + target);
        // Saving remembers the file but keeps the loaded one's name.
        QCOMPARE(form.FileName, source);

        // A cancelled dialog changes nothing.
        form.ButtonLoadClick();
        QCOMPARE(form.LocalCount, 3);
        QCOMPARE(SettingsStore().readString(QStringLiteral("LastCableDictionary")), target);
    }

    void unreadableFileIsReported()
    {
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"kept", 1.5, 50.0}}));
        prompter->fileResults.push_back({true, {QStringLiteral("/nonexistent/folder/x.txt")}, 1, false});
        form.ActiveList = localList(form);
        form.ButtonLoadClick();
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages[0].caption, QStringLiteral("Ошибка открытия файла"));
        QCOMPARE(form.LocalCount, 1);
        QCOMPARE(form.LocalTable[0].Name, QStringLiteral("kept"));

        // A file that cannot be written is reported too.
        prompter->fileResults.push_back({true, {QStringLiteral("/nonexistent/folder/y.txt")}, 1, false});
        form.ButtonSaveClick();
        QCOMPARE(prompter->messages.size(), 2);
        QVERIFY(prompter->messages[1].text.endsWith(QStringLiteral("Не удается сохранить файл по неизвестной причине!")));
    }

    // ---- the device table --------------------------------------------------------------------

    void writeAsksFirst_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("changed");
        QTest::newRow("No sends nothing") << "" << int(prompt::Answer::No) << QStringList{}
                                          << QStringList{"Сохранить данные в прибор?"} << 1;
        QTest::newRow("Yes writes the changed record") << "" << int(prompt::Answer::Yes)
                                                       << QStringList{"06 02 7C 06 01 52 47 35 39 00"}
                                                       << QStringList{"Сохранить данные в прибор?"} << 0;
        // Exchange 202 is the check of the write, 203 the write itself.
        QTest::newRow("a refusal shows message 100") << "fault 203 refuse\n" << int(prompt::Answer::Yes)
                                                     << QStringList{"06 02 7C 06 01 52 47 35 39 00"}
                                                     << QStringList{"Сохранить данные в прибор?", "Недостаточно памяти"} << 1;
    }
    void writeAsksFirst()
    {
        QFETCH(QString, scenario);
        QFETCH(int, answer);
        QFETCH(QStringList, writes);
        QFETCH(QStringList, messages);
        QFETCH(int, changed);
        LinkedEmulator emulator(scenario);
        ScopedScriptedPrompter prompter;
        TDictCable form;
        QVERIFY(showAgainst(emulator, form));
        QCOMPARE(form.DeviceCount, 3);
        form.SetKuk(true, 1, 1.66);

        prompter->answers.push_back(prompt::Answer(answer));
        form.CableListViewEnter();
        form.ButtonSaveClick();
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("06")), writes);
        QStringList texts;
        for (const prompt::Message &message : prompter->messages)
            texts << message.text;
        QCOMPARE(texts, messages);
        QCOMPARE(prompter->messages[0].caption, QStringLiteral("Предупреждение"));
        QCOMPARE(prompter->messages[0].buttons, prompt::Buttons::YesNo);
        QCOMPARE(int(form.DeviceTable[1].Changed), changed);
    }

    void failedReadingKeepsTheTableAndSaysSo()
    {
        LinkedEmulator emulator(QStringLiteral("fault 205 silence\n"));   // the second reading, page 3
        ScopedScriptedPrompter prompter;
        TDictCable form;
        QVERIFY(showAgainst(emulator, form));
        QCOMPARE(form.DeviceCount, 3);
        form.SetDeviceName(0, QStringLiteral("EDITED"));

        form.CableListViewEnter();
        form.ButtonLoadClick();
        QCOMPARE(form.DeviceCount, 3);
        QCOMPARE(form.DeviceTable[0].Name, QStringLiteral("EDITED"));
        QCOMPARE(rowTexts(deviceList(form), 0)[1].trimmed(), QStringLiteral("EDITED"));
        QCOMPARE(prompter->messages.size(), 1);
        QVERIFY(prompter->messages[0].text.startsWith(QStringLiteral("Ошибка чтения справочника!")));
    }

    // Rejected while it reads the device as it shows (a driver that closes it as soon as it
    // shows), the window closes once the reading is over and its exec() returns.
    void rejectedWhileItReadsTheDeviceAsItShows()
    {
        LinkedEmulator emulator(QStringLiteral("pace 8\n"));
        QVERIFY(emulator.started());
        ScopedScriptedPrompter prompter;
        TDictCable form;
        QProgressBar bar;
        bool rejectedDuringTheWait = false;
        bool rescued = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!form.isVisible())
                return;
            if (DeviceThread::waiting() && !rejectedDuringTheWait) {
                rejectedDuringTheWait = true;
                form.reject();
            }
        });
        poll.start(5);
        // A dialog left without its event loop would leave the test waiting: it is shown and
        // closed once more, late.
        QTimer::singleShot(60000, &form, [&] {
            rescued = true;
            form.show();
            form.reject();
        });
        form.Execute(&bar);
        poll.stop();
        QVERIFY(rejectedDuringTheWait);
        QVERIFY(!rescued);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(prompter->messages.isEmpty());
    }

    // No device answers the check as the window opens: an earlier device's table is not shown
    // as this one's, the window says why its list is empty, and nothing is copied into a table
    // whose free pages are unknown. Once the device answers a load, its table is back.
    void deviceNotFoundWhenTheWindowOpens()
    {
        PtyEmulator emulator;   // RG58, RG59, RK75-4-11 on pages 1 to 3
        QVERIFY(emulator.started());
        onDevice([&] { LinkSelectPort(emulator.stablePath(), -1); });
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"L1", 1.7, 75.0}}));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.DeviceCount, 3);
        const QLabel *notice = part<QLabel>(form, "DeviceNotFound");
        QVERIFY(!notice->isVisible());
        form.hide();

        LinkTimeout = 300;
        emulator.kill();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.DeviceCount, 0);
        for (const int row : {0, 1, 2})
            QCOMPARE(rowTexts(deviceList(form), row), (QStringList{QString::number(row + 1), "", "", ""}));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Прибор не обнаружен."));
        QVERIFY(prompter->messages.isEmpty());

        selectRows(localList(form), {0});
        form.LocalCableListViewEnter();
        form.ButtonCopyClick();
        QCOMPARE(form.DeviceCount, 0);
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages[0].text, QStringLiteral("Прибор не обнаружен."));

        QVERIFY(emulator.restart());
        form.CableListViewEnter();
        form.ButtonLoadClick();
        QCOMPARE(form.DeviceCount, 3);
        QVERIFY(!notice->isVisible());
        QCOMPARE(rowTexts(deviceList(form), 2)[1].trimmed(), QStringLiteral("RK75-4-11"));
    }

    // ---- editing -------------------------------------------------------------------------------

    void secondPressOpensTheEditorOverTheCell()
    {
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"RG58", 1.52, 50.0}}));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidget *list = localList(form);
        QLineEdit *editor = valueEditor(form);

        press(list, 0, 1);
        QVERIFY(!editor->isVisible());
        press(list, 0, 0);   // the row number never opens an editor
        QVERIFY(!editor->isVisible());
        press(list, 0, 1);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("RG58"));
        const QRect cell(list->viewport()->mapTo(&form, cellCentre(list, 0, 1)), QSize(1, 1));
        QVERIFY(editor->geometry().intersects(cell));

        // Esc leaves the record as it was.
        editor->setText(QStringLiteral("changed"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        QCOMPARE(form.LocalTable[0].Name, QStringLiteral("RG58"));

        // Enter commits, cut to 15 characters; a ';' cannot be typed.
        openCell(list, 0, 1);
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("ABC;DEFGHIJKLMNOPQR"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(form.LocalTable[0].Name, QStringLiteral("ABCDEFGHIJKLMNO"));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("ABCDEFGHIJKLMNO"));
    }

    // An editor left open when the window was closed is gone when it shows again.
    void reopenedWindowShowsNoLeftoverEditor()
    {
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"RG58", 1.52, 50.0}, {"RK-75", 1.5, 75.0}}));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidget *list = localList(form);
        auto *combo = part<DropDownComboBox>(form, "cbWRSelect");
        openCell(list, 1, 2);
        QVERIFY(combo->isVisible());
        form.close();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!combo->isVisible());
        QVERIFY(!valueEditor(form)->isVisible());
        QCOMPARE(form.LocalTable[1].R, 75.0);
        // The next press only selects; the one after opens the editor again.
        press(list, 1, 2);
        QVERIFY(!combo->isVisible());
        press(list, 1, 2);
        QVERIFY(combo->isVisible());
    }

    void factorRange_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<QString>("shown");
        QTest::newRow("PVF 0.999 ignored") << 0 << "0.999" << 1.52 << "1.520";
        QTest::newRow("PVF 1.0 taken") << 0 << "1.0" << 1.0 << "1.000";
        QTest::newRow("PVF 3.0 taken") << 0 << "3.0" << 3.0 << "3.000";
        QTest::newRow("PVF 3.001 ignored") << 0 << "3.001" << 1.52 << "1.520";
        QTest::newRow("PVF not a number") << 0 << "abc" << 1.52 << "1.520";
        QTest::newRow("VOP 0.333 ignored") << 1 << "0.333" << 1.52 << "0.658";
        QTest::newRow("VOP 0.5 is 2.0") << 1 << "0.5" << 2.0 << "0.500";
        QTest::newRow("VOP 1.0 taken") << 1 << "1" << 1.0 << "1.000";
    }
    void factorRange()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(double, kuk);
        QFETCH(QString, shown);
        SetKukUnit(mode);
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"RG58", 1.52, 50.0}}));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidget *list = localList(form);
        QCOMPARE(list->headerItem()->text(3), QString::fromLatin1(mode ? "VOP" : "PVF"));
        openCell(list, 0, 3);
        QLineEdit *editor = valueEditor(form);
        QVERIFY(editor->isVisible());
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QCOMPARE(form.LocalTable[0].Kuk, kuk);
        QCOMPARE(list->topLevelItem(0)->text(3), shown);
        QVERIFY(prompter->messages.isEmpty());
    }

    void deviceNamesMustDiffer()
    {
        LinkedEmulator emulator;   // RG58, RG59, RK75-4-11
        ScopedScriptedPrompter prompter;
        TDictCable form;
        QVERIFY(showAgainst(emulator, form));
        QTreeWidget *list = deviceList(form);
        QLineEdit *editor = valueEditor(form);

        openCell(list, 1, 1);
        QVERIFY(editor->isVisible());
        editor->setText(QStringLiteral("RG58"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages[0].text, QStringLiteral("Страница с таким именем уже существует!"));
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("RG58"));
        QCOMPARE(form.DeviceTable[1].Changed, 0);

        // Its own name is no clash.
        editor->setText(QStringLiteral("RG59"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QCOMPARE(form.DeviceTable[1].Changed, 1);

        // The impedance list: closing it on "75 Ом" stores 75; Esc keeps what was there.
        openCell(list, 0, 2);
        auto *combo = part<DropDownComboBox>(form, "cbWRSelect");
        QVERIFY(combo->isVisible());
        QCOMPARE(combo->currentIndex(), 0);
        QTest::keyClick(combo, Qt::Key_Escape);
        QVERIFY(!combo->isVisible());
        QCOMPARE(form.DeviceTable[0].R, 50.0);
        QCOMPARE(form.DeviceTable[0].Changed, 0);
        openCell(list, 0, 2);
        combo->setCurrentIndex(1);
        form.cbWRSelectCloseUp();
        QCOMPARE(form.DeviceTable[0].R, 75.0);
        QCOMPARE(form.DeviceTable[0].Changed, 1);
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("75"));
    }

    void doubleClickBelowTheRowsAddsARecord()
    {
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"a", 1.52, 75.0}}));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidget *list = localList(form);
        const QPoint below(40, list->viewport()->height() - 5);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(form.LocalCount, 2);
        QCOMPARE(rowTexts(list, 1), (QStringList{"2", "Новый тип кабеля", "50", "1.000"}));
        QCOMPARE(form.LastLocalRow, 1);
        // The next press on a cell of the new row opens its editor.
        press(list, 1, 1);
        QVERIFY(valueEditor(form)->isVisible());
    }

    // ---- delete, copy, drop, select all ------------------------------------------------------

    void copyButtonsAndTheirMessages()
    {
        LinkedEmulator emulator(QStringLiteral("no-cables\ncable 1 1.5 50 P1\ncable 2 1.5 50 P2\ncable 4 1.5 50 P4\n"));
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"A", 1.5, 50.0}, {"B", 2.0, 75.0}, {"P2", 2.0, 75.0}}));
        QVERIFY(showAgainst(emulator, form));
        QCOMPARE(form.DeviceCount, 3);

        selectRows(localList(form), {0, 1, 2});
        form.LocalCableListViewEnter();
        form.ButtonCopyClick();
        QCOMPARE(form.DeviceCount, 5);
        QCOMPARE(form.DeviceTable[3].Page, 3);
        QCOMPARE(form.DeviceTable[4].Page, 5);
        QCOMPARE(rowTexts(deviceList(form), 4), (QStringList{"5", "B               ", "75", "2.000"}));
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages[0].text, QStringLiteral("Страница с таким именем уже существует!"));

        // The device table back to the local one: two rows appended, names as the device shows them.
        selectRows(deviceList(form), {0, 4});
        form.CableListViewEnter();
        form.ButtonCopyClick();
        QCOMPARE(form.LocalCount, 5);
        QCOMPARE(rowTexts(localList(form), 4), (QStringList{"5", "B               ", "75", "2.000"}));

        // Deleting a device row empties it at once; the count changes only with the write.
        selectRows(deviceList(form), {1});
        form.ButtonDelClick();
        QCOMPARE(rowTexts(deviceList(form), 1), (QStringList{"2", "", "", ""}));
        QCOMPARE(form.DeviceCount, 5);
        // Ctrl+A in the device list takes the rows with names only.
        deviceList(form)->setFocus();
        QTest::keyClick(deviceList(form), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(deviceList(form)->selectedRows(), (QList<int>{0, 2, 3, 4}));
        localList(form)->setFocus();
        QTest::keyClick(localList(form), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(localList(form)->selectedRows().size(), 5);
    }

    void fullDeviceTableStopsTheCopy()
    {
        QString scenario = QStringLiteral("no-cables\n");
        for (int page = 3; page <= 200; ++page)   // pages 1 and 2 free
            scenario += QStringLiteral("cable %1 1.5 50 C%1\n").arg(page);
        LinkedEmulator emulator(scenario);
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"X", 1.5, 50.0}, {"Y", 1.5, 50.0}, {"Z", 1.5, 50.0}}));
        QVERIFY(showAgainst(emulator, form));
        QCOMPARE(form.DeviceCount, 198);
        selectRows(localList(form), {0, 1, 2});
        form.LocalCableListViewEnter();
        form.ButtonCopyClick();
        QCOMPARE(form.DeviceCount, 200);
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages[0].text, QStringLiteral("Достигнуто максимально возможное количество страниц."));
        QCOMPARE(form.DeviceTable[199].Name, QStringLiteral("Y"));
    }

    void drops()
    {
        LinkedEmulator emulator;   // RG58, RG59, RK75-4-11 on pages 1 to 3
        ScopedScriptedPrompter prompter;
        TDictCable form;
        form.SetLocalLines(localLines({{"L1", 1.7, 75.0}, {"RG59", 2.5, 50.0}}));
        QVERIFY(showAgainst(emulator, form));
        DictListView *device = deviceList(form);
        DictListView *local = localList(form);

        // On an occupied row with another name: message 73, and on Yes the record is replaced,
        // keeping its page.
        selectRows(local, {0});
        QVERIFY(form.LocalCableListViewStartDrag());
        QVERIFY(form.CableListViewDragOver(local, cellCentre(device, 3, 1)));
        QVERIFY(!form.CableListViewDragOver(local, cellCentre(device, 4, 1)));
        prompter->answers.push_back(prompt::Answer::Yes);
        form.CableListViewDragDrop(cellCentre(device, 0, 1));
        QCOMPARE(prompter->messages.last().caption, QStringLiteral("Запись уже сущуствует"));
        QCOMPARE(prompter->messages.last().text,
                 QStringLiteral("Заменить запись № 1 -\"RG58\" в памяти DO-624\n\r  записью \"L1\" из локального справочника?"));
        QCOMPARE(form.DeviceTable[0].Name, QStringLiteral("L1"));
        QCOMPARE(form.DeviceTable[0].Page, 1);
        QCOMPARE(form.DeviceTable[0].Changed, 1);

        // A name the device holds: message 69-71 for that record; No keeps it.
        selectRows(local, {1});
        prompter->answers.push_back(prompt::Answer::No);
        form.CableListViewDragDrop(cellCentre(device, 2, 1));
        QCOMPARE(prompter->messages.last().text,
                 QStringLiteral("Запись \"RG59\" уже существует!\n\rЗаменить параметры существующией записи?"));
        QCOMPARE(form.DeviceTable[1].Kuk, 1.52);
        QCOMPARE(form.DeviceTable[2].Name, QStringLiteral("RK75-4-11"));

        // On the first empty device row: copied like the copy button.
        selectRows(local, {0, 1});
        form.CableListViewDragDrop(cellCentre(device, 3, 1));
        QCOMPARE(prompter->messages.last().text, QStringLiteral("Страница с таким именем уже существует!"));

        // A device record dropped on a local row is inserted there; below the rows it is appended.
        selectRows(device, {2});
        QVERIFY(form.CableListViewStartDrag());
        QVERIFY(form.LocalCableListViewDragOver(device, cellCentre(local, 1, 1)));
        form.LocalCableListViewDragDrop(cellCentre(local, 1, 1));
        QCOMPARE(form.LocalCount, 3);
        QCOMPARE(form.LocalTable[1].Name, QStringLiteral("RK75-4-11"));
        QCOMPARE(rowTexts(local, 2)[0], QStringLiteral("3"));
        QCOMPARE(form.LocalTable[2].Name, QStringLiteral("RG59"));
        form.LocalCableListViewDragDrop(QPoint(10, local->viewport()->height() - 2));
        QCOMPARE(form.LocalCount, 4);
        QCOMPARE(form.LocalTable[3].Name, QStringLiteral("RK75-4-11"));

        // No drag from a row without a record.
        selectRows(device, {150});
        QVERIFY(!form.CableListViewStartDrag());

        const QImage picture = form.grab().toImage();
        QVERIFY(picture.save(testfiles::artifactsFolder() + QStringLiteral("/dict_cable.png")));
    }
};

QTEST_MAIN(DictCableFormTest)
#include "tst_dict_cable_form.moc"
