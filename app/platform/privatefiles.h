#pragma once

#include <QFileDevice>
#include <QString>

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

} // namespace PrivateFiles
