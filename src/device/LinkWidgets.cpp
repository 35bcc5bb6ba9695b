#include "device/LinkWidgets.h"

#include <QLabel>
#include <QProgressBar>

LabelStatusWindow::LabelStatusWindow(QLabel *label) : label_(label) {}

QString LabelStatusWindow::text() const { return label_ ? label_->text() : QString(); }

void LabelStatusWindow::setText(const QString &text)
{
    if (label_)
        label_->setText(text);
}

WidgetProgressBar::WidgetProgressBar(QProgressBar *bar) : bar_(bar) {}

void WidgetProgressBar::setRange(int minimum, int maximum)
{
    if (bar_)
        bar_->setRange(minimum, maximum);
}

void WidgetProgressBar::setPosition(int position)
{
    if (!bar_)
        return;
    // A progress bar repaints at once as its value moves. The link's reports come in bursts (a
    // page of the cable table every few milliseconds) and each repaint waits for the display: the
    // bar takes its value now and is painted with the window's next paint.
    bar_->setUpdatesEnabled(false);
    bar_->setValue(position);
    bar_->setUpdatesEnabled(true);
}

void WidgetProgressBar::setVisible(bool visible)
{
    if (bar_)
        bar_->setVisible(visible);
}

LabelStatLabel::LabelStatLabel(QLabel *label) : label_(label) {}

void LabelStatLabel::setCaption(const QString &caption)
{
    if (label_)
        label_->setText(caption);
}
