#pragma once
// Where the program finds its own files and the user's documents. Core code takes folders as
// parameters; these give the defaults the program uses.
#include <QString>

// The folder of the program file: languages ("loc_interface/"), the help file, the updater.
QString ProgramFolder();

// The user's documents folder, or an empty text when the system has none.
QString DocumentsFolder();
