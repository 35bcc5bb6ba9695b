/*
 * Shows the program's message boxes, file dialogs and print dialogs through one replaceable
 * prompter, a QtPrompter by default. Both file requests share prepare, which builds a non-native
 * QFileDialog from a FileRequest, and collect, which turns the accepted dialog back into a
 * FileResult with a 1-based filter index. Message boxes map the prompt enums to QMessageBox
 * buttons and icons and map the pressed button back. setPrompter swaps the installed prompter and
 * hands back the old one.
 */
#include "platform/Prompter.h"

#include "platform/CaptionRoom.h"
#include "platform/FileFilter.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {
std::unique_ptr<Prompter> &installed()
{
    // Made on the first call of prompter() or setPrompter, so a prompter exists before any is
    // installed.
    static std::unique_ptr<Prompter> current = std::make_unique<QtPrompter>();
    return current;
}

QMessageBox::StandardButtons standardButtons(prompt::Buttons buttons)
{
    switch (buttons) {
    case prompt::Buttons::Ok: return QMessageBox::Ok;
    case prompt::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case prompt::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case prompt::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only for a value outside the enum; the box then shows OK alone.
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(prompt::Icon icon)
{
    switch (icon) {
    case prompt::Icon::None: return QMessageBox::NoIcon;
    case prompt::Icon::Information: return QMessageBox::Information;
    case prompt::Icon::Warning: return QMessageBox::Warning;
    case prompt::Icon::Error: return QMessageBox::Critical;
    case prompt::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Builds the dialog both file requests share.
void prepare(QFileDialog &dialog, const prompt::FileRequest &request, QCheckBox *&checkBox)
{
    // The non-native dialog has a layout of its own, into which the optional check box is put
    // below.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(request.title);
    QString folder = request.initialFolder;
    QString name = request.fileName;
    // An absolute proposed name overrides the initial folder: "/home/u/a.txt" opens "/home/u" with
    // "a.txt" typed in.
    if (!name.isEmpty() && QFileInfo(name).isAbsolute()) {
        folder = QFileInfo(name).absolutePath();
        name = QFileInfo(name).fileName();
    }
    if (!folder.isEmpty() && QDir(folder).exists())
        dialog.setDirectory(folder);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based; one out of range keeps the dialog's own choice of filter.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
    }
    if (!name.isEmpty())
        dialog.selectFile(name);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.defaultSuffix.isEmpty()) {
        // As the system's dialog does: a name typed without extension takes the extension of
        // the chosen file type (the request's suffix for a type like "*.*").
        auto followType = [&dialog, filter = request.filter, fallback = request.defaultSuffix](int filterIndex) {
            const QString extension = filterExtension(filter, filterIndex);
            dialog.setDefaultSuffix(extension.isEmpty() ? fallback : extension);
        };
        followType(request.filterIndex);
        // The connection's context is the dialog, so it ends with the dialog that the lambda holds
        // by reference.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, followType](const QString &nameFilter) {
            followType(int(dialog.nameFilters().indexOf(nameFilter)) + 1);
        });
    }
    checkBox = nullptr;
    if (!request.checkBoxCaption.isEmpty()) {
        // With any other layout no check box is added; checkBox stays null and the result reports
        // it unchecked.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            checkBox = new QCheckBox(request.checkBoxCaption, &dialog); // owned by the dialog
            checkBox->setChecked(request.checkBoxChecked);
            grid->addWidget(checkBox, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
}

prompt::FileResult collect(const QFileDialog &dialog, const QCheckBox *checkBox)
{
    prompt::FileResult result;
    result.accepted = true;
    result.files = dialog.selectedFiles();
    // A filter not found gives -1, so 0, which is raised to 1 (as when the request has no
    // filters).
    result.filterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    if (result.filterIndex < 1)
        result.filterIndex = 1;
    result.checkBoxChecked = checkBox && checkBox->isChecked();
    return result;
}
} // namespace

Prompter &prompter() { return *installed(); }

std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> replacement)
{
    std::unique_ptr<Prompter> previous = std::move(installed());
    // A null replacement installs a fresh QtPrompter, so prompter() always has one to return.
    installed() = replacement ? std::move(replacement) : std::make_unique<QtPrompter>();
    return previous;
}

prompt::Answer showMessage(QWidget *parent, const QString &text, const QString &caption,
                           prompt::Buttons buttons, prompt::Icon icon)
{
    return prompter().message(parent, {text, caption, buttons, icon});
}

prompt::Answer QtPrompter::message(QWidget *parent, const prompt::Message &message)
{
    // A box without a caption of its own shows the program's, with room for it.
    QMessageBox box(boxIcon(message.icon), shownCaption(message.caption), message.text, standardButtons(message.buttons), parent);
    // Plain text keeps a message containing "<" from being read as markup.
    box.setTextFormat(Qt::PlainText);
    makeRoomForCaption(box);
    switch (box.exec()) {
    case QMessageBox::Yes: return prompt::Answer::Yes;
    case QMessageBox::No: return prompt::Answer::No;
    case QMessageBox::Ok: return prompt::Answer::Ok;
    // Any other result, such as Cancel, answers Cancel.
    default: return prompt::Answer::Cancel;
    }
}

prompt::FileResult QtPrompter::openFiles(QWidget *parent, const prompt::FileRequest &request)
{
    QFileDialog dialog(parent);
    QCheckBox *checkBox = nullptr;
    prepare(dialog, request, checkBox);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return collect(dialog, checkBox);
}

prompt::FileResult QtPrompter::saveFile(QWidget *parent, const prompt::FileRequest &request)
{
    QFileDialog dialog(parent);
    QCheckBox *checkBox = nullptr;
    prepare(dialog, request, checkBox);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option is the inverse of the request: with overwritePrompt true the dialog asks before
    // replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return collect(dialog, checkBox);
}

void Prompter::printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter *)> &paint)
{
    // The base never calls paint, so a prompter that does not override this draws no page.
    Q_UNUSED(parent) Q_UNUSED(printer) Q_UNUSED(paint)
}

bool Prompter::printerSetup(QWidget *parent, QPrinter &printer)
{
    Q_UNUSED(parent) Q_UNUSED(printer)
    return false;
}

void QtPrompter::printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter *)> &paint)
{
    QPrintPreviewDialog dialog(&printer, parent);
    // The preview calls paint each time it needs its pages, including when the user prints from
    // it.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
    dialog.exec();
}

bool QtPrompter::printerSetup(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    // On acceptance the dialog has written the user's choices into the printer.
    return dialog.exec() == QDialog::Accepted;
}
