#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/registry.h"
#include "store/status.h"

namespace tl {

// How many backups of one registry file are kept besides the first; older ones are removed.
inline constexpr std::size_t Backups_Kept = 10;

// $XDG_DATA_HOME/tlconfig/backups, or ~/.local/share/tlconfig/backups.
std::string Backup_Folder();

// The backups of one registry file, as full paths, oldest first. A backup's name carries the
// file's folder and name, a short hash of its full path, a sequence number that orders the
// backups of the file and the UTC date and time, as in
// "pfx-system-0123abcd_000012_2024-05-01_18-30-00Z.reg". The first backup ever made of the file
// (the file as it was before this program first changed it) ends in "_first.reg" and is kept
// until the user removes it; of the others the newest ten are kept.
std::vector<std::string> List_Backups(const std::string& registryFile);

// Whether a path that List_Backups gives is the first backup ever made of its file.
bool Is_First_Backup(const std::string& backup);

// Copies the file as it now is into the backup folder (private, 0700 and 0600) and rotates that
// file's backups. A file that does not exist, or that is as its newest backup keeps it, needs no
// backup: success, and `made` stays empty.
Status Make_Backup(const std::string& registryFile, std::string* made = nullptr);

// Wraps the guard of a registry file so that the first commit of this run, once `inner` (may
// be null) has let it through, keeps a backup of the file as it was. If the backup cannot be
// made, the commit is refused: no change without a backup. Later commits, of any guard for the
// same file in this process, make none.
std::shared_ptr<Commit_Guard> Make_Backup_Guard(const std::string& registryFile,
                                                std::shared_ptr<Commit_Guard> inner);

// Puts a backup (a name from List_Backups, or the path of any copy) back as the registry
// file, with the care of a commit: refused while `guard` (may be null) refuses, under the
// writers' lock, atomically, and only after a backup of the file as it now is. Refuses a file
// that is not a Wine registry file, or one of the other architecture (win32/win64).
Status Restore_Backup(const std::string& registryFile, const std::string& backup,
                      const std::shared_ptr<Commit_Guard>& guard);

}  // namespace tl
