#pragma once
// The main window's printing: the print command prints the child in front (a reflectogram
// document as the single report, a comparison as its own report) through the report preview,
// and the printer set-up command sets up the single report's printer. The part owns both
// report forms; each keeps its printer set-up for the program's life. It answers the print
// and printer set-up commands itself.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class ExchangeGate;
class QAbstractButton;
class QAction;
class QWidget;
class TPrintCmp;
class TPrintReport;
class TRFGCompForm;
class TRGDoc;

class PrintPart : public QObject
{
    Q_OBJECT
public:
    struct Widgets {
        QAbstractButton *ToolButton10 = nullptr;   // print
        QAction *N12 = nullptr;                    // print
        QAction *N14 = nullptr;                    // printer set-up
    };
    // What the print command reads of the main window: its child in front, its active document,
    // its comparison in front (either may be missing) and the range list's text.
    struct Frame {
        std::function<const QWidget *()> front;
        std::function<TRGDoc *()> document;
        std::function<TRFGCompForm *()> comparison;
        std::function<QString()> rangeText;
    };
    // gate: the main window's exchange gate, which outlives the part.
    PrintPart(const Widgets &widgets, Frame frame, QWidget *mainWindow, ExchangeGate &gate);
    ~PrintPart() override;

    // The print command: only the document or the comparison that is the child in front
    // prints; otherwise nothing happens.
    void printFront();
    // Fills the single report from a document and previews it; a control-mode document does not
    // exchange with the device meanwhile.
    void PrintDocument(TRGDoc &document, const QString &rangeText);
    // The single report's printer set-up.
    void setUpPrinter();

    TPrintReport &PrintReport();
    TPrintCmp &PrintCmp();

private:
    Frame frame_;
    QWidget *mainWindow_;
    ExchangeGate &gate_;
    std::unique_ptr<TPrintReport> printReport_;
    std::unique_ptr<TPrintCmp> printCmp_;
};
