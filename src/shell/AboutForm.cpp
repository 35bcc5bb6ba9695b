/*
 * Builds and runs the about box. The constructor sets the colours and gradient, saves the designed
 * label texts, and makes the address label clickable through an event filter and the BrowseURL1
 * action. Each showing the program starts (FormShow) restores those texts and localises them, then
 * appends the version. It then lets the local machine's settings replace the maker and address
 * lines, and sizes and draws the product picture for the interface language. A click on the
 * address always opens the action's stored address, whatever the label shows.
 */
#include "shell/AboutForm.h"

#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "platform/Colors.h"
#include "platform/SettingsStore.h"
#include "shell/UpdateGlobals.h"
#include "ui_AboutForm.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

// Set by the constructor and cleared by the destructor only while it still names that dialog.
TAboutDlg *AboutDlg = nullptr;

namespace {
constexpr std::uint32_t BackgroundColour = 14999516;
constexpr std::uint32_t GradientTop = 0xEEDCC8;
constexpr std::uint32_t GradientBottom = 0xFFFFFF;
constexpr int PictureHeightDefault = 158;
constexpr int PictureHeightRussian = 177;
// The maker's name from the local machine's settings is followed by the year of the program.
const QString MakerYearSuffix = QStringLiteral(" © 2006");
} // namespace

TAboutDlg::TAboutDlg(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutDlg>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, fromTColor(BackgroundColour));
    setPalette(palette);
    InstallGradientBackground(this, GradientTop, GradientBottom);
    // Captured before any localisation or version suffix touches the labels, so FormShow can start
    // every showing from these.
    versionText_ = ui_->Label6->text();
    makerText_ = ui_->Label5->text();
    addressText_ = ui_->Label4->text();
    // The action carries the built-in address as its data and the triggered handler opens that
    // data, so an address from settings changes only the label's text.
    ui_->BrowseURL1->setData(BuiltInUrl());
    connect(ui_->BrowseURL1, &QAction::triggered, this,
            [this] { QDesktopServices::openUrl(ui_->BrowseURL1->data().toUrl()); });
    connect(ui_->Button1, &QPushButton::clicked, this, &TAboutDlg::Button1Click);
    // A label has no click signal; the filter turns its left-button releases into Label4Click.
    ui_->Label4->installEventFilter(this);
    AboutDlg = this;
}

TAboutDlg::~TAboutDlg()
{
    // A newer dialog that has since registered itself keeps its registration.
    if (AboutDlg == this)
        AboutDlg = nullptr;
}

QUrl TAboutDlg::BuiltInUrl() { return QUrl(QStringLiteral("https://www.norvak.example/")); }

int TAboutDlg::PictureHeight(const QString &languageName)
{
    // The match ignores case, so "ru" also gets 177; every other name, the empty one included,
    // gets 158.
    return languageName.compare(u"RU", Qt::CaseInsensitive) == 0 ? PictureHeightRussian : PictureHeightDefault;
}

void TAboutDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program starts rebuild the texts.
    if (!event->spontaneous())
        FormShow();
}

void TAboutDlg::FormShow()
{
    // Every showing starts from the designed texts, so the version is added once and a maker
    // line from an earlier showing never outlives the settings that gave it.
    ui_->Label6->setText(versionText_);
    ui_->Label5->setText(makerText_);
    ui_->Label4->setText(addressText_);
    // Runs after the reset, so localisation always sees the designed texts, and before the version
    // is appended.
    LocalizeForm(this);
    ui_->Label6->setText(ui_->Label6->text() + u' ' + ProgramVersion);

    const SettingsStore machine(QString::fromLatin1(ProductKey), SettingsStore::Root::LocalMachine);
    // A missing value keeps the localised line; a value that exists but is empty leaves only the
    // suffix.
    if (machine.valueExists(QStringLiteral("VendorName")))
        ui_->Label5->setText(machine.readString(QStringLiteral("VendorName")) + MakerYearSuffix);
    if (machine.valueExists(QStringLiteral("VendorURL")))
        ui_->Label4->setText(machine.readString(QStringLiteral("VendorURL")));

    // The height is fixed before the pixmap is drawn, so the picture is made at the label's
    // current width and this height.
    const int height = PictureHeight(GetLanguageName());
    ui_->Image1->setFixedHeight(height);
    ui_->Image1->setPixmap(ProductPicture(QSize(ui_->Image1->width(), height)));
}

void TAboutDlg::Button1Click() { accept(); }

void TAboutDlg::Label4Click() { ui_->BrowseURL1->trigger(); }

bool TAboutDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui_->Label4 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Label4Click();
        // The release is consumed here; every other event goes on to the default handling.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QPixmap TAboutDlg::ProductPicture(const QSize &size)
{
    // The reflectometer drawn by the program: a case with its screen showing a probe pulse and
    // the echo of a fault further down the cable.
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 4-pixel inset keeps the 2-pixel outline inside the pixmap.
    const QRectF body = QRectF(picture.rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(QColor(40, 52, 70), 2));
    painter.setBrush(QColor(226, 150, 32));
    painter.drawRoundedRect(body, 14, 14);

    // The screen spans 6% to 68% of the body's width and 10% to 90% of its height; a body 200 wide
    // starts it 12 in and makes it 124 wide.
    const QRectF screen(body.left() + body.width() * 0.06, body.top() + body.height() * 0.1, body.width() * 0.62,
                        body.height() * 0.8);
    painter.setBrush(QColor(24, 36, 30));
    painter.drawRoundedRect(screen, 6, 6);
    painter.setPen(QPen(QColor(60, 90, 70), 1, Qt::DotLine));
    for (int i = 1; i < 4; ++i) {
        const qreal y = screen.top() + screen.height() * i / 4;
        painter.drawLine(QPointF(screen.left() + 4, y), QPointF(screen.right() - 4, y));
    }
    QPainterPath trace;
    const qreal base = screen.top() + screen.height() * 0.7;
    // Maps a fraction from 0 to 1 across the screen, leaving a 6-pixel margin at each side.
    const auto at = [&screen](qreal fraction) { return screen.left() + 6 + (screen.width() - 12) * fraction; };
    trace.moveTo(at(0), base);
    trace.lineTo(at(0.06), base);
    // The probe pulse peaks at 15% of the screen's height from its top, between the fractions 0.06
    // and 0.14 along a baseline 70% down.
    trace.lineTo(at(0.09), screen.top() + screen.height() * 0.15);
    trace.lineTo(at(0.14), base);
    // A slight sag below the baseline (a larger y is lower) between the pulse and the echo.
    trace.cubicTo(at(0.3), base + 4, at(0.5), base + 2, at(0.62), base);
    // The fault's echo rises 30% of the screen's height, between the fractions 0.62 and 0.71.
    trace.lineTo(at(0.66), base - screen.height() * 0.3);
    trace.lineTo(at(0.71), base);
    trace.lineTo(at(1.0), base);
    painter.setPen(QPen(QColor(110, 240, 120), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trace);

    painter.setPen(QPen(QColor(40, 52, 70), 1.5));
    painter.setBrush(QColor(70, 78, 92));
    const qreal keysLeft = screen.right() + body.width() * 0.06;
    // Bounded by both dimensions so the 3 rows by 2 columns of keys, spaced 1.4 and 1.5 key sizes
    // apart, fit a wide or a tall body.
    const qreal keySize = qMin(body.width() * 0.09, body.height() * 0.16);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            painter.drawEllipse(QRectF(keysLeft + column * keySize * 1.4,
                                       screen.top() + body.height() * 0.08 + row * keySize * 1.5, keySize, keySize));
    return picture;
}
