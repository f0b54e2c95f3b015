#pragma once

#include <QFileDevice>
#include <QString>

class QSaveFile;

// Files and folders nobody else on this computer can read or change: the data
// folder and every folder the program creates for itself are 0700, every file it
// writes is 0600. Both ways are used: explicit modes where the program creates a
// file or folder itself (so a test or a caller with a loose umask still gets private
// files), and a process-wide umask of 077 for what Qt and libraries create on their
// own (lock files, the favicon disk cache, temporary files).
//
// On Windows the per-user folders' access lists already keep other users out; there
// these calls do no more than Qt's own.
namespace PrivateFiles {

// Owner read and write: 0600.
inline constexpr QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Sets the process's file-creation mask to 077, so that nothing created from here on
// gets a group or other bit. Call it first thing in every entry (app and CLI).
void restrictProcessUmask();

// Creates `path` and any missing parents, each created one 0700; folders that exist
// already are left as they are. False when `path` is not a folder afterwards.
[[nodiscard]] bool createFolder(const QString &path);

// Makes an open file 0600 through its handle; call it right after opening, before
// anything is written (for a QSaveFile this is the temporary file that becomes the
// file). False when the mode could not be set.
[[nodiscard]] bool makePrivate(QFileDevice &file);

// Removes the group and other bits of the file or folder at `path`; never adds a
// bit, never follows a symbolic link (a link is left alone). False when the bits
// could not be removed.
bool makePathPrivate(const QString &path);

// Removes the group and other bits of `folder` and of every file and folder below
// it. The folder itself is taken as named (a link to it is followed); below it no
// link is followed and links, sockets, pipes and devices are left alone. Nothing is
// ever loosened. Each folder is made private before its entries are read, so no
// other user can swap an entry for a link in between. Returns how many files and
// folders were changed.
int tightenTree(const QString &folder);

// Why `folder` may not hold the program's data, or empty when it may: the folder
// (when it exists) must be ours and writable by nobody else, and every existing
// folder above it must be ours or the system's and writable by nobody else unless
// it is sticky (as /tmp is, where others cannot rename or remove what is ours).
// Another user who can write there could plant accounts, read new secrets or put
// links in place of our files. A link on the way must be ours or the system's.
[[nodiscard]] QString foreignFolderProblem(const QString &folder);

// Why nothing can be written in `folder`, in the system's words ("Read-only file
// system", "No space left on device"), or empty when a small file could be
// written and removed there.
[[nodiscard]] QString writeProblem(const QString &folder);

// True when anything is at `path`, a dangling link included; links are not followed.
[[nodiscard]] bool pathTaken(const QString &path);

// The clear message for a file the program reads or writes (`what`: "Box \"x\"",
// "The preference file", ...) that is a symbolic link, or empty when `path` is no
// link. Links are never followed: one could point at any file of the user.
[[nodiscard]] QString linkProblem(const QString &path, const QString &what);

// Opens `path` without following a link at its last component, for QFile::open(fd):
// read-only, or read-write and created 0600 when missing. -1 with errno set on failure.
[[nodiscard]] int openNoFollow(const QString &path, bool writable);

// Writes `bytes` to the open `file` and commits it: empty on success, otherwise the
// system's words for why ("No space left on device"), and nothing is renamed over
// the old file. Qt's own commit keeps a file that a failed flush cut short.
[[nodiscard]] QString writeAndCommit(QSaveFile &file, const QByteArray &bytes);

// The system's words for the last failed call (errno), e.g. "No space left on device".
[[nodiscard]] QString lastErrorText();

} // namespace PrivateFiles
