#include "device/Wait.h"

#include "ui_Wait.h"

#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "platform/CaptionRoom.h"
#include "platform/Colors.h"

#include <QScreen>
#include <QShowEvent>

TWaiting *Waiting = nullptr;

namespace {
constexpr std::uint32_t SkyBlue = 0xF0CAA6;
constexpr int BorderWidth = 6;
} // namespace

TWaiting::TWaiting(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::Waiting>())
{
    ui->setupUi(this);
    MarkAsForm(this);
    // A tool window without border icons that stays above the others.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    resize(148 + 2 * BorderWidth, 17 + 2 * BorderWidth);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, fromTColor(SkyBlue));
    setPalette(colours);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    ui->Label1->setFont(font);
    if (!Waiting)
        Waiting = this;
}

TWaiting::~TWaiting()
{
    if (Waiting == this)
        Waiting = nullptr;
}

void TWaiting::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TWaiting::FormShow()
{
    // The program entry names the application object after the product. The small window
    // widens so that the window manager shows the caption whole.
    setWindowTitle(programCaption());
    ui->Label1->setText(GetMsg(QStringLiteral("Wait..."), 96));
    makeRoomForCaption(*this);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TWaiting::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ui->Label1->setGeometry(contentsRect());   // the label fills the client area
}

void ShowWaiting(bool waiting)
{
    if (!Waiting)
        return;
    if (!waiting) {
        Waiting->hide();
        return;
    }
    Waiting->show();
    Waiting->raise();
    Waiting->repaint();
}
