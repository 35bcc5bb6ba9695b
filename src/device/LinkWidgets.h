#pragma once
// The widgets a window hands the device link for its reports: a label for status texts and a
// progress bar.
#include "device/LinkRQ624.h"

#include <QPointer>

class QLabel;
class QProgressBar;

class LabelStatusWindow : public LinkStatusWindow
{
public:
    explicit LabelStatusWindow(QLabel *label);
    QString text() const override;
    void setText(const QString &text) override;

private:
    QPointer<QLabel> label_;   // the window may go before the link forgets it
};

class WidgetProgressBar : public LinkProgressBar
{
public:
    explicit WidgetProgressBar(QProgressBar *bar);
    void setRange(int minimum, int maximum) override;
    void setPosition(int position) override;
    void setVisible(bool visible) override;

private:
    QPointer<QProgressBar> bar_;
};
