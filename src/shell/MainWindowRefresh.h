#pragma once
// What the main window's refresh and its commands decide, as plain data: which bars and
// panels show and which commands are enabled for the documents there are, the status bar
// layout, the Save or Save As choice, the names taken from a drop, the help file's place, the
// places of minimised windows and the notebook entry waiting to be loaded.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <optional>

// The five switchable panels, in the order of the panel switches and of the panel menu.
namespace panelswitch {
inline constexpr int NavigatorBar = 0;
inline constexpr int DeviceControlBar = 1;
inline constexpr int ListPanel = 2;
inline constexpr int CablePanel = 3;
inline constexpr int ParamPanel = 4;
inline constexpr int Count = 5;
} // namespace panelswitch

struct RefreshInputs {
    bool hasDocument = false;          // an active document holding samples exists
    bool inControl = false;            // that document is the control-mode document
    std::array<bool, panelswitch::Count> panelSwitches{};
    bool userCableTypeSelected = false;   // the cable list has its last item (the user's own type) selected
    bool hasComparison = false;           // a comparison window is open
};

struct RefreshState {
    bool controlModeChecked = false;
    std::array<bool, panelswitch::Count> panelsShown{};
    bool saveAndPrintEnabled = false;
    bool deviceControlsEnabled = false;   // cable, range and pulse lists, start/stop, gain, averaging, offset
    bool userCableTypeEnabled = false;    // the user type's velocity factor and impedance
    bool clearStatusText = false;
    bool printEnabled = false;            // a document or a comparison can print
    bool operator==(const RefreshState &) const = default;
};

RefreshState ComputeRefreshState(const RefreshInputs &inputs);

// The status bar for a client area W wide: the animation picture, the hint panel and the
// link's status panel (30 % of W each), and the progress panel taking the rest.
struct StatusBarLayout {
    QRect stPanel3;
    QRect stPanel1;
    QRect stPanel4;
    QRect stPanel2;
    bool operator==(const StatusBarLayout &) const = default;
};
StatusBarLayout LayoutStatusBar(int clientWidth, int panelHeight);

// A status text wider than its panel is right-aligned, so that its end stays visible.
Qt::Alignment StatusTextAlignment(int textWidth, int panelWidth);

// How the status panel shows a text textWidth wide. A report whose start says what happened
// (a refused download) keeps its start: cut at the right with an ellipsis, left-aligned; any
// other text is shown whole and aligned as above. `cut`: the panel cannot show all of it.
struct StatusTextFit {
    bool elideRight = false;
    Qt::Alignment alignment;
    bool cut = false;
};
StatusTextFit FitStatusText(int textWidth, bool startFirst, int panelWidth);

// Save writes the document's own file only when it has one, holds what that file holds (not
// loaded from the device since it was saved) and is not the live document; else Save As.
enum class SaveCommand { SaveToFile, SaveAs };
SaveCommand ChooseSaveCommand(const QString &fileName, bool fromDevice, bool live);

// The open dialog's folder to remember: the folder of the first chosen file, with a trailing
// separator.
QString LastDirOf(const QString &firstFile);

// The files of a drop, in the order given: local files only, each name whole.
QStringList DroppedFileNames(const QList<QUrl> &urls);

// The help file named by the language file, reduced to a bare file name inside the program
// folder (a path in the language file leads nowhere else); empty when no name remains.
QString HelpFilePath(const QString &programFolder, const QString &helpFileName);

// "Arrange icons": the minimised windows lined up from the bottom left, left to right, a new
// row above the last when a row is full; one position per icon, in order.
QList<QPoint> ArrangeIconPositions(const QList<QSize> &icons, QSize area);

