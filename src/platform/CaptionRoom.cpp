#include "platform/CaptionRoom.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
// The title bar's icon, its three buttons and the padding around the text.
constexpr int TitleBarFurniture = 130;
} // namespace

QString programCaption()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && !application->objectName().isEmpty())
        return application->objectName();
    return QGuiApplication::applicationDisplayName();
}

QString shownCaption(const QString &caption) { return caption.isEmpty() ? programCaption() : caption; }

int captionRoomWidth(const QString &caption)
{
    if (caption.isEmpty())
        return 0;
    // Window managers draw captions in a bold face of about the application's size.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + TitleBarFurniture;
}

void makeRoomForCaption(QWidget &window)
{
    const int needed = captionRoomWidth(shownCaption(window.windowTitle()));
    if (window.width() >= needed)
        return;
    if (window.minimumWidth() == window.maximumWidth())   // a fixed size stays fixed, only wider
        window.setFixedWidth(needed);
    else
        window.setMinimumWidth(needed);
    window.resize(needed, window.height());
}

void makeRoomForCaption(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // The box's own margins lie outside the strut.
    const QMargins margins = grid->contentsMargins();
    const int strut = captionRoomWidth(shownCaption(box.windowTitle())) - margins.left() - margins.right();
    if (strut <= 0)
        return;
    grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());   // owned by the layout
}
