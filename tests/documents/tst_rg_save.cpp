// The document window's closing, Save As, CSV export and filtering, with scripted dialogs.
#include "documents/RGForm.h"
#include "documents/TdrFile.h"
#include "localisation/Progcontrol.h"
#include "platform/SettingsStore.h"
#include "support/DocumentHosts.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "TdrBytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The box-3 example: baseline 127, a step to 137 at sample 10.
QByteArray stepTrace(int count)
{
    // Samples 0 to 9 stay at 127 and every sample from 10 up is 137. For a count of 300 that gives
    // 10 baseline samples and 290 step samples. The three-sample box filter in the tests below
    // turns samples 10, 11 and 12 into 130, 133 and 137.
    QByteArray s(count, char(127));
    for (int i = 10; i < count; ++i)
        s[i] = char(137);
    return s;
}

// Builds an accepted file-dialog answer naming one file. The type is the filter index: 1 picks the
// .tdr entry and 2 the CSV entry of the Save As filter. The flag is the state of the dialog's
// extra check box.
prompt::FileResult chosen(const QString &file, int type = 1, bool boxTicked = false)
{
    prompt::FileResult result;
    result.accepted = true;
    result.files = {file};
    result.filterIndex = type;
    result.checkBoxChecked = boxTicked;
    return result;
}
} // namespace

// Each test opens a document from path and may compare the file on disk with original afterwards.
// The temporary folder also holds any files a test writes and is replaced in init before every
// test.
class RGSaveTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    QByteArray original;

    void writeFile(const QByteArray &samples)
    {
        // The exact bytes are kept before writing, so later checks against original compare with
        // precisely what the document was opened from.
        original = tdrbytes::file(tdrbytes::header(), int(samples.size()), samples);
        testfiles::writeBytes(path, original);
    }

    std::unique_ptr<TRGDoc> openDocument(const QByteArray &samples = tdrbytes::trace(300))
    {
        writeFile(samples);
        auto doc = std::make_unique<TRGDoc>();
        // The test owns the document through a unique_ptr. Without this line close() would
        // schedule its deletion and the object would be freed twice.
        doc->setAttribute(Qt::WA_DeleteOnClose, false);
        // A document that fails to open gives a null pointer instead.
        if (!doc->Open(path))
            return nullptr;
        return doc;
    }

    // A document as the device load leaves it: modified, never saved, named in the current folder.
    std::unique_ptr<TRGDoc> deviceDocument()
    {
        auto doc = openDocument();
        // A bare name with no folder, as a device read leaves it. Save As offers this name in its
        // dialog.
        doc->data().FileName = QStringLiteral("Рефлектограмма - 3.tdr");
        doc->data().FromDevice = true;
        doc->data().Modified = true;
        return doc;
    }

    QString file(const QString &name) const { return dir->filePath(name); }

private Q_SLOTS:
    // QtTest runs init before every test function, so each test gets a fresh temporary folder with
    // line.tdr as its document path. SetKukUnit(0) puts that setting back to 0 so a value left by
    // an earlier test does not change the labels the next one expects.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        path = file(QStringLiteral("line.tdr"));
        SetKukUnit(0);
    }

    // ---- closing ----

    void unchangedDocumentClosesWithoutQuestion()
    {
        // The scripted prompter stands in for the message boxes and file dialogs while it is in
        // scope. It records every message and file request and hands out the queued answers and
        // file results in order. When no file result is queued, the dialog counts as cancelled.
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        QVERIFY(doc->close());
        QVERIFY(prompts->messages.isEmpty());
        // After an accepted close the document reports acceptance and no longer counts as loaded.
        QVERIFY(doc->closingAccepted());
        QVERIFY(!doc->data().Loaded);
    }

    void liveDocumentNeverAsks()
    {
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        // A live document is marked modified as well, so this proves Live alone suppresses both
        // the question and the dialog.
        doc->data().Live = true;
        doc->data().Modified = true;   // its header changes with every panel change
        QVERIFY(doc->close());
        QVERIFY(prompts->messages.isEmpty());
        QVERIFY(prompts->fileRequests.isEmpty());
        QVERIFY(doc->closingAccepted());
    }

    void modifiedDocumentAsks_data()
    {
        // Each row gives the answer to the save question, whether the window may close and whether
        // the file on disk must change.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("Yes saves and closes") << int(prompt::Answer::Yes) << true << true;
        QTest::newRow("No closes without saving") << int(prompt::Answer::No) << true << false;
        QTest::newRow("Cancel keeps the window") << int(prompt::Answer::Cancel) << false << false;
    }

    void modifiedDocumentAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        // Without a real change to the header, a Yes save could rewrite identical bytes and the
        // written column could not be told apart from No.
        doc->data().Header.Marker1 = 0x1234;   // a marker was placed
        doc->data().Modified = true;
        prompts->answers.push_back(prompt::Answer(answer));
        QCOMPARE(doc->close(), closes);
        QCOMPARE(doc->closingAccepted(), closes);
        // The document stays loaded exactly when the close is refused.
        QCOMPARE(doc->data().Loaded, !closes);
        QCOMPARE(prompts->messages.size(), 1);
        const prompt::Message &question = prompts->messages.first();
        QCOMPARE(question.text, QStringLiteral("Сохранить изменения в cable-7,\n размещенном в ") + path);
        // The caption starts with the document's title, taken from the base name of line.tdr.
        QCOMPARE(question.caption, QStringLiteral("line - Данные DO-624"));   // the document's title first
        QCOMPARE(question.buttons, prompt::Buttons::YesNoCancel);
        QCOMPARE(question.icon, prompt::Icon::Question);
        QVERIFY(prompts->fileRequests.isEmpty());
        // The file changes only for Yes. No and Cancel leave the bytes written by openDocument.
        QCOMPARE(testfiles::readBytes(path) != original, written);
    }

    void deviceDocumentAsksThenSavesAs()
    {
        ScopedScriptedPrompter prompts;
        auto doc = deviceDocument();
        // Yes to the question is followed by a Save As dialog, because a device document has no
        // file of its own yet.
        prompts->answers.push_back(prompt::Answer::Yes);
        const QString target = file(QStringLiteral("saved.tdr"));
        prompts->fileResults.push_back(chosen(target));
        QVERIFY(doc->close());
        QCOMPARE(prompts->messages.size(), 1);
        QCOMPARE(prompts->messages.first().text, QStringLiteral("Сохранить данные в файл?"));
        QCOMPARE(prompts->fileRequests.size(), 1);
        // The dialog is prefilled with the device document's bare name, not a full path.
        QCOMPARE(prompts->fileRequests.first().fileName, QStringLiteral("Рефлектограмма - 3.tdr"));
        const TdrContents saved = readTdrFile(target);
        QCOMPARE(saved.status, TdrReadStatus::Ok);
        QCOMPARE(saved.samples, tdrbytes::trace(300));
    }

    void unsavedDeviceDocumentStays_data()
    {
        QTest::addColumn<bool>("cancelDialog");
        QTest::newRow("Save As cancelled") << true;
        QTest::newRow("Save As fails") << false;
    }

    void unsavedDeviceDocumentStays()
    {
        QFETCH(bool, cancelDialog);
        ScopedScriptedPrompter prompts;
        auto doc = deviceDocument();
        prompts->answers.push_back(prompt::Answer::Yes);
        // A file in a folder that does not exist makes the write fail. In the other row no file
        // result is queued, so the dialog is cancelled.
        if (!cancelDialog)
            prompts->fileResults.push_back(chosen(file(QStringLiteral("no-such-folder/saved.tdr"))));
        QVERIFY(!doc->close());
        QVERIFY(!doc->closingAccepted());
        QVERIFY(doc->data().Loaded);
        QVERIFY(doc->data().Modified);
        QVERIFY(doc->data().FromDevice);
        QCOMPARE(doc->data().Samples, tdrbytes::trace(300));
        // A failed write has told the user why.
        QCOMPARE(prompts->messages.size(), cancelDialog ? 1 : 2);
        if (!cancelDialog)
            QCOMPARE(prompts->messages.last().text, QStringLiteral("Не удается сохранить файл по неизвестной причине!"));
    }

    void closingWithACsvChoiceKeepsTheWindow()
    {
        // An export is no copy of the reflectogram: the window stays, still unsaved.
        ScopedScriptedPrompter prompts;
        auto doc = deviceDocument();
        prompts->answers.push_back(prompt::Answer::Yes);
        // Filter index 2 with a .tdr name exports CSV beside that name, as export.csv. An export
        // does not count as saving the reflectogram, so the close is refused.
        prompts->fileResults.push_back(chosen(file(QStringLiteral("export.tdr")), 2));
        QVERIFY(!doc->close());
        QVERIFY(!doc->closingAccepted());
        QVERIFY(doc->data().Loaded);
        QVERIFY(doc->data().Modified);
        QCOMPARE(doc->data().Samples, tdrbytes::trace(300));
        QVERIFY(testfiles::readBytes(file(QStringLiteral("export.csv"))).startsWith("\xD0\xE5\xF4"));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("export.tdr"))));

        // Saving the reflectogram itself then lets it close.
        prompts->answers.push_back(prompt::Answer::Yes);
        // Index 1 with the same name now writes the reflectogram itself, and the second close
        // succeeds.
        prompts->fileResults.push_back(chosen(file(QStringLiteral("export.tdr")), 1));
        QVERIFY(doc->close());
        QCOMPARE(readTdrFile(file(QStringLiteral("export.tdr"))).samples, tdrbytes::trace(300));
    }

    void failedSaveOfAFileDocumentKeepsIt()
    {
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        doc->data().Modified = true;
        // The folder gone does not exist, so the Yes save fails. The messages are the question
        // plus the error.
        doc->data().FileName = file(QStringLiteral("gone/line.tdr"));
        prompts->answers.push_back(prompt::Answer::Yes);
        QVERIFY(!doc->close());
        QVERIFY(doc->data().Modified);
        QCOMPARE(prompts->messages.size(), 2);
    }

    // A full disk: the write fails after some bytes. The old file stays as it was, the user is
    // told, and the document stays unsaved.
    void failingWritesKeepTheOldFile_data()
    {
        QTest::addColumn<bool>("csv");
        // A percent of 100 means all but the last byte, computed where the limit is set.
        QTest::addColumn<int>("percent");   // of the file that can be written
        for (const bool csv : {false, true}) {
            const char *kind = csv ? "CSV" : "tdr";
            QTest::addRow("%s, nothing can be written", kind) << csv << 0;
            QTest::addRow("%s, half the file", kind) << csv << 50;
            QTest::addRow("%s, all but the last byte", kind) << csv << 100;
        }
    }

    void failingWritesKeepTheOldFile()
    {
        QFETCH(bool, csv);
        QFETCH(int, percent);
        // 1500 samples make both the .tdr and the CSV file large enough that half of them is a
        // real partial write.
        auto doc = openDocument(tdrbytes::trace(1500));   // a file of a few KiB, held in Qt's buffer
        const QString target = csv ? file(QStringLiteral("line.csv")) : path;
        // For the CSV rows, an export first creates the old file whose bytes must survive the
        // failing export.
        if (csv)
            QVERIFY(doc->ExportCsv(target));
        const QByteArray before = testfiles::readBytes(target);
        doc->data().Header.Marker1 = 0x1234;   // a change that the failed save must not lose
        doc->data().Modified = true;
        // For example, a 4000-byte file at 50 percent may grow to 2000 bytes, and at 100 percent
        // to 3999. The lambda packs three failures into bits: 1 if the save claimed success, 2 if
        // the single error message was missing, 4 if Modified was cleared. A zero result therefore
        // proves all three at once.
        const int result = testfiles::runWithFileSizeLimit(percent < 100 ? before.size() * percent / 100 : before.size() - 1, [&] {
            // The prompter is created inside the limited run, so only messages from the failing
            // save are counted.
            ScopedScriptedPrompter prompts;
            const bool saved = csv ? doc->ExportCsv(target) : doc->SaveToFile();
            const bool told = prompts->messages.size() == 1
                              && prompts->messages.first().text == QStringLiteral("Не удается сохранить файл по неизвестной причине!");
            return (saved ? 1 : 0) | (told ? 0 : 2) | (doc->data().Modified ? 0 : 4);
        });
        QCOMPARE(result, 0);
        QCOMPARE(testfiles::readBytes(target), before);
        QStringList expected{QStringLiteral("line.tdr")};
        if (csv)
            expected.prepend(QStringLiteral("line.csv"));
        // Hidden files are listed too. Only the document and the earlier export may remain, so a
        // partial or temporary file left by the failed write would show up here.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void insideTheMainWindowsFrame()
    {
        // The document as an MDI child: its answer decides whether the frame goes.
        QMdiArea area;
        // The frame owns the document, and its default delete-on-close frees it after an accepted
        // close, which alive observes.
        auto *doc = new TRGDoc;   // freed with its frame when it closes
        writeFile(tdrbytes::trace(300));
        QVERIFY(doc->Open(path));
        doc->data().Modified = true;
        QPointer<QMdiSubWindow> frame = area.addSubWindow(doc);
        QPointer<TRGDoc> alive = doc;
        area.show();
        QString shownQuestion;
        // With no scripted prompter in scope the real message box is shown modally. This timer
        // fires inside its event loop, records its text, saves a picture of it and clicks Cancel.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownQuestion = box->text();
            box->grab().save(testfiles::artifactsFolder() + QStringLiteral("/rg_close_question.png"));
            box->button(QMessageBox::Cancel)->click();
        });
        // Cancel makes the document refuse, so the frame refuses too and both objects survive.
        QVERIFY(!frame->close());
        QVERIFY(shownQuestion.startsWith(QStringLiteral("Сохранить изменения в cable-7,")));
        QVERIFY(frame && alive);
        {
            ScopedScriptedPrompter prompts;
            prompts->answers.push_back(prompt::Answer::No);
            // The inner block limits the scripted No answer to this second close.
            QVERIFY(frame->close());
        }
        // Deletion is deferred to the event loop, so QTRY_VERIFY waits until the guarded pointer
        // becomes null.
        QTRY_VERIFY(!alive);
        // No means nothing is written: the file still holds its original bytes.
        QCOMPARE(testfiles::readBytes(path), original);
    }

    // ---- Save As ----

    void saveAsDialog()
    {
        ScopedScriptedPrompter prompts;
        // The remembered folder, with its trailing slash, is what the dialog is expected to open
        // in.
        SettingsStore().writeString(QStringLiteral("LastDir"), dir->path() + u'/');
        auto doc = openDocument();
        // No file result is queued, so the dialog is cancelled and SaveAs returns false.
        QVERIFY(!doc->SaveAs());
        QCOMPARE(prompts->fileRequests.size(), 1);
        prompt::FileRequest request = prompts->fileRequests.first();
        QCOMPARE(request.filter, QStringLiteral("Файлы данных рефлектометра (*.tdr)|*.tdr|Файл MS Excel (*.csv)|*.csv"));
        QCOMPARE(request.filterIndex, 1);
        QCOMPARE(request.defaultSuffix, QStringLiteral("tdr"));
        QCOMPARE(request.initialFolder, dir->path() + u'/');
        // A document opened from a file offers its full path as the name.
        QCOMPARE(request.fileName, path);
        QVERIFY(request.checkBoxCaption.isEmpty());   // no filter: the box would change nothing

        // Once a filter is set, the dialog gains the check box that chooses filtered samples.
        doc->SetFilter(0, BoxFirFilter(QStringLiteral("ПФ-7нс"), 3));
        doc->data().Live = true;
        QVERIFY(!doc->SaveAs());
        request = prompts->fileRequests.last();
        QCOMPARE(request.checkBoxCaption, QStringLiteral("Заменить результатом фильтрации"));
        // A live document proposes this stem instead of its own file name.
        QCOMPARE(request.fileName, QStringLiteral("Рефлектограмма - "));
        QCOMPARE(doc->data().FileName, path);   // cancelled: nothing changed
    }

    void saveAsTdr()
    {
        ScopedScriptedPrompter prompts;
        auto doc = deviceDocument();
        const QString target = file(QStringLiteral("sub/copy.tdr"));
        // The dialog's answer names a file in sub, so that folder must exist for the write to
        // succeed.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
        prompts->fileResults.push_back(chosen(target));
        QVERIFY(doc->SaveAs());
        QCOMPARE(doc->data().FileName, target);
        QVERIFY(!doc->data().Modified);
        QVERIFY(!doc->data().FromDevice);
        // A successful save remembers the chosen file's folder, with a trailing slash, for the
        // next dialog.
        QCOMPARE(SettingsStore().readString(QStringLiteral("LastDir")), file(QStringLiteral("sub/")));
        // The same reflectogram; only the peak byte, which decoding keeps up to date, may differ.
        const QByteArray written = testfiles::readBytes(target);
        QCOMPARE(written.size(), original.size());
        // left(149) covers bytes 0 to 148 and mid(150) everything from 150 on, so only the byte at
        // offset 149 is skipped.
        QCOMPARE(written.left(149), original.left(149));
        QCOMPARE(written.mid(150), original.mid(150));
    }

    void saveAsCsvWritesBesideTheChosenName()
    {
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        doc->data().Modified = true;
        // Filter index 2 with the name data.tdr writes data.csv. The document keeps its own name
        // and stays modified.
        prompts->fileResults.push_back(chosen(file(QStringLiteral("data.tdr")), 2));
        QVERIFY(doc->SaveAs());
        QCOMPARE(doc->data().FileName, path);
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("data.tdr"))));
        const QByteArray csv = testfiles::readBytes(file(QStringLiteral("data.csv")));
        // The export holds 13 line breaks more than the 300 sample rows.
        QCOMPARE(csv.count("\r\n"), 13 + 300);
        // With no host set, the CSV uses these default labels.
        QVERIFY(csv.contains("\r\nPVF;1.500\r\nR:;50\r\n"));
        QVERIFY(doc->data().Modified);   // an export is no save of the reflectogram
    }

    // An export names no document: after it, Save writes the document's own file and touches
    // nothing else, not even a reflectogram file beside the export's name.
    void saveAfterAnExportWritesTheDocumentsOwnFile_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<bool>("fromDevice");
        // Each row names the export target and whether the document came from the device. In the
        // .tdr row, an unrelated reflectogram of that name already exists beside the export.
        QTest::newRow("a .csv name") << "other.csv" << false;
        QTest::newRow("a .tdr name") << "other.tdr" << false;
        QTest::newRow("device-loaded document") << "other.csv" << true;
    }

    void saveAfterAnExportWritesTheDocumentsOwnFile()
    {
        QFETCH(QString, exportName);
        QFETCH(bool, fromDevice);
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        // The unrelated 150-sample file must come out byte for byte unchanged.
        const QByteArray unrelated = tdrbytes::file(tdrbytes::header(), 150, tdrbytes::trace(150));
        testfiles::writeBytes(file(QStringLiteral("other.tdr")), unrelated);
        if (fromDevice) {
            // The device document's own name lies inside the temporary folder and does not exist
            // yet, so the later Save must create it.
            doc->data().FileName = file(QStringLiteral("Рефлектограмма - 3.tdr"));
            doc->data().FromDevice = true;
        }
        const QString ownName = doc->data().FileName;
        doc->data().MarkerPos[0] = 123.0;   // a moved marker
        // Both the position and its stored header form are moved, so the saved file must carry
        // 123.0 back when read.
        doc->data().Header.Marker1 = storedMarkerFromPosition(123.0, 300, doc->data().Header.ScaleExp);
        doc->data().Modified = true;
        doc->ApplyPanelValue(3);
        // The caption is taken after the panel value is applied, so any later change of title can
        // only come from the export.
        const QString caption = doc->windowTitle();

        prompts->fileResults.push_back(chosen(file(exportName), 2));
        QVERIFY(doc->SaveAs());
        QCOMPARE(doc->data().FileName, ownName);
        QCOMPARE(doc->windowTitle(), caption);
        QVERIFY(doc->data().Modified);
        QCOMPARE(doc->data().FromDevice, fromDevice);
        QStringList expectedFiles = QDir(dir->path()).entryList(QDir::Files, QDir::Name);
        // The files allowed after Save are those already present plus the document's own file.
        // That file is new in the device row and already present otherwise.
        if (!expectedFiles.contains(QFileInfo(ownName).fileName()))
            expectedFiles << QFileInfo(ownName).fileName();
        expectedFiles.sort();

        // Save must write the document's own name and not the export's name.
        QVERIFY(doc->SaveToFile());
        QVERIFY(!doc->data().Modified);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files, QDir::Name), expectedFiles);
        QCOMPARE(testfiles::readBytes(file(QStringLiteral("other.tdr"))), unrelated);
        const TdrContents own = readTdrFile(ownName);
        QCOMPARE(own.status, TdrReadStatus::Ok);
        // Reading the stored marker back yields the 123.0 placed before the export.
        QCOMPARE(markerFromStored(own.header.Marker1, 300, own.header.ScaleExp), 123.0);
    }

    void csvLabelsComeFromTheMainWindow()
    {
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        TestDocumentHost host;
        host.kukLabel = QStringLiteral("VOP");
        host.impedance = QStringLiteral("Ом:");
        // The host's unit and impedance labels replace the default ones in the exported rows.
        doc->setHost(&host);
        QVERIFY(doc->ExportCsv(file(QStringLiteral("x.csv"))));
        QVERIFY(testfiles::readBytes(file(QStringLiteral("x.csv"))).contains("\r\nVOP;1.500\r\n\xCE\xEC:;50\r\n"));
    }

    void replacingAnExistingCsvNamesTheCsv()
    {
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        testfiles::writeBytes(file(QStringLiteral("data.csv")), "keep");
        prompts->fileResults.push_back(chosen(file(QStringLiteral("data.tdr")), 2));
        // An existing data.csv prompts an overwrite question. No returns to the dialog, and with
        // no second file result queued that dialog is cancelled.
        prompts->answers.push_back(prompt::Answer::No);   // back to the dialog, which is cancelled
        QVERIFY(!doc->SaveAs());
        QCOMPARE(prompts->messages.size(), 1);
        // The overwrite question names the CSV file that would be replaced, not the .tdr name that
        // was typed.
        QVERIFY(prompts->messages.first().text.startsWith(QStringLiteral("data.csv ")));
        QCOMPARE(prompts->fileRequests.size(), 2);
        QCOMPARE(prompts->fileRequests.last().fileName, file(QStringLiteral("data.tdr")));
        // The repeated dialog keeps the typed name and the chosen CSV type.
        QCOMPARE(prompts->fileRequests.last().filterIndex, 2);
        QCOMPARE(testfiles::readBytes(file(QStringLiteral("data.csv"))), QByteArray("keep"));
        QCOMPARE(doc->data().FileName, path);

        prompts->fileResults.push_back(chosen(file(QStringLiteral("data.tdr")), 2));
        // This time Yes lets the export replace the old CSV.
        prompts->answers.push_back(prompt::Answer::Yes);
        QVERIFY(doc->SaveAs());
        QVERIFY(testfiles::readBytes(file(QStringLiteral("data.csv"))).startsWith("\xD0\xE5\xF4"));
    }

    void csvThatCannotBeCreated()
    {
        ScopedScriptedPrompter prompts;
        auto doc = openDocument();
        // A CSV in a missing folder cannot be opened, and the single message says so.
        QVERIFY(!doc->ExportCsv(file(QStringLiteral("missing/x.csv"))));
        QCOMPARE(prompts->messages.size(), 1);
        QCOMPARE(prompts->messages.first().text, QStringLiteral("Ошибка открытия файла"));
    }

    void tickedBoxWritesTheFilteredSamples_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("tdr") << 1;
        QTest::newRow("csv") << 2;
    }

    void tickedBoxWritesTheFilteredSamples()
    {
        QFETCH(int, type);
        ScopedScriptedPrompter prompts;
        const QByteArray raw = stepTrace(300);
        auto doc = openDocument(raw);
        doc->SetFilter(0, BoxFirFilter(QStringLiteral("ПФ-7нс"), 3));
        doc->ApplyFilter();
        // The view samples now differ from the raw ones because of the step at sample 10.
        const QByteArray filtered = doc->data().ViewSamples;
        QVERIFY(filtered != raw);
        prompts->fileResults.push_back(chosen(file(QStringLiteral("f.tdr")), type, true));
        QVERIFY(doc->SaveAs());
        // Saving with the box ticked writes the filtered samples but changes neither the raw nor
        // the view samples in memory.
        QCOMPARE(doc->data().Samples, raw);
        QCOMPARE(doc->data().ViewSamples, filtered);
        if (type == 1) {
            QCOMPARE(readTdrFile(file(QStringLiteral("f.tdr"))).samples, filtered);
        } else {
            const QByteArray csv = testfiles::readBytes(file(QStringLiteral("f.csv")));
            // CSV rows are index and value. Samples 10 to 12 show the smoothed step, 130, 133 and
            // 137, instead of the raw 137.
            QVERIFY(csv.contains("\r\n10;130\r\n11;133\r\n12;137\r\n"));
        }
        // Unticked: the raw samples.
        prompts->fileResults.push_back(chosen(file(QStringLiteral("r.tdr")), 1, false));
        QVERIFY(doc->SaveAs());
        QCOMPARE(readTdrFile(file(QStringLiteral("r.tdr"))).samples, raw);
    }

    void realDialogFollowsTheChosenType()
    {
        // The program's own dialog: the user picks the CSV type, types a bare name and ticks
        // the added box.
        const QByteArray raw = stepTrace(300);
        // No scripted prompter is in scope here, so the program's own QFileDialog is shown
        // modally.
        auto doc = openDocument(raw);
        doc->SetFilter(0, BoxFirFilter(QStringLiteral("ПФ-7нс"), 3));
        doc->ApplyFilter();
        QString boxCaption;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // These object names belong to the widgets inside Qt's non-native file dialog. The one
            // check box found is the added filtering box.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *box = dialog->findChild<QCheckBox *>();
            QVERIFY(types && name && box);
            QCOMPARE(types->count(), 2);
            // The name field holds only the file name, without its folder.
            QCOMPARE(name->text(), QStringLiteral("line.tdr"));
            // What the combo box does for a choice of the user's.
            types->setCurrentIndex(1);
            Q_EMIT types->activated(1);
            Q_EMIT types->textActivated(types->currentText());
            boxCaption = box->text();
            box->setChecked(true);
            dialog->grab().save(testfiles::artifactsFolder() + QStringLiteral("/rg_save_as_dialog.png"));
            // A name with no suffix under the CSV type is written as bare.csv.
            name->setText(QStringLiteral("bare"));
            // accept is invoked through the meta-object system so the modal loop ends as if the
            // user pressed Save.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QVERIFY(doc->SaveAs());
        QCOMPARE(boxCaption, QStringLiteral("Заменить результатом фильтрации"));
        QCOMPARE(doc->data().FileName, path);   // an export names no document
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("bare.tdr"))));
        const QByteArray csv = testfiles::readBytes(file(QStringLiteral("bare.csv")));
        QVERIFY(csv.contains("\r\n10;130\r\n11;133\r\n12;137\r\n"));
        QCOMPARE(doc->data().Samples, raw);
    }

    // ---- filtering ----

    void applyFilter()
    {
        const QByteArray raw = stepTrace(300);
        auto doc = openDocument(raw);
        // With no filter chosen, the view simply equals the raw samples.
        doc->ApplyFilter();   // no filter: nothing to do
        QCOMPARE(doc->data().ViewSamples, raw);
        doc->SetFilter(0, BoxFirFilter(QStringLiteral("ПФ-7нс"), 3));
        // SetFilter only selects the filter. The view changes on the next ApplyFilter.
        QCOMPARE(doc->data().ViewSamples, raw);   // copied in, not yet applied
        doc->ApplyFilter();
        const QByteArray view = doc->data().ViewSamples;
        QCOMPARE(view.mid(8, 6), QByteArray("\x7f\x7f\x82\x85\x89\x89"));   // 127 127 130 133 137 137
        QCOMPARE(doc->data().Samples, raw);
        // Filtering starts again from the raw samples, so a second pass gives the same view and
        // not a doubly smoothed one.
        doc->ApplyFilter();   // always from the raw samples
        QCOMPARE(doc->data().ViewSamples, view);
        doc->ClearFilter();
        // ClearFilter sets the index to -1 and puts the raw samples back in view.
        QCOMPARE(doc->FilterIndex, -1);
        QCOMPARE(doc->data().ViewSamples, raw);
    }

    void flatTraceShowsTheBaseline()
    {
        auto doc = openDocument(QByteArray(300, char(127)));
        // Even a box of 500 samples, longer than the 300-sample trace, keeps a flat trace at its
        // baseline of 127.
        doc->SetFilter(3, BoxFirFilter(QStringLiteral("ПФ-500нс"), 500));
        doc->ApplyFilter();
        QCOMPARE(doc->data().ViewSamples, QByteArray(300, char(127)));
    }

    void liveBufferKeepsItsTail()
    {
        auto doc = openDocument(stepTrace(300));
        // The file's header counts 300 samples, so the 100 extra samples of 200 lie beyond the
        // filtered range.
        doc->data().Samples.append(QByteArray(100, char(200)));   // the live buffers are longer
        doc->data().ViewSamples = doc->data().Samples;
        doc->SetFilter(0, BoxFirFilter(QStringLiteral("ПФ-7нс"), 3));
        doc->ApplyFilter();
        // Only the first 300 samples are filtered. The tail is kept as it was, and sample 11 shows
        // the same 133 as without the tail.
        QCOMPARE(doc->data().ViewSamples.size(), 400);
        QCOMPARE(doc->data().ViewSamples.mid(300), QByteArray(100, char(200)));
        QCOMPARE(quint8(doc->data().ViewSamples[11]), quint8(133));
    }
};

// QTEST_MAIN creates a QApplication, which the message box, file dialog and MDI tests need.
QTEST_MAIN(RGSaveTest)
#include "tst_rg_save.moc"
