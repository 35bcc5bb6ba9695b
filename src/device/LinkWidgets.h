#pragma once
// The widgets a window hands the device link for its reports: a label for status texts, a
// progress bar and a label for the error counters. The reports reach the window's thread from
// its event loop (the commands run on the device's thread), which paints them with the window's
// next paint: painting each at once would wait for the display at every report of a burst.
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

class LabelStatLabel : public LinkStatLabel
{
public:
    explicit LabelStatLabel(QLabel *label);
    void setCaption(const QString &caption) override;

private:
    QPointer<QLabel> label_;
};
