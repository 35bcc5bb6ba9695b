#include "shell/MToolBar.h"

TMToolBar::TMToolBar(QWidget *parent) : QToolBar(parent) {}
