#pragma once
// Opening a notebook entry of the device as a document: the notebook window calls it, through
// the main window, with the entry the user chose.
class QWidget;
class TRGDoc;

// Fills the empty document from notebook entry `entry` and shows its values; true when the
// samples were all read. A load that fails says so: the link's status text and a message
// (over `messageParent`) name the entry and the reason.
bool LoadNotebookEntry(TRGDoc &document, int entry, QWidget *messageParent);
