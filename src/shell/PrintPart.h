#pragma once
// The main window's printing: the print command prints the child in front (a reflectogram
// document as the single report, a comparison as its own report) through the report preview,
// and the printer set-up command sets up the single report's printer. The part owns both
// report forms; each keeps its printer set-up for the program's life.
#include <QObject>
#include <QPointer>
#include <memory>

class ExchangeGate;
class QWidget;
class TPrintCmp;
class TPrintReport;
class TRFGCompForm;
class TRGDoc;

class PrintPart : public QObject
{
    Q_OBJECT
public:
    // gate: the main window's exchange gate, which outlives the part.
    PrintPart(QWidget *mainWindow, ExchangeGate &gate);
    ~PrintPart() override;

    // The print command. `front` is the main window's child in front; the document is the
    // active document and the comparison the comparison in front, either may be missing. Only
    // the one that is the child in front prints; otherwise nothing happens.
    void ToolButton10Click(const QWidget *front, TRGDoc *document, TRFGCompForm *comparison, const QString &rangeText);
    // Fills the single report from a document and previews it; a control-mode document does not
    // exchange with the device meanwhile.
    void PrintDocument(TRGDoc &document, const QString &rangeText);
    // The single report's printer set-up.
    void N14Click();

    TPrintReport &PrintReport();
    TPrintCmp &PrintCmp();

private:
    QWidget *mainWindow_;
    ExchangeGate &gate_;
    std::unique_ptr<TPrintReport> printReport_;
    std::unique_ptr<TPrintCmp> printCmp_;
};
