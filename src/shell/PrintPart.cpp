#include "shell/PrintPart.h"

#include "device/ExchangeGate.h"
#include "documents/PrintCmpForm.h"
#include "documents/PrintForm.h"
#include "documents/RFGComp.h"
#include "documents/RGForm.h"
#include "localisation/Progcontrol.h"

#include <QDateTime>

PrintPart::PrintPart(QWidget *mainWindow, ExchangeGate &gate) : QObject(mainWindow), mainWindow_(mainWindow), gate_(gate) {}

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

void PrintPart::ToolButton10Click(const QWidget *front, TRGDoc *document, TRFGCompForm *comparison, const QString &rangeText)
{
    if (!front)
        return;
    if (document && document == front)
        PrintDocument(*document, rangeText);
    else if (comparison && comparison == front)
        comparison->Print(PrintCmp());
}

void PrintPart::PrintDocument(TRGDoc &document, const QString &rangeText)
{
    const ExchangePause pause(gate_);
    TPrintReport &report = PrintReport();
    TRGParams params;
    document.GetParams(params);
    report.Fill(singleReportTexts(document.data(), params, rangeText, QDateTime::currentDateTime(), systemDateSeparator()));
    report.LayoutImage();
    ReportImage &graph = *report.QRImage1;
    // The graph is painted at the picture's own size, whatever the window's size.
    document.PaintGraphFor(graph.picture(), graph.place().size(), printScheme(document.Scheme));
    report.SetKukCaption(GetKukUnit());
    report.Report->Preview(mainWindow_);
}

void PrintPart::N14Click() { PrintReport().Report->PrinterSetup(mainWindow_); }
