// The two report forms: the single report's components and the graph's place, the footer
// picture read as JPEG, the language file reaching report labels; the comparison printout with
// its columns, markers, warning and picture heights, printed to PDF through the preview, and the
// comparison's views looking as before afterwards.
#include "documents/PrintCmpForm.h"
#include "documents/PrintForm.h"
#include "documents/RFGComp.h"
#include "documents/RFGView.h"
#include "localisation/Localize.h"
#include "platform/Colors.h"
#include "support/PdfPages.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "RFGCopies.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The third copy's colour, named once so that the printed upper picture and the on-screen image
// can both be searched for it through fromTColor.
constexpr std::uint32_t Magenta = 0xFF00FF;

// Builds one reflectogram copy whose shape, colour and impedance vary with k. The name doubles as
// the title and as the file name under /data, so the printout's file-name line for copy B ends in
// /data/B.tdr. NewFormFlag is set so that the date and impedance are printed: the texts tests show
// old-form headers give "---" in those columns.
RFGCopy measured(const QString &name, int k, std::uint32_t colour)
{
    RFGCopy copy = copyOf(2000, 1000.0, 3 * k, [k](int i) { return measuredShape(i, 50 + 10 * k, 1200 + 20 * k, k); }, colour);
    copy.params.Name = name;
    copy.params.Title = name;
    copy.params.Path = QStringLiteral("/data/%1.tdr").arg(name);
    copy.params.PulseNs = 25.0;
    copy.params.Averages = 4;
    copy.params.ShownKuk = 1.5;
    copy.header.Flags = TRGHeader::NewFormFlag;
    copy.header.Day = 5;
    copy.header.Month = 3;
    copy.header.Year = 15;
    copy.header.Hour = 9;
    copy.header.Minute = 7;
    // Copy A (k = 0) gets 75 and every other copy gets 50, which the comparison printout shows as
    // "75 Ом" in the reference column and "50 Ом" in the compared one.
    copy.header.Impedance = std::uint8_t(k == 0 ? 75 : 50);
    return copy;
}

// A comparison of three reflectograms on screen.
struct Comparison {
    // A QPointer, so the destructor's delete of data() is a no-op if the form has already been
    // freed.
    QPointer<TRFGCompForm> form = new TRFGCompForm;
    Comparison()
    {
        // A is added first and B second, and the printout shows them as reference and compared; C,
        // in magenta, stays on screen only.
        for (const RFGCopy &copy : {measured("A", 0, 0x00FFFF), measured("B", 1, 0xFF0000), measured("C", 2, Magenta)})
            form->AddCopy(copy);
        form->resize(900, 600);
        form->show();
        form->activateWindow();
        // Only warns, so a window the platform never exposes still lets the test go on and fail on
        // its own checks.
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the comparison window was not shown");
        // Setup runs once, after every AddCopy call and after the window is shown.
        form->Setup();
    }
    // If the form has already gone, data() is null and the delete does nothing.
    ~Comparison() { delete form.data(); }
};

// Compares only the RGB bits of each pixel, so alpha is ignored. It returns at the first match; a
// miss scans every pixel.
bool holdsColour(const QImage &picture, QRgb colour)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

// Prints the preview's page to a PDF file while the preview is "open".
void printFromPreview(ScriptedPrompter &prompter, const QString &pdf)
{
    // The prompter calls this hook instead of showing a preview. It turns the printer into a PDF
    // writer aimed at the given file, then lets the report paint. pdf is captured by value, so the
    // hook stays valid after this function returns.
    prompter.whilePreview = [pdf](QPrinter &printer, const std::function<void(QPrinter *)> &paint) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        paint(&printer);
    };
}
} // namespace

class PrintFormsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void singleReportHasItsComponents()
    {
        TPrintReport report;
        QCOMPARE(report.objectName(), QStringLiteral("PrintReport"));
        QCOMPARE(report.Report->objectName(), QStringLiteral("Report"));
        // The list leaves out QRLabel16, so that label's presence is not checked.
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28})
            QVERIFY2(report.label(QStringLiteral("QRLabel%1").arg(n)), qPrintable(QString::number(n)));
        for (int n = 1; n <= 17; ++n)
            QVERIFY2(report.Report->component<ReportShape>(QStringLiteral("QRShape%1").arg(n)), qPrintable(QString::number(n)));
        // With no language file loaded, the caption is the built-in Russian one.
        QCOMPARE(report.label(QStringLiteral("QRLabel7"))->caption(), QStringLiteral("Параметры измерения"));
        // The footer picture is the JPEG stored with the form.
        QCOMPARE(report.QRImage2->picture().size(), QSize(226, 34));
    }

    // The same rectangle that singleReportGraphPlace(-4, 1043, 25, 794) gives in the texts test.
    // The picture is sized to the rectangle exactly.
    void layoutImagePlacesTheGraphBelowTheTitle()
    {
        TPrintReport report;
        report.LayoutImage();
        QCOMPARE(report.QRImage1->place(), QRect(294, 125, 785, 589));
        QCOMPARE(report.QRImage1->picture().size(), QSize(785, 589));
    }

    void languageFileReachesReportLabels()
    {
        QTemporaryDir dir;
        // Keys take the form FORM.<form>.<component>.QRCAPTION. Only the PrintReport line is
        // checked here; the PrintCmp line just rides along in the file.
        testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("en.loc")),
                                    {QStringLiteral("FORM.PrintReport.QRLabel7.QRCAPTION=Measurement"),
                                     QStringLiteral("FORM.PrintCmp.QRLabel37.QRCAPTION=Trace 1")});
        // The report is built after the load, so it starts with the loaded caption.
        LoadLanguageFile(dir.filePath(QStringLiteral("en.loc")), QStringLiteral("en"));
        TPrintReport report;
        report.LayoutImage();
        QCOMPARE(report.label(QStringLiteral("QRLabel7"))->caption(), QStringLiteral("Measurement"));
        // Empty arguments go back to the built-in captions. The language state is global, so the
        // reset also keeps the loaded file out of the tests that follow.
        LoadLanguageFile(QString(), QString());
        // LayoutImage is called again after the reset, and the caption then reads the built-in
        // text once more.
        report.LayoutImage();
        QCOMPARE(report.label(QStringLiteral("QRLabel7"))->caption(), QStringLiteral("Параметры измерения"));
    }

    void comparisonPrintsThroughThePreview()
    {
        // Scripted prompts stand in for dialogs and previews until the end of this test.
        ScopedScriptedPrompter prompter;
        Comparison comparison;
        TPrintCmp report;
        TRFGView *upper = comparison.form->upperView();
        TRFGView *lower = comparison.form->lowerView();
        // Copied before printing, so the screen colours can be checked once the printout is done.
        const std::array<std::uint32_t, MaxComparedTraces> screenColours = upper->Traces.TraceColour;
        // The label below shows 120.5 minus the view's Origin in %5.2f. The marker spacing, 120.5
        // - 20.5 = 100, gives "100.00 м".
        upper->MarkerDist = {120.5, 20.5};

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("comparison.pdf"));
        printFromPreview(prompter.get(), pdf);
        // One Print call fills the labels and pictures, then opens exactly one preview. The hook
        // above writes that preview to the PDF.
        comparison.form->Print(report);
        QCOMPARE(prompter->previews, 1);

        QCOMPARE(report.label(QStringLiteral("QRLabel7"))->caption(), QStringLiteral("A"));
        QCOMPARE(report.label(QStringLiteral("QRLabel8"))->caption(), QStringLiteral("B"));
        // The comparison date uses a two-digit year, a slash, a carriage return and then the time.
        QCOMPARE(report.label(QStringLiteral("QRLabel22"))->caption(), QStringLiteral("05-03-15/\r09:07"));
        QCOMPARE(report.label(QStringLiteral("QRLabel32"))->caption(), QStringLiteral("75 Ом"));
        QCOMPARE(report.label(QStringLiteral("QRLabel33"))->caption(), QStringLiteral("50 Ом"));
        QCOMPARE(report.label(QStringLiteral("QRLabel28"))->caption(), QStringLiteral("PVF"));
        // No arrow has been moved, so the warning label stays empty.
        QCOMPARE(report.label(QStringLiteral("QRLabel44"))->caption(), QString());
        // Both copies have titles, so the file-name text ends with the compared copy's line.
        QVERIFY(report.label(QStringLiteral("QRLabel4"))->caption().endsWith(QStringLiteral("(РФГ№2): /data/B.tdr")));
        const QString origin = QString::asprintf("%5.2f м", 120.5 - upper->Origin);
        QCOMPARE(report.label(QStringLiteral("QRLabel36"))->caption(), origin);
        QCOMPARE(report.label(QStringLiteral("QRLabel42"))->caption(), QStringLiteral("100.00 м"));

        // The expected heights come from the live view heights with 100 as the top, the same y at
        // which Image1 is checked to start.
        const ComparisonPictures expected = comparisonPictureHeights(upper->height(), lower->height(), 100);
        QCOMPARE(report.Image1->place(), QRect(336, 100, 745, expected.upperHeight));
        QCOMPARE(report.Image2->place(), QRect(336, expected.lowerTop, 745, expected.lowerHeight));
        QCOMPARE(report.Image1->picture().size(), report.Image1->place().size());
        // Only the reference and the compared trace are printed: the third one's colour is
        // nowhere in the upper picture, and the paper is white.
        QVERIFY(!holdsColour(report.Image1->picture(), fromTColor(Magenta).rgb()));
        // A point near the picture's top edge is white, while the screen view keeps its black
        // background (checked further down).
        QCOMPARE(report.Image1->picture().pixel(300, 5) & 0xFFFFFF, 0xFFFFFFu);

        // The views show as before: screen colours, every trace, dotted lines, thin frame.
        QCOMPARE(upper->Traces.TraceColour, screenColours);
        for (bool visible : upper->Traces.TraceVisible)
            QVERIFY(visible);
        QCOMPARE(upper->Background, 0x000000u);
        QCOMPARE(upper->MarkerPenStyle, Qt::DotLine);
        QCOMPARE(lower->GridPenStyle, Qt::DotLine);
        QVERIFY(!upper->ThickFrame && !lower->ThickFrame);
        // The view's own image is back to the widget's size after being drawn at the printed size,
        // and it again holds the third trace.
        QCOMPARE(upper->Image.size(), upper->size());
        QVERIFY(holdsColour(upper->Image, fromTColor(Magenta).rgb()));

        QCOMPARE(pdfpages::pageCount(pdf), 1);
        const QImage page = pdfpages::pageImage(pdf);
        QCOMPARE(page.size(), QSize(1123, 794));
        // Saved so the printed page can be looked at after a run.
        page.save(testfiles::artifactsFolder() + QStringLiteral("/print_comparison_page.png"));
        // simplified() folds the PDF's line breaks and runs of spaces, so multi-word texts can be
        // found as plain substrings.
        const QString text = pdfpages::text(pdf).simplified();
        for (const char *expectedText : {"Cравнение рефлектограмм", "РФГ №1", "РФГ №2", "Волновое сопротивление", "75 Ом"})
            QVERIFY2(text.contains(QString::fromUtf8(expectedText)), qPrintable(QString::fromUtf8(expectedText) + QStringLiteral(" not in: ") + text));
        // Boxes at their places; trace ink in the upper picture.
        QVERIFY(pdfpages::inked(page, 40, 200) && pdfpages::inked(page, 200, 100) && pdfpages::inked(page, 329, 450));
        // Counts the columns from x = 350 to 1059 (710 columns) that have any pixel darker than
        // 60, searched between y = 110 and 40 pixels above the upper picture's bottom. More than
        // 600 inked columns means the traces run across most of the picture's width.
        int inkedColumns = 0;
        for (int x = 350; x < 1060; ++x) {
            bool ink = false;
            for (int y = 110; y < 100 + expected.upperHeight - 40 && !ink; ++y)
                ink = pdfpages::inked(page, x, y, 60);
            inkedColumns += ink ? 1 : 0;
        }
        QVERIFY2(inkedColumns > 600, qPrintable(QString::number(inkedColumns)));
    }

    // Printing to a PDF file on a full disk: the printer itself would leave a file cut short in
    // place of the old one and carry on.
    void printToAFullDiskKeepsTheOldPdf_data()
    {
        // 0 means no byte can be written; 100 stands for one byte less than the old file.
        QTest::addColumn<int>("percent");   // of the old file's size that can be written
        QTest::newRow("nothing can be written") << 0;
        QTest::newRow("half the file") << 50;
        QTest::newRow("all but the last byte") << 100;
    }

    void printToAFullDiskKeepsTheOldPdf()
    {
        QFETCH(int, percent);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        TPrintReport report;
        report.LayoutImage();
        {
            ScopedScriptedPrompter prompter;
            printFromPreview(prompter.get(), pdf);
            // The first print runs with no size limit and makes the old PDF; it must raise no
            // message.
            report.Report->Preview(nullptr);
            QVERIFY(prompter->messages.isEmpty());
        }
        const QByteArray before = testfiles::readBytes(pdf);
        QCOMPARE(pdfpages::pageCount(pdf), 1);
        // The new print is the old one's size or a little larger (its date may differ).
        const int result = testfiles::runWithFileSizeLimit(percent < 100 ? before.size() * percent / 100 : before.size() - 1, [&] {
            ScopedScriptedPrompter prompter;
            printFromPreview(prompter.get(), pdf);
            report.Report->Preview(nullptr);
            // The test needs exactly one message, with that error text and the error icon.
            const bool told = prompter->messages.size() == 1
                              && prompter->messages.first().text == QStringLiteral("Не удается сохранить файл по неизвестной причине!")
                              && prompter->messages.first().icon == prompt::Icon::Error;
            // The printer keeps the name the user gave it.
            return (told ? 0 : 1) | (report.Report->printer().outputFileName() == pdf ? 0 : 2);
        });
        QCOMPARE(result, 0);
        // The old file is unchanged byte for byte. Listing hidden files as well shows that no
        // partial or temporary file was left next to it.
        QCOMPARE(testfiles::readBytes(pdf), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});

        // Without the limit the new print replaces the old one.
        QFile::remove(pdf);
        // A 3-byte non-PDF file stands in the way. A one-page PDF afterwards shows that the new
        // print replaced it.
        testfiles::writeBytes(pdf, "old");
        ScopedScriptedPrompter prompter;
        printFromPreview(prompter.get(), pdf);
        report.Report->Preview(nullptr);
        QVERIFY(prompter->messages.isEmpty());
        QCOMPARE(pdfpages::pageCount(pdf), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});
    }

    void movedArrowWarns()
    {
        ScopedScriptedPrompter prompter;
        Comparison comparison;
        // Arrow 3 is moved off 10, its middle position. The texts tests show that any arrow away
        // from 10 brings up this warning.
        comparison.form->clickArrow(3, 11);
        TPrintCmp report;
        comparison.form->Print(report);
        QCOMPARE(report.label(QStringLiteral("QRLabel44"))->caption(),
                 QStringLiteral("Параметры отображения сравниваемой рефлектограммы были изменены!"));
    }
};

QTEST_MAIN(PrintFormsTest)
#include "tst_print_forms.moc"
