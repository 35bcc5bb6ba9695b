#pragma once
// A prompter for tests: it records every message box and file dialog and answers from a
// script, so no test ever waits for a window. Unscripted questions get Cancel (or a
// cancelled dialog).
#include "platform/Prompter.h"

#include <QList>
#include <deque>
#include <functional>

class ScriptedPrompter : public Prompter
{
public:
    prompt::Answer message(QWidget *parent, const prompt::Message &message) override;
    prompt::FileResult openFiles(QWidget *parent, const prompt::FileRequest &request) override;
    prompt::FileResult saveFile(QWidget *parent, const prompt::FileRequest &request) override;
    void printPreview(QWidget *parent, QPrinter &printer, const std::function<void(QPrinter *)> &paint) override;
    bool printerSetup(QWidget *parent, QPrinter &printer) override;

    // Runs while a message box is on screen (after it was recorded), as the user's time there.
    std::function<void(const prompt::Message &)> whileShown;
    std::deque<prompt::Answer> answers;
    std::deque<prompt::FileResult> fileResults;
    QList<prompt::Message> messages;
    QList<prompt::FileRequest> fileRequests;
    // Runs while a report preview is open, with the report's printer and what draws its page
    // (a test prints from the preview by calling it).
    std::function<void(QPrinter &printer, const std::function<void(QPrinter *)> &paint)> whilePreview;
    int previews = 0;
    int printerSetups = 0;
    bool printerSetupAnswer = false;
};

// Installs a ScriptedPrompter for the lifetime of the guard and puts the previous one back.
class ScopedScriptedPrompter
{
public:
    ScopedScriptedPrompter();
    ~ScopedScriptedPrompter();
    ScriptedPrompter *operator->() const { return prompter_; }
    ScriptedPrompter &get() const { return *prompter_; }

private:
    ScriptedPrompter *prompter_;   // owned by the installed slot
    std::unique_ptr<Prompter> previous_;
};
