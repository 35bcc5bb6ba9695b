#pragma once
// The update notice: the release notes of a newer program or firmware version, with the choice
// to update now or later and a check box against further notices.
#include <QDialog>

#include <memory>
#include <stdexcept>

namespace Ui {
class UpdateInfoForm;
}
class QCheckBox;
class QLabel;
class QPlainTextEdit;

// The notes file could not be read.
class NotesFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The most of a notes file the notice reads: as much as the update check fetches.
inline constexpr qint64 NotesSizeLimit = 1024 * 1024;

class TUpdateInfoForm : public QDialog
{
    Q_OBJECT
public:
    // Loads the whole notes file into the memo, one line per line of the file, as plain text.
    // Throws NotesFileError when the file cannot be read or is no regular file; only its first
    // NotesSizeLimit bytes are read.
    TUpdateInfoForm(QWidget *owner, const QString &notesFile);
    ~TUpdateInfoForm() override;

    QLabel *Label1() const;
    QPlainTextEdit *InfoMemo() const;
    QCheckBox *NoInfo() const;

private:
    std::unique_ptr<Ui::UpdateInfoForm> ui_;
};

// The notes as text: UTF-8 when the bytes are valid UTF-8, else the program's code page 1251.
QString NotesText(const QByteArray &bytes);
