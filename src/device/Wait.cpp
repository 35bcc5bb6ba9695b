#include "device/Wait.h"

#include "ui_Wait.h"

#include "device/ModalWait.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "platform/CaptionRoom.h"
#include "platform/Colors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

TWaiting *Waiting = nullptr;

namespace {
constexpr std::uint32_t SkyBlue = 0xF0CAA6;
constexpr int BorderWidth = 6;
constexpr QSize NoticeSize(148, 17);
constexpr int Frame = 1;
constexpr int CaptionPadding = 3;

QFont captionFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

int captionHeight()
{
    return QFontMetrics(captionFont()).height() + 2 * CaptionPadding;
}
} // namespace

TWaiting::TWaiting(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::Waiting>())
{
    ui->setupUi(this);
    MarkAsForm(this);
    // A tool window without border icons that stays above the others. A window manager offers
    // close, minimise and maximise for every framed window (openbox whatever the window asks),
    // but none of them for a splash window, for which it draws no frame: the window draws its
    // caption itself.
    setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    setContentsMargins(Frame + BorderWidth, Frame + captionHeight() + BorderWidth, Frame + BorderWidth,
                       Frame + BorderWidth);
    fitCaption();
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
    // widens so that its caption shows whole.
    setWindowTitle(programCaption());
    ui->Label1->setText(GetMsg(QStringLiteral("Wait..."), 96));
    fitCaption();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TWaiting::fitCaption()
{
    const QMargins margins = contentsMargins();
    const int captionWidth =
        QFontMetrics(captionFont()).horizontalAdvance(shownCaption(windowTitle())) + 2 * (Frame + CaptionPadding);
    setFixedSize(std::max(NoticeSize.width() + margins.left() + margins.right(), captionWidth),
                 NoticeSize.height() + margins.top() + margins.bottom());
}

void TWaiting::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ui->Label1->setGeometry(contentsRect());   // the label fills the client area
}

void TWaiting::paintEvent(QPaintEvent *)
{
    // A caption bar as a window manager draws one for an active window, and a thin frame.
    QPainter painter(this);
    const QRect caption(Frame, Frame, width() - 2 * Frame, captionHeight());
    painter.fillRect(caption, palette().color(QPalette::Active, QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    painter.setFont(captionFont());
    painter.drawText(caption.adjusted(CaptionPadding, 0, -CaptionPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     shownCaption(windowTitle()));
    painter.setPen(palette().color(QPalette::Active, QPalette::Shadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TWaiting::closeEvent(QCloseEvent *event)
{
    // The notice goes when the wait ends; a close asked of it meanwhile ends nothing.
    if (ModalWait::inProgress()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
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
