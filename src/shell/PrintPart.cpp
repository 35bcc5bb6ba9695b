/*
 * Prints the window in front of the frame, either the active reflectogram document as a report or
 * a comparison, and opens the printer setup. The two report forms are created lazily and owned
 * here. PrintDocument fills the report's texts, lays out its image, paints the graph into it and
 * previews it while the device exchange is paused.
 */
#include "shell/PrintPart.h"

#include "device/ExchangeGate.h"
#include "documents/PrintCmpForm.h"
#include "documents/PrintForm.h"
#include "documents/RFGComp.h"
#include "documents/RGForm.h"
#include "localisation/Progcontrol.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>

PrintPart::PrintPart(const Widgets &widgets, Frame frame, QWidget *mainWindow, ExchangeGate &gate)
    : QObject(mainWindow), frame_(std::move(frame)), mainWindow_(mainWindow), gate_(gate)
{
    connect(widgets.ToolButton10, &QAbstractButton::clicked, this, &PrintPart::printFront);
    connect(widgets.N12, &QAction::triggered, this, &PrintPart::printFront);
    connect(widgets.N14, &QAction::triggered, this, &PrintPart::setUpPrinter);
}

PrintPart::~PrintPart() = default;

// The report forms are made when first needed: each owns a printer, whose making asks the
// print system for its default printer.
TPrintReport &PrintPart::PrintReport()
{
    if (!printReport_)
        printReport_ = std::make_unique<TPrintReport>();
    return *printReport_;
}

TPrintCmp &PrintPart::PrintCmp()
{
    if (!printCmp_)
        printCmp_ = std::make_unique<TPrintCmp>();
    return *printCmp_;
}

void PrintPart::printFront()
{
    const QWidget *front = frame_.front();
    if (!front)
        return;
    TRGDoc *document = frame_.document();
    TRFGCompForm *comparison = frame_.comparison();
    // Pointer equality with the front widget decides which is printed, and if neither matches
    // nothing prints.
    if (document && document == front)
        PrintDocument(*document, frame_.rangeText());
    else if (comparison && comparison == front)
        comparison->Print(PrintCmp());
}

void PrintPart::PrintDocument(TRGDoc &document, const QString &rangeText)
{
    // The pause holds until this function returns, covering the filling, the painting and the
    // preview.
    const ExchangePause pause(gate_);
    TPrintReport &report = PrintReport();
    TRGParams params;
    document.GetParams(params);
    report.Fill(singleReportTexts(document.data(), params, rangeText, QDateTime::currentDateTime(), systemDateSeparator()));
    // The layout must come before the image's place is read below, since the graph is painted at
    // that size.
    report.LayoutImage();
    ReportImage &graph = *report.QRImage1;
    // The graph is painted at the picture's own size, whatever the window's size.
    document.PaintGraphFor(graph.picture(), graph.place().size(), printScheme(document.Scheme));
    report.SetKukCaption(GetKukUnit());
    report.Report->Preview(mainWindow_);
}

// Creates the report, and with it its printer, if printing has not yet done so.
void PrintPart::setUpPrinter() { PrintReport().Report->PrinterSetup(mainWindow_); }
