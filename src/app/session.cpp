#include "app/session.h"

#include "store/backups.h"
#include "store/wine_server.h"

namespace tl::app {

Session::Session(const Location_Request& request)
    : choice(Choose_Registry(request)),
      registry(choice.file, Registry_Options{.createIfMissing = !choice.prefix}),
      store(registry) {
    // Wine keeps the file in memory while its server runs; writing under it would be lost.
    // The run's first change also keeps a copy of the file as it was.
    registry.Set_Commit_Guard(
        Make_Backup_Guard(choice.file, choice.prefix ? Make_Wine_Guard(*choice.prefix) : nullptr));
    store.Wine_Prefix = choice.prefix;
}

}  // namespace tl::app
