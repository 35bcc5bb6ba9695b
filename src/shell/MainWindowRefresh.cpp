/*
 * Turns the main window's plain inputs into decisions without touching a widget.
 * ComputeRefreshState maps the document, control-mode and panel-switch flags to what shows and
 * what is enabled. LayoutStatusBar places the status panels and FitStatusText decides how their
 * text is cut and aligned. The remaining functions choose the save command, the folder to
 * remember, the dropped file names, the help file path and the positions of minimised icons.
 */
#include "shell/MainWindowRefresh.h"

#include <QFileInfo>

RefreshState ComputeRefreshState(const RefreshInputs &inputs)
{
    RefreshState state;
    state.controlModeChecked = inputs.inControl;
    for (size_t i = 0; i < state.panelsShown.size(); ++i)
        state.panelsShown[i] = inputs.hasDocument && inputs.panelSwitches[i];
    state.saveAndPrintEnabled = inputs.hasDocument;
    // A comparison alone is enough to print, while Save stays off without a document.
    state.printEnabled = inputs.hasDocument || inputs.hasComparison;
    state.deviceControlsEnabled = inputs.inControl;
    state.userCableTypeEnabled = inputs.inControl && inputs.userCableTypeSelected;
    state.clearStatusText = !inputs.hasDocument;
    return state;
}

StatusBarLayout LayoutStatusBar(int clientWidth, int panelHeight)
{
    constexpr int top = 2;
    constexpr int gap = 2;
    StatusBarLayout layout;
    layout.stPanel3 = QRect(2, top, 34, panelHeight);
    // For clientWidth 1000 the share is 300. Panel 3 sits at x 2 (34 wide), panel 1 at 38 and
    // panel 4 at 340. Panel 2 starts at 642 and is 1000-340-4-300 = 356 wide, so it ends at 998
    // and leaves a 2-pixel margin.
    const int share = clientWidth * 30 / 100;
    layout.stPanel1 = QRect(layout.stPanel3.x() + layout.stPanel3.width() + gap, top, share, panelHeight);
    layout.stPanel4 = QRect(layout.stPanel1.x() + layout.stPanel1.width() + gap, top, share, panelHeight);
    const int rest = clientWidth - layout.stPanel4.x() - 4 - layout.stPanel4.width();
    layout.stPanel2 = QRect(layout.stPanel4.x() + layout.stPanel4.width() + gap, top, rest, panelHeight);
    return layout;
}

Qt::Alignment StatusTextAlignment(int textWidth, int panelWidth)
{
    return (textWidth > panelWidth ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

StatusTextFit FitStatusText(int textWidth, bool startFirst, int panelWidth)
{
    StatusTextFit fit;
    fit.cut = textWidth > panelWidth;
    fit.elideRight = startFirst && fit.cut;
    // A cut text without startFirst, such as one 120 wide in a 100-wide panel, gets cut true, no
    // elision and right alignment.
    fit.alignment = fit.elideRight ? Qt::AlignLeft | Qt::AlignVCenter : StatusTextAlignment(textWidth, panelWidth);
    return fit;
}

SaveCommand ChooseSaveCommand(const QString &fileName, bool fromDevice, bool live)
{
    return !fileName.isEmpty() && !fromDevice && !live ? SaveCommand::SaveToFile : SaveCommand::SaveAs;
}

QString LastDirOf(const QString &firstFile)
{
    QString folder = QFileInfo(firstFile).absolutePath();
    // Only a root folder already ends in '/', and the check keeps it from becoming '//'.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QStringList DroppedFileNames(const QList<QUrl> &urls)
{
    QStringList names;
    for (const QUrl &url : urls) {
        // Non-local URLs, such as web links, are skipped rather than fetched.
        if (!url.isLocalFile())
            continue;
        const QString name = url.toLocalFile();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString HelpFilePath(const QString &programFolder, const QString &helpFileName)
{
    // Language files come from Windows as well: both separators end a folder name.
    QString bare = helpFileName.trimmed();
    // lastIndexOf gives -1 when a separator is absent, so mid(0) keeps the whole name. For
    // "docs\help.chm" the cut is 4 and "help.chm" remains.
    const qsizetype cut = std::max(bare.lastIndexOf(u'/'), bare.lastIndexOf(u'\\'));
    bare = bare.mid(cut + 1);
    // A bare "." or ".." would name a folder, not a file, so it counts as no name.
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QString();
    QString folder = programFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + bare;
}

QList<QPoint> ArrangeIconPositions(const QList<QSize> &icons, QSize area)
{
    QList<QPoint> positions;
    int x = 0;
    int rowBottom = area.height();
    int rowHeight = 0;
    for (const QSize &icon : icons) {
        // A row breaks only after it holds an icon, so an icon wider than the area sits alone at x
        // 0. With area 100x200 and icons 60x20, 60x30 and 30x10, the positions are (0,180), then
        // (0,150) on a new row since 120 > 100, then (60,170). Each icon's bottom lies on its
        // row's bottom.
        if (x > 0 && x + icon.width() > area.width()) {
            rowBottom -= rowHeight;
            x = 0;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, icon.height());
        positions << QPoint(x, rowBottom - icon.height());
        x += icon.width();
    }
    return positions;
}

