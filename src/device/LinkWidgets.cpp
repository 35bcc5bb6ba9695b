#include "device/LinkWidgets.h"

#include <QLabel>
#include <QProgressBar>

LabelStatusWindow::LabelStatusWindow(QLabel *label) : label_(label) {}

QString LabelStatusWindow::text() const { return label_ ? label_->text() : QString(); }

void LabelStatusWindow::setText(const QString &text)
{
    if (label_) {
        label_->setText(text);
        // The command runs on without an event loop: the text must show now, not after it.
        label_->repaint();
    }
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

LabelStatLabel::LabelStatLabel(QLabel *label) : label_(label) {}

void LabelStatLabel::setCaption(const QString &caption)
{
    if (label_) {
        label_->setText(caption);
        label_->repaint();
    }
}
