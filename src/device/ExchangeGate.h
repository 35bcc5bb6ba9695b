#pragma once
// The exchange gate of the control-mode document. While a menu, a dialog, a drag or marker work
// runs its own loop, the gate is closed and the document's acquisition tick skips its device
// exchange; every document, the notebook window, the update checks and the main window close and
// open the one gate of the control-mode document. All on the user-interface thread: a plain flag
// is enough.
class ExchangeGate
{
public:
    void pause() { open_ = false; }
    void resume() { open_ = true; }
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};
