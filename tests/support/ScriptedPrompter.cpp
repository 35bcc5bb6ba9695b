/*
 * Answers the program's prompts from queues that a test fills in advance, and records each request
 * so the test can inspect it afterwards. ScopedScriptedPrompter installs one for its own lifetime
 * through setPrompter and restores the previous prompter when it ends.
 */
#include "support/ScriptedPrompter.h"

prompt::Answer ScriptedPrompter::message(QWidget *, const prompt::Message &message)
{
    // The message is recorded before whileShown runs, so the callback already sees it in messages.
    messages << message;
    if (whileShown)
        whileShown(message);
    // An unscripted or exhausted queue answers Cancel.
    if (answers.empty())
        return prompt::Answer::Cancel;
    const prompt::Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

prompt::FileResult ScriptedPrompter::openFiles(QWidget *, const prompt::FileRequest &request)
{
    fileRequests << request;
    // An empty queue gives a default FileResult, which stands for a dialog the user cancelled.
    if (fileResults.empty())
        return {};
    prompt::FileResult result = fileResults.front();
    fileResults.pop_front();
    return result;
}

prompt::FileResult ScriptedPrompter::saveFile(QWidget *parent, const prompt::FileRequest &request)
{
    // Save dialogs share the open dialogs' queue and their list of recorded requests.
    return openFiles(parent, request);
}

void ScriptedPrompter::printPreview(QWidget *, QPrinter &printer, const std::function<void(QPrinter *)> &paint)
{
    ++previews;
    // Nothing is drawn unless whilePreview calls paint itself.
    if (whilePreview)
        whilePreview(printer, paint);
}

bool ScriptedPrompter::printerSetup(QWidget *, QPrinter &)
{
    ++printerSetups;
    return printerSetupAnswer;
}

ScopedScriptedPrompter::ScopedScriptedPrompter()
{
    // The raw pointer is taken before ownership moves into setPrompter.
    auto scripted = std::make_unique<ScriptedPrompter>();
    prompter_ = scripted.get();
    previous_ = setPrompter(std::move(scripted));
}

// Reinstalling the previous prompter takes the scripted one out of its slot, so prompter_ must not
// be used after this.
ScopedScriptedPrompter::~ScopedScriptedPrompter() { setPrompter(std::move(previous_)); }
