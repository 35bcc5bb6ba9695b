// The print command of the main window: the document in front prints as the single report
// through the preview (checked as a PDF page: size, texts, box borders, the graph's trace), the
// live exchange pauses while the preview is open, a child that prints nothing leaves the
// command idle, the comparison in front prints itself, and the printer set-up belongs to the
// single report.
#include "device/ExchangeGate.h"
#include "documents/RFGComp.h"
#include "documents/RGForm.h"
#include "ShellTestSupport.h"
#include "ShellDocuments.h"
#include "shell/DocumentFramePart.h"
#include "shell/MainWindow.h"
#include "support/PdfPages.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "documents/RFGCopies.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <optional>

namespace {
// Prints the preview's page to a PDF file while the preview is "open".
void printFromPreview(ScriptedPrompter &prompter, const QString &pdf)
{
    prompter.whilePreview = [pdf](QPrinter &printer, const std::function<void(QPrinter *)> &paint) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        paint(&printer);
    };
}

std::unique_ptr<TRFGCompForm> comparisonOfTwo()
{
    auto comparison = std::make_unique<TRFGCompForm>();
    for (int k = 0; k < 2; ++k) {
        RFGCopy copy = copyOf(1000, 500.0, 10, [k](int i) { return measuredShape(i, 40 + 5 * k, 600, k); });
        copy.params.Name = QStringLiteral("K%1").arg(k);
        comparison->AddCopy(copy);
    }
    return comparison;
}
} // namespace

class PrintCommandTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documentPrintsAsOnePage();
    void liveExchangePausesWhileThePreviewIsOpen();
    void childThatPrintsNothingLeavesTheCommandIdle();
    void childInFrontDecidesWhatPrints();
    void printerSetUpIsTheSingleReports();

private:
    QTemporaryDir documents_;
    QTemporaryDir files_;

    std::unique_ptr<TMainForm> shownForm() { return shownMainForm(documents_.path()); }
    QMdiSubWindow *addInFront(TMainForm &form, QWidget *child)
    {
        auto *area = part<QMdiArea>(form, "MDIArea");
        QMdiSubWindow *window = area->addSubWindow(child);
        window->show();
        area->setActiveSubWindow(window);
        return window;
    }
};

void PrintCommandTest::documentPrintsAsOnePage()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(writeTdrFile(files_, QStringLiteral("linia.tdr")));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    printFromPreview(prompter.get(), pdf);
    form->refreshFromDocuments();
    QVERIFY(part<QToolButton>(*form, "ToolButton10")->isEnabled());
    part<QAction>(*form, "N12")->trigger();
    QCOMPARE(prompter->previews, 1);

    QCOMPARE(pdfpages::pageCount(pdf), 1);
    const QSizeF size = pdfpages::pageSizePoints(pdf);
    QCOMPARE(qRound(size.width()), 842);
    QCOMPARE(qRound(size.height()), 595);

    // The filled labels: title, name and file, date, pulse, gain, cable type, velocity factor
    // and its caption, impedance, markers; the fixed texts of the boxes.
    const QString text = pdfpages::text(pdf).simplified();
    const QStringList expected = {
        QStringLiteral("Рефлектограмма кабеля"), QStringLiteral("Название измерения: cable-7"),
        QStringLiteral("Имя файла: ") + files_.filePath(QStringLiteral("linia.tdr")),
        QStringLiteral("Дата/Вермя измерения: 14-12-2026 05:48"), QStringLiteral("25 нс"), QStringLiteral("дБ"),
        QStringLiteral("Тип кабеля: RK-75"), QStringLiteral("PVF"), QStringLiteral("1.500"), QStringLiteral("50 Ом"),
        QStringLiteral("Параметры кабеля"), QStringLiteral("Маркеры"), QStringLiteral("Дата/Вермя печати:"),
        QStringLiteral("Рефлектометр импульсный DO-624")};
    for (const QString &line : expected)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in: ") + text));
    QVERIFY(text.count(QStringLiteral(" м")) >= 3);   // the three marker values with their unit

    const QImage page = pdfpages::pageImage(pdf);
    QCOMPARE(page.size(), QSize(1123, 794));
    page.save(testfiles::artifactsFolder() + QStringLiteral("/print_report_page.png"));
    using pdfpages::inked;
    // The three boxes' 2-pixel borders at their places (left, top, right and bottom edges).
    for (const QRect box : {QRect(40, 125, 241, 156), QRect(40, 328, 241, 137), QRect(40, 504, 241, 153)}) {
        const int midX = box.left() + 60;
        const int midY = box.top() + box.height() / 2 + 3;
        QVERIFY2(inked(page, box.left(), midY) || inked(page, box.left() + 1, midY), qPrintable(QString::number(box.top())));
        QVERIFY(inked(page, midX, box.top()) || inked(page, midX, box.top() + 1));
        QVERIFY(inked(page, box.right(), midY) || inked(page, box.right() - 1, midY));
        QVERIFY(inked(page, midX, box.bottom()) || inked(page, midX, box.bottom() - 1));
        QVERIFY(!inked(page, box.left() - 3, midY) && !inked(page, box.right() + 3, midY));
    }
    // The footer rule across the page.
    QVERIFY(inked(page, 600, 728) && !inked(page, 600, 725));
    // The graph (294, 125, 785 x 589): trace ink in most columns of its plot, white paper.
    int inkedColumns = 0;
    for (int x = 300; x < 1075; ++x) {
        bool ink = false;
        for (int y = 132; y < 125 + 589 - 30 && !ink; ++y)
            ink = inked(page, x, y, 50);
        inkedColumns += ink ? 1 : 0;
    }
    QVERIFY2(inkedColumns > 700, qPrintable(QString::number(inkedColumns)));
    const QRgb paper = page.pixel(700, 200);
    QVERIFY(qRed(paper) > 200 && qGreen(paper) > 200 && qBlue(paper) > 200);

    // The document on screen is as before: its own scheme.
    TRGDoc *document = form->GetActiveRGDoc();
    QCOMPARE(document->Scheme.plotBackground, 0x000000u);
    QCOMPARE(document->Scheme.markerLineStyle, Qt::DotLine);
    QCOMPARE(document->Scheme.borderWidth, 1);
}

void PrintCommandTest::liveExchangePausesWhileThePreviewIsOpen()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    // The main window's one gate, open while nothing pauses.
    ExchangeGate &gate = form->exchangeGate();
    QVERIFY(gate.isOpen());
    form->DocumentFrame()->OpenReflectogramFile(writeTdrFile(files_, QStringLiteral("gate.tdr")));
    std::optional<bool> openDuringPreview;
    prompter->whilePreview = [&](QPrinter &, const std::function<void(QPrinter *)> &) { openDuringPreview = gate.isOpen(); };
    part<QToolButton>(*form, "ToolButton10")->click();
    QCOMPARE(prompter->previews, 1);
    QCOMPARE(openDuringPreview, std::optional<bool>(false));
    QVERIFY(gate.isOpen());
}

void PrintCommandTest::childThatPrintsNothingLeavesTheCommandIdle()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    form->DocumentFrame()->OpenReflectogramFile(writeTdrFile(files_, QStringLiteral("behind.tdr")));
    addInFront(*form, new QWidget);   // a notebook-like window in front; the frame owns it
    part<QAction>(*form, "N12")->trigger();
    QCOMPARE(prompter->previews, 0);
}

void PrintCommandTest::childInFrontDecidesWhatPrints()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("front.pdf"));
    printFromPreview(prompter.get(), pdf);

    // Only a comparison open: printing is available and prints the comparison.
    QMdiSubWindow *comparisonWindow = addInFront(*form, comparisonOfTwo().release());
    auto *comparison = qobject_cast<TRFGCompForm *>(comparisonWindow->widget());
    comparison->Setup();
    form->refreshFromDocuments();
    QVERIFY(part<QAction>(*form, "N12")->isEnabled());
    QVERIFY(part<QToolButton>(*form, "ToolButton10")->isEnabled());
    part<QAction>(*form, "N12")->trigger();
    QCOMPARE(prompter->previews, 1);
    QVERIFY(pdfpages::text(pdf).contains(QStringLiteral("Cравнение рефлектограмм")));

    // A document in front of the comparison prints the document.
    form->DocumentFrame()->OpenReflectogramFile(writeTdrFile(files_, QStringLiteral("front.tdr")));
    part<QAction>(*form, "N12")->trigger();
    QCOMPARE(prompter->previews, 2);
    QVERIFY(pdfpages::text(pdf).contains(QStringLiteral("Рефлектограмма кабеля")));

    // The comparison brought to the front again prints itself, documents open behind it.
    part<QMdiArea>(*form, "MDIArea")->setActiveSubWindow(comparisonWindow);
    part<QAction>(*form, "N12")->trigger();
    QCOMPARE(prompter->previews, 3);
    QVERIFY(pdfpages::text(pdf).contains(QStringLiteral("Cравнение рефлектограмм")));
}

void PrintCommandTest::printerSetUpIsTheSingleReports()
{
    ScopedScriptedPrompter prompter;
    auto form = shownForm();
    part<QAction>(*form, "N14")->trigger();
    QCOMPARE(prompter->printerSetups, 1);
    QCOMPARE(prompter->previews, 0);
}

QTEST_MAIN(PrintCommandTest)
#include "tst_print_command.moc"
