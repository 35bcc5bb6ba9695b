#pragma once
// The message a hand-over start ("-a" followed by file names) gives the running instance:
// each name, made absolute by the sender, followed by one blank, the whole closed by one NUL.
// The receiver cannot tell a blank inside a name from the blank after it, so it joins
// blank-separated pieces until they name an existing file.
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The most the running instance reads of one message.
inline constexpr qsizetype HandOverMessageLimit = 10240;

// Builds the message from the file-name arguments (those after "-a"); relative names are made
// absolute against the given folder. Names are written in the file system's encoding, so every
// name the system can hold arrives as it was given.
QByteArray BuildHandOverMessage(const QStringList &fileArguments, const QString &currentFolder);

// Why a file name given from outside (the command line, a hand-over) can never be opened,
// whatever the file system holds: the path is longer than the system takes, or its bytes were
// not UTF-8 (they arrive with U+FFFD in their place, and name another file).
enum class GivenNameFault { None, TooLong, NotUtf8 };
GivenNameFault FaultOfGivenName(const QString &name);

// The most names of one message that cannot open for such a reason, or that name something that
// is no regular file, and are passed on, to be reported: a message full of them shows a few
// reports, not thousands.
inline constexpr int UnopenableNamesPerMessage = 5;

// What a name holds, as the file system answers (whatNameHolds) or as a test makes it.
using NameQuery = std::function<NameHolds(const QString &)>;

// The names a received message holds, in order. The text ends at the first NUL; without one,
// the last piece is incomplete (cut by the read limit or the sender) and dropped. Each name is
// the shortest run of blank-joined pieces, beginning with an absolute one, that holds a regular
// file by the query. Where no run from a piece does, the longest run from it that holds
// something else (a folder, a named pipe, a socket, a device) is taken, and so is an absolute
// piece that names no file because of a GivenNameFault: at most UnopenableNamesPerMessage of
// these, so that the user learns why they did not open. Other pieces are passed over: a missing
// file says nothing. The work grows in proportion to the message: each run asks a bounded
// number of times, each folder once.
QStringList ParseHandOverMessage(const QByteArray &message, const NameQuery &whatHolds,
                                 const std::function<bool(const QString &)> &isFolder);

// The names of a message's complete text (its blank-separated pieces), as above.
QStringList HandOverNames(const QByteArray &text, const NameQuery &whatHolds,
                          const std::function<bool(const QString &)> &isFolder);

// The same, asking the file system.
QStringList ParseHandOverMessage(const QByteArray &message);
