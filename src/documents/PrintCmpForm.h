#pragma once
// TPrintCmp: the one-page report of a comparison: the two reflectograms' values side by side
// ("РФГ №1" the reference, "РФГ №2" the compared one), the markers, a warning when the compared
// trace was moved or stretched, and the comparison's two graph pictures. The form is made at
// start-up and never shown; the comparison window fills it and opens the preview.
#include "documents/PrintTexts.h"
#include "platform/Report.h"

#include <QWidget>

class TPrintCmp : public QWidget
{
    Q_OBJECT
public:
    explicit TPrintCmp(QWidget *owner = nullptr);
    ~TPrintCmp() override;

    ReportPage *Report = nullptr;
    ReportBand *TitleBand1 = nullptr;
    ReportImage *Image1 = nullptr;     // the upper view
    ReportImage *Image2 = nullptr;     // the lower view (the difference)
    ReportImage *QRImage1 = nullptr;   // the footer picture

    ReportLabel *label(const QString &name) const { return Report->component<ReportLabel>(name); }

    // Column 1 (the reference) or 2 (the compared reflectogram).
    void FillColumn(int column, const ComparisonColumnTexts &texts);

private:
    void buildReport();
};
