#pragma once
// The main window's document windows in its frame: opening a reflectogram file as a document
// (or bringing an open one to the front), placing each new document window cascaded from the
// one before and letting it fill the frame beside the list panel, and the window commands
// (tile, cascade, arrange icons), whose menu items it answers itself. The main window owns one
// DocumentFramePart.
#include "platform/Prompter.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class TRGDoc;

class DocumentFramePart : public QObject
{
    Q_OBJECT
public:
    struct Widgets {
        QMdiArea *MDIArea = nullptr;
        QDockWidget *Panel5 = nullptr;   // the open-reflectogram list panel
        QAction *Tile1 = nullptr;
        QAction *Cascade1 = nullptr;
        QAction *ArrangeAll1 = nullptr;
    };
    // What the part asks of the main window: hand a document opened from a file the window's
    // fields and shared state, and refresh the parameter panels after an opening.
    struct Frame {
        std::function<void(TRGDoc *)> wireFileDocument;
        std::function<void()> refreshPanels;
    };
    // `mainWindow` owns the part, lays out the frame and owns the messages.
    DocumentFramePart(const Widgets &widgets, Frame frame, QWidget *mainWindow);

    // Opens one reflectogram file as a document, or brings an open one to the front; a file
    // that cannot be read is reported and leaves no window.
    void OpenReflectogramFile(const QString &fileName);
    // The same, giving back the report of a file that cannot be read (its reason included: a
    // name too long, or one that holds a folder, a pipe, a socket or a device) instead of
    // showing it; nothing when the document opened or came to the front.
    std::optional<prompt::Message> openReflectogramFileOrSayWhy(const QString &fileName);
    // Puts a document that holds its reflectogram into the frame as a child window.
    QMdiSubWindow *addDocumentWindow(std::unique_ptr<TRGDoc> document);
    // Shows a new document window at its cascaded place and makes it the active one.
    void showDocumentWindow(QMdiSubWindow *child);
    // Shows the control-mode document in the top left corner, filling the frame.
    void showLiveDocumentWindow(std::unique_ptr<TRGDoc> document);
    // A new document window fills the frame down and beside the list panel from its place.
    void fillFrameWithDocument(QMdiSubWindow *child);

    void tileWindows();
    void cascadeWindows();
    // Lines the minimised windows up along the bottom of the frame.
    void arrangeIcons();

private:
    // Where a new document window goes: cascaded from the one placed before it.
    QPoint nextDocumentPlace(const QMdiSubWindow *child) const;
    void documentsFollowTheirSizes();

    Widgets w_;
    Frame frame_;
    QWidget *mainWindow_;
    QPointer<QMdiSubWindow> lastPlacedDocument_;
};
