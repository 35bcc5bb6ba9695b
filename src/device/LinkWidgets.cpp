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
    if (bar_)
        bar_->setValue(position);
}

void WidgetProgressBar::setVisible(bool visible)
{
    if (bar_)
        bar_->setVisible(visible);
}

