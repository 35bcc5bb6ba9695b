// The report model printed to PDF: one A4 landscape page whose components sit where the layout
// puts them (report pixels at 96 per inch), labels whose text is found in the PDF, line breaks
// in captions, pictures, and the preview and printer set-up going through the prompter. And the
// JPEG decoder the report pictures use, on good and bad bytes.
#include "platform/JpegImage.h"
#include "platform/Report.h"
#include "support/PdfPages.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray footerJpeg()
{
    QFile file(QStringLiteral(HALVO_SOURCE_DIR "/src/documents/images/report_footer.jpg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A page with a box, a two-line label inside it, a line, a vertical line and a picture.
struct SmallReport {
    QObject owner;
    ReportPage *page = new ReportPage(&owner);
    ReportBand *band = new ReportBand(page, QStringLiteral("TitleBand1"), QRect(38, 38, 1047, 40));
    ReportLabel *title = new ReportLabel(band, QStringLiteral("QRLabel1"), QRect(0, 10, 1047, 25), QStringLiteral("Заголовок отчёта"));
    ReportShape *box = new ReportShape(page, QStringLiteral("QRShape2"), ReportShape::Kind::Box, QRect(40, 125, 241, 156), 2);
    ReportLabel *inside = new ReportLabel(page, QStringLiteral("QRLabel8"), QRect(48, 152, 145, 40),
                                          QStringLiteral("Первая строка\n\rВторая строка"));
    ReportShape *rule = new ReportShape(page, QStringLiteral("QRShape1"), ReportShape::Kind::HorizontalLine, QRect(40, 728, 1041, 1));
    ReportShape *column = new ReportShape(page, QStringLiteral("QRShape7"), ReportShape::Kind::VerticalLine, QRect(500, 300, 1, 132));
    ReportImage *picture = new ReportImage(page, QStringLiteral("QRImage1"), QRect(700, 300, 200, 100), true);

    SmallReport()
    {
        QImage solid(20, 10, QImage::Format_RGB32);
        solid.fill(QColor(0, 0, 160));
        picture->setPicture(solid);
    }
};

QString printToPdf(const ReportPage &page, const QString &path)
{
    page.printer().setOutputFormat(QPrinter::PdfFormat);
    page.printer().setOutputFileName(path);
    return page.print(&page.printer()) ? path : QString();
}
} // namespace

class ReportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageIsOneLandscapeA4WithItsTexts()
    {
        SmallReport report;
        QTemporaryDir dir;
        const QString pdf = printToPdf(*report.page, dir.filePath(QStringLiteral("small.pdf")));
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(pdfpages::pageCount(pdf), 1);
        const QSizeF size = pdfpages::pageSizePoints(pdf);
        QCOMPARE(qRound(size.width()), 842);
        QCOMPARE(qRound(size.height()), 595);
        const QString text = pdfpages::text(pdf);
        QVERIFY2(text.contains(QStringLiteral("Заголовок отчёта")), qPrintable(text));
        // The "\n\r" pair is one line break: two lines, no empty one between.
        QVERIFY2(text.contains(QStringLiteral("Первая строка\nВторая строка")), qPrintable(text));
    }

    void componentsSitAtTheirReportPixels()
    {
        SmallReport report;
        QTemporaryDir dir;
        const QImage page = pdfpages::pageImage(printToPdf(*report.page, dir.filePath(QStringLiteral("p.pdf"))));
        QCOMPARE(page.size(), QSize(1123, 794));
        page.save(testfiles::artifactsFolder() + QStringLiteral("/report_model_page.png"));
        using pdfpages::inked;
        // The box's 2-pixel border: left column 40-41, top row 125-126, right 279-280,
        // bottom 279-280; white just outside and just inside.
        QVERIFY(inked(page, 40, 200) && inked(page, 41, 200));
        QVERIFY(!inked(page, 38, 200) && !inked(page, 43, 200));
        QVERIFY(inked(page, 150, 125) && inked(page, 150, 126));
        QVERIFY(!inked(page, 150, 123) && !inked(page, 150, 128));
        QVERIFY(inked(page, 279, 200) && inked(page, 280, 200) && !inked(page, 282, 200));
        QVERIFY(inked(page, 150, 280) && !inked(page, 150, 282));
        // The footer rule and the vertical line.
        QVERIFY(inked(page, 600, 728) && !inked(page, 600, 726) && !inked(page, 600, 730));
        QVERIFY(inked(page, 500, 350) && !inked(page, 498, 350) && !inked(page, 502, 350));
        // The stretched picture fills its place in blue.
        const QRgb blue = page.pixel(800, 350);
        QVERIFY(qBlue(blue) > 120 && qRed(blue) < 40 && qGreen(blue) < 40);
        QVERIFY(qBlue(page.pixel(905, 350)) > 240 && qRed(page.pixel(905, 350)) > 240);
        // The band's label is drawn inside the band, from the band's corner.
        bool titleInk = false;
        for (int x = 40; x < 800 && !titleInk; ++x)
            for (int y = 48; y < 73; ++y)
                titleInk = titleInk || inked(page, x, y);
        QVERIFY(titleInk);
    }

    void shapesArePaintedOverLabels()
    {
        // A label's white background reaches over the vertical line; the line stays visible.
        SmallReport report;
        new ReportLabel(report.page, QStringLiteral("QRLabel99"), QRect(480, 340, 60, 20), QStringLiteral("x"));
        QTemporaryDir dir;
        const QImage page = pdfpages::pageImage(printToPdf(*report.page, dir.filePath(QStringLiteral("o.pdf"))));
        QVERIFY(pdfpages::inked(page, 500, 345));
    }

    void captionIsAPropertyForTheLanguageFile()
    {
        SmallReport report;
        QVERIFY(report.inside->setProperty("caption", QStringLiteral("Other")));
        QCOMPARE(report.inside->caption(), QStringLiteral("Other"));
        QCOMPARE(report.page->component<ReportLabel>(QStringLiteral("QRLabel1")), report.title);
        QCOMPARE(report.page->objectName(), QStringLiteral("Report"));
    }

    void printerIsA4LandscapeWithTenMillimetreMargins()
    {
        SmallReport report;
        const QPageLayout layout = report.page->printer().pageLayout();
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
        QCOMPARE(qRound(margins.left()), 10);
        QCOMPARE(qRound(margins.top()), 10);
    }

    void previewAndSetUpGoThroughThePrompter()
    {
        ScopedScriptedPrompter prompter;
        SmallReport report;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
        prompter->whilePreview = [&](QPrinter &printer, const std::function<void(QPrinter *)> &paint) {
            QCOMPARE(&printer, &report.page->printer());
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            paint(&printer);
        };
        report.page->Preview(nullptr);
        QCOMPARE(prompter->previews, 1);
        QVERIFY(pdfpages::text(pdf).contains(QStringLiteral("Заголовок отчёта")));
        prompter->printerSetupAnswer = true;
        QVERIFY(report.page->PrinterSetup(nullptr));
        QCOMPARE(prompter->printerSetups, 1);
    }

    void jpegDecodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        const QByteArray good = footerJpeg();
        QTest::newRow("the footer picture") << good << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no JPEG") << QByteArray("GIF89a this is not a jpeg at all") << false;
        QTest::newRow("cut inside the header") << good.left(40) << false;
        QByteArray garbled = good;
        for (int i = 2; i < 200 && i < garbled.size(); ++i)
            garbled[i] = char(0xA5);
        QTest::newRow("garbled header") << garbled << false;
    }

    void jpegDecodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        const QImage picture = decodeJpeg(bytes);
        QCOMPARE(!picture.isNull(), decoded);
        if (decoded) {
            QCOMPARE(picture.size(), QSize(226, 34));
            // Dark blue at the left edge, as drawn.
            const QRgb left = picture.pixel(2, 17);
            QVERIFY(qBlue(left) > qRed(left) + 40);
        }
    }
};

QTEST_MAIN(ReportTest)
#include "tst_report.moc"
