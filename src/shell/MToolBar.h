#pragma once
// The tool bar class of the main window's four tool bars (menu, command, navigator and device
// control bars). A tool bar is never closed through a close request: it stays in place and
// answers with its placeholder box.
#include <QToolBar>

class QCloseEvent;

class TMToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit TMToolBar(QWidget *parent = nullptr);

    // The close placeholder: creates the key "Software\Norvak\RQ624\" when missing and shows
    // the box "gfh" (caption "fgh", OK and Cancel), whose answer is not used.
    void OnClose(QObject *sender);

protected:
    // A close request goes to OnClose and no further.
    void closeEvent(QCloseEvent *event) override;
};

namespace Mtoolbar {
// Registers TMToolBar on the component palette page "Classes".
void Register();
} // namespace Mtoolbar
