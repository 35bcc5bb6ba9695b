#include "shell/DocumentFramePart.h"

#include "documents/RGForm.h"
#include "documents/TdrFile.h"
#include "localisation/Localize.h"
#include "platform/Prompter.h"
#include "platform/RegularFile.h"
#include "shell/FrameChildren.h"
#include "shell/HandOverMessage.h"
#include "shell/MainWindowRefresh.h"

#include <QAction>
#include <QDockWidget>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <climits>

DocumentFramePart::DocumentFramePart(const Widgets &widgets, Frame frame, QWidget *mainWindow)
    : QObject(mainWindow), w_(widgets), frame_(std::move(frame)), mainWindow_(mainWindow)
{
    connect(w_.Tile1, &QAction::triggered, this, &DocumentFramePart::tileWindows);
    connect(w_.Cascade1, &QAction::triggered, this, &DocumentFramePart::cascadeWindows);
    connect(w_.ArrangeAll1, &QAction::triggered, this, &DocumentFramePart::arrangeIcons);
}

namespace {
// Why a given name that holds no regular file cannot open: the reason line of its message.
QString noFileReason(const QString &fileName, NameHolds holds)
{
    switch (FaultOfGivenName(fileName)) {
    case GivenNameFault::TooLong:
        return QStringLiteral("Путь к файлу длиннее %1 байт: система не открывает такой путь.").arg(PATH_MAX - 1);
    case GivenNameFault::NotUtf8:
        return QStringLiteral("Имя файла не в кодировке UTF-8: программа не может открыть файл с таким именем.");
    case GivenNameFault::None:
        break;
    }
    switch (holds) {
    case NameHolds::Folder: return QStringLiteral("Это папка, а не файл.");
    case NameHolds::NamedPipe: return QStringLiteral("Это именованный канал, а не файл.");
    case NameHolds::Socket: return QStringLiteral("Это сокет, а не файл.");
    case NameHolds::Device: return QStringLiteral("Это устройство, а не файл.");
    case NameHolds::OtherKind: return QStringLiteral("Это не обычный файл.");
    case NameHolds::Nothing:
    case NameHolds::RegularFile:
        break;
    }
    return tdrReadFailureText(TdrReadStatus::CannotOpen);
}
} // namespace

void DocumentFramePart::OpenReflectogramFile(const QString &fileName)
{
    if (const std::optional<prompt::Message> failure = openReflectogramFileOrSayWhy(fileName))
        prompter().message(mainWindow_, *failure);
}

std::optional<prompt::Message> DocumentFramePart::openReflectogramFileOrSayWhy(const QString &fileName)
{
    bool found = false;
    for (QMdiSubWindow *child : w_.MDIArea->subWindowList()) {
        TRGDoc *open = documentOf(child);
        if (!open || open->data().FileName != fileName)
            continue;
        child->show();
        w_.MDIArea->setActiveSubWindow(child);
        found = true;
    }
    if (found)
        return std::nullopt;

    const auto failure = [&fileName](const QString &reason) {
        return prompt::Message{QStringLiteral("%1\r\n%2\r\n%3")
                                   .arg(GetMsg(QStringLiteral("Ошибка открытия файла"), 21), fileName, reason),
                               GetMsg(QStringLiteral("Непредвиденная ошибка"), 22), prompt::Buttons::Ok,
                               prompt::Icon::Error};
    };
    // Opening a pipe or a device would wait for a writer that never comes and freeze the window:
    // only regular files are read, whoever names them.
    if (const NameHolds holds = whatNameHolds(fileName); holds != NameHolds::RegularFile)
        return failure(noFileReason(fileName, holds));
    auto document = std::make_unique<TRGDoc>();
    frame_.wireFileDocument(document.get());
    if (!document->Open(fileName)) {
        const QString reason = document->OpenFailureReason();
        document.reset();
        return failure(reason);
    }
    QMdiSubWindow *child = addDocumentWindow(std::move(document));
    showDocumentWindow(child);
    fillFrameWithDocument(child);
    frame_.refreshPanels();
    return std::nullopt;
}

void DocumentFramePart::fillFrameWithDocument(QMdiSubWindow *child)
{
    // Its showing brings the document's panels up, so the frame's layout is settled first.
    if (mainWindow_->layout())
        mainWindow_->layout()->activate();
    const QSize client = w_.MDIArea->viewport()->size();
    // Only a list panel floating over the frame takes room from it.
    const int listPanel = w_.Panel5->isVisible() && w_.Panel5->isFloating() ? w_.Panel5->width() : 0;
    child->resize(std::max(client.width() - 15 - listPanel - child->x(), child->minimumSizeHint().width()),
                  std::max(client.height() - child->y(), child->minimumSizeHint().height()));
}

QPoint DocumentFramePart::nextDocumentPlace(const QMdiSubWindow *child) const
{
    // One title bar below and right of the document placed before, as desktop frames cascade
    // new windows, so that a new document never hides the one before it exactly; back to the
    // top left corner once a window would no longer fit.
    if (!lastPlacedDocument_ || lastPlacedDocument_->isMaximized() || lastPlacedDocument_->isMinimized())
        return QPoint(0, 0);
    const int step = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child);
    const QPoint place = lastPlacedDocument_->pos() + QPoint(step, step);
    const QSize client = w_.MDIArea->viewport()->size();
    const QSize least = child->minimumSizeHint();
    if (place.x() + least.width() > client.width() || place.y() + least.height() > client.height())
        return QPoint(0, 0);
    return place;
}

QMdiSubWindow *DocumentFramePart::addDocumentWindow(std::unique_ptr<TRGDoc> document)
{
    return w_.MDIArea->addSubWindow(document.release());   // the frame owns it from here
}

void DocumentFramePart::showDocumentWindow(QMdiSubWindow *child)
{
    child->move(nextDocumentPlace(child));
    lastPlacedDocument_ = child;
    child->show();
    w_.MDIArea->setActiveSubWindow(child);
    if (TRGDoc *document = documentOf(child))
        document->ShowAndActivate();
}

void DocumentFramePart::showLiveDocumentWindow(std::unique_ptr<TRGDoc> document)
{
    QMdiSubWindow *child = addDocumentWindow(std::move(document));
    child->move(0, 0);
    child->show();
    fillFrameWithDocument(child);
    w_.MDIArea->setActiveSubWindow(child);
    if (TRGDoc *shown = documentOf(child))
        shown->ShowAndActivate();
}

void DocumentFramePart::tileWindows()
{
    w_.MDIArea->tileSubWindows();
    documentsFollowTheirSizes();
}

void DocumentFramePart::cascadeWindows()
{
    w_.MDIArea->cascadeSubWindows();
    documentsFollowTheirSizes();
}

void DocumentFramePart::documentsFollowTheirSizes()
{
    // Each document writes the main window's fields only while it is the active one, so this
    // renames nothing and moves no marker of another document.
    for (QMdiSubWindow *child : w_.MDIArea->subWindowList())
        if (TRGDoc *document = documentOf(child))
            document->FormActivate();
}

void DocumentFramePart::arrangeIcons()
{
    QList<QMdiSubWindow *> minimised;
    QList<QSize> icons;
    for (QMdiSubWindow *child : w_.MDIArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!child->isMinimized())
            continue;
        minimised << child;
        icons << child->size();
    }
    const QList<QPoint> positions = ArrangeIconPositions(icons, w_.MDIArea->viewport()->size());
    for (qsizetype i = 0; i < minimised.size(); ++i)
        minimised[i]->move(positions[i]);
}
