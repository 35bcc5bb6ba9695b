#pragma once
// TDictCable: the cable dictionary window. It shows the device's cable table (200 rows, one per
// device record) beside the local table loaded from a dictionary text file, reads and writes
// the device table, loads and saves the local file, and edits, copies, deletes and drags
// records between the two. The tables and their rules are CableDictionary's; this class only
// shows them and turns the user's actions into calls on them.
//
// Other windows reach the one dictionary window through the global DictCable: control mode and
// the cable-length command call DictCable->ReadFromDevice() and then read
// DictCable->DeviceTable[0 .. DictCable->DeviceCount - 1].
#include "device/CableDictionary.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

class DictListView;
class QLabel;
class QProgressBar;
class QTreeWidget;
class WidgetProgressBar;

namespace Ui {
class DictCable;
}

class TDictCable : public QDialog, public CableDictionary
{
    Q_OBJECT
public:
    explicit TDictCable(QWidget *owner = nullptr);
    ~TDictCable() override;

    // The main window's dictionary command: loads the remembered local file (never the device
    // table), hands the window the main window's progress bar and shows it modally. True when
    // the device table holds at least one cable afterwards.
    bool Execute(QProgressBar *progressBar);
    // The progress bar that reading and writing the device table move (none: no bar).
    void SetProgressBar(QProgressBar *bar);

    // Asks message 78, then writes every changed device record; false when the user said No
    // or the device did not answer its check.
    bool WriteToDevice();

    // The load and save commands act on the active table: the local table through the file
    // dialogs, the device table by reading or writing the device.
    void ButtonLoadClick();
    void ButtonSaveClick();
    void ButtonDelClick();
    void ButtonCopyClick();
    // Loads the remembered local file (LastCableDictionary) without a dialog, when it exists.
    void LoadLastLocalFile();

    // Which table the buttons act on.
    void CableListViewEnter();
    void LocalCableListViewEnter();

    // Presses (after the list selected the row), the in-place editors and the new local record.
    void CableListViewMouseDown(const QPoint &at);
    void LocalCableListViewMouseDown(const QPoint &at);
    void EditValueExit();
    void EditValueKeyPress(int key);
    void cbWRSelectCloseUp();
    void cbWRSelectKeyDown(int key);
    void LocalCableListViewDblClick();

    // Drag and drop between the lists; points are in the target list's viewport.
    bool CableListViewStartDrag();
    bool LocalCableListViewStartDrag();
    bool CableListViewDragOver(QObject *source, const QPoint &at) const;
    bool LocalCableListViewDragOver(QObject *source, const QPoint &at) const;
    void CableListViewDragDrop(const QPoint &at);
    void LocalCableListViewDragDrop(const QPoint &at);
    bool CableListViewKeyDown(const QKeyEvent &event);
    bool LocalCableListViewKeyDown(const QKeyEvent &event);

    // Widths of the four columns in percent of the device list's width.
    static constexpr int ColumnPercent[4] = {12, 38, 20, 23};
    QString FileName;               // the local dictionary file last loaded
    double KukMin = cabledict::KukLowest;
    double KukMax = cabledict::KukHighest;
    int EditColumn = -1;
    int LastLocalRow = -1;
    int LastDeviceRow = -1;
    DictListView *ActiveList = nullptr;
    DictListView *EditList = nullptr;
    int EditItem = -1;
    DictListView *DragSource = nullptr;

    // A close or a rejection asked while the window shows and reads the device takes effect
    // once the reading is over: before that, the dialog's event loop does not run yet.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void setKukRange();
    void setFactorCaptions();
    void listPressed(DictListView *list, const QPoint &at);
    void openEditor(DictListView *list, int row, int column);
    void dropLeftoverEditors();
    void hideValueEditor();
    void loadDeviceTable();
    void loadLocalFile(const QString &path);
    void saveLocalFile();
    void copyLocalRowsToDevice(const QList<int> &rows);
    void copyDeviceRowsToLocal(const QList<int> &rows);
    void showDeviceRows();
    void showDeviceRow(int row);
    void showLocalRows();
    void showLocalRow(int row);
    void showGroupCaption();
    // The notice over the device list that no device answered the check.
    void showDeviceNotFound(bool notFound);
    void setStatusText(const QString &text);
    void tell(const QString &text);
    bool ask(const QString &text, const QString &caption);
    // Selects a row holding the dragged record's name and asks whether to replace it.
    bool askReplaceNamed(DictListView *list, int row, const QString &name);
    bool isDevice(const DictListView *list) const;

    std::unique_ptr<Ui::DictCable> ui_;
    std::unique_ptr<WidgetProgressBar> progressBar_;
    QLabel *deviceNotFound_ = nullptr;
    bool committing_ = false;
    bool readingOnShow_ = false;
    std::optional<int> doneDuringReading_;
};

// The one dictionary window, set while it exists.
extern TDictCable *DictCable;
