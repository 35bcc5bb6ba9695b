#pragma once
// Every message box and file dialog of the program goes through one prompter, so tests can
// answer them without a window. The program installs a QtPrompter (QMessageBox and the
// non-native QFileDialog); tests install a scripted one.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace prompt {
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    QString text;
    QString caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

struct FileRequest {
    QString title;
    QString initialFolder;
    QString fileName;          // proposed name, with or without a folder
    QString filter;            // "Description|*.ext|..." as the program's texts write it
    int filterIndex = 1;       // 1-based, like the filter texts
    QString defaultSuffix;     // added when the typed name has none
    bool multiSelect = false;  // open only
    bool overwritePrompt = false;
    QString checkBoxCaption;   // an extra check box below the file list; empty: none
    bool checkBoxChecked = false;
};

struct FileResult {
    bool accepted = false;
    QStringList files;         // absolute names, in the order the user chose them
    int filterIndex = 1;
    bool checkBoxChecked = false;
};
} // namespace prompt

class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual prompt::Answer message(QWidget *parent, const prompt::Message &message) = 0;
    virtual prompt::FileResult openFiles(QWidget *parent, const prompt::FileRequest &request) = 0;
    virtual prompt::FileResult saveFile(QWidget *parent, const prompt::FileRequest &request) = 0;
    // A report's preview: shows what `paint` draws on the printer, from which the user prints
    // (the same call draws the printed pages). A prompter without windows shows nothing.
    virtual void printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter *)> &paint);
    // The printer set-up of a report; true when the user took the choice into the printer.
    virtual bool printerSetup(QWidget *parent, QPrinter &printer);
};

// The prompter in force; a QtPrompter until another is installed.
Prompter &prompter();
// Installs a prompter and returns the one it replaces.
std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> replacement);

// Shorthand for the common message box.
prompt::Answer showMessage(QWidget *parent, const QString &text, const QString &caption,
                           prompt::Buttons buttons = prompt::Buttons::Ok, prompt::Icon icon = prompt::Icon::None);

class QtPrompter : public Prompter
{
public:
    prompt::Answer message(QWidget *parent, const prompt::Message &message) override;
    prompt::FileResult openFiles(QWidget *parent, const prompt::FileRequest &request) override;
    prompt::FileResult saveFile(QWidget *parent, const prompt::FileRequest &request) override;
    void printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter *)> &paint) override;
    bool printerSetup(QWidget *parent, QPrinter &printer) override;
};
