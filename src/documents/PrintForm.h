#pragma once
// TPrintReport: the one-page report of a single reflectogram. The form is made at start-up and
// never shown; it holds the report page "Report" with its title band, boxes of measurement,
// cable and marker values, the graph picture and the footer. The printing command fills it
// and opens the preview.
#include "documents/PrintTexts.h"
#include "platform/Report.h"

#include <QWidget>
#include <cstdint>

// What both report forms are at design: a named, maximised form of a colour that is never
// shown and is translated as a form of its own. Registers the forms' pictures too.
void setUpReportForm(QWidget &form, const QString &name, std::uint32_t colour);
// The report page of a report form, owned by the form; a print to a file from its preview
// that fails shows message 34.
ReportPage *newReportPage(QWidget &form);
// The report forms' headings (bold italic, 15 pixels) and titles (bold, 17 pixels).
QFont reportHeadingFont();
QFont reportTitleFont();

class TPrintReport : public QWidget
{
    Q_OBJECT
public:
    explicit TPrintReport(QWidget *owner = nullptr);
    ~TPrintReport() override;

    ReportPage *Report = nullptr;
    ReportBand *TitleBand1 = nullptr;
    ReportImage *QRImage1 = nullptr;   // the graph
    ReportImage *QRImage2 = nullptr;   // the footer picture

    ReportLabel *label(const QString &name) const { return Report->component<ReportLabel>(name); }

    // Copies the filled texts into their labels and the caption onto the form.
    void Fill(const SingleReportTexts &texts);
    // Places the graph picture and sizes its bitmap (white), then translates the form.
    void LayoutImage();
    // The velocity-factor label: "PVF" or "VOP" (set after translating, which would undo it).
    void SetKukCaption(int kukUnit);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void FormPaint();
    void buildReport();
};
