#pragma once
// The tool bar class of the main window's four tool bars (menu, command, navigator and device
// control bars).
#include <QToolBar>

class TMToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit TMToolBar(QWidget *parent = nullptr);
};
