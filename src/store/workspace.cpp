#include "store/workspace.h"

#include "store/backups.h"
#include "store/install_choice.h"
#include "store/wine_server.h"

namespace tl {

Workspace::Workspace(const Location_Request& request)
    : choice_(Choose_Registry(request)),
      choice(choice_),
      registry((Open(), *registry_)),
      store(*store_) {}

Workspace::~Workspace() = default;

void Workspace::Open() {
    // A prefix's system.reg is Wine's to make; only the program's own file is made here.
    registry_.emplace(choice_.file, Registry_Options{.createIfMissing = !choice_.prefix});
    // Wine keeps the file in memory while its server runs; writing under it would be lost.
    // The run's first change also keeps a copy of the file as it was.
    registry_->Set_Commit_Guard(Make_Backup_Guard(
        choice_.file, choice_.prefix ? Make_Wine_Guard(*choice_.prefix) : nullptr));
    store_.emplace(*registry_);
    store_->Wine_Prefix = choice_.prefix;
}

Status Workspace::Use(const Install& install) {
    Registry_Choice next = Choice_For(install);
    if (next.refused) return Status::Failure(next.notPrefix);
    if (Status remembered = Remember_Install(*next.install); !remembered) return remembered;
    // The same objects, rebuilt where they stand: references to them stay good.
    store_.reset();
    registry_.reset();
    choice_ = std::move(next);
    Open();
    return Status::Success();
}

Install_Scan Workspace::Scan() const {
    return Find_Installs();
}

}  // namespace tl
