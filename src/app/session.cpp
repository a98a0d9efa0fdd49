#include "app/session.h"

#include "store/wine.h"

namespace tl::app {

Session::Session(const LocationRequest& request)
    : choice(Choose_Registry(request)), registry(choice.file), store(registry) {
    // Wine keeps the file in memory while its server runs; writing under it would be lost.
    if (choice.prefix) registry.setCommitGuard(Make_Wine_Guard(*choice.prefix));
    store.Wine_Prefix = choice.prefix;
}

}  // namespace tl::app
