#pragma once
// The install the program works on: the registry file chosen and the store built on it, which
// the player may point at another install while the program runs.

#include <optional>

#include "store/catalogue.h"
#include "store/installs.h"
#include "store/location.h"
#include "store/registry.h"
#include "store/status.h"

namespace tl {

// Built once per run, shared by the window and the command line so that both open the file the
// same way. Use() rebuilds the registry and the store in the very objects that `registry` and
// `store` name, so whoever holds a reference to them (the main window, a dialog) works on the
// new install at once; dialogs that show the old one's settings must be closed first.
class Workspace {
  public:
    explicit Workspace(const Location_Request& request);
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    virtual ~Workspace();

    // Makes the prefix the install in use, now and at the next starts (remembered in the
    // settings file). Refuses, changing nothing, a folder that is not a prefix or a choice that
    // cannot be remembered.
    Status Use(const Install& install);

    // Every install found now (the cache makes it cheap), and what was passed over.
    Install_Scan Scan() const;

  private:
    void Open();

    Registry_Choice choice_;
    std::optional<Registry> registry_;
    std::optional<Mdl_TL> store_;

  public:
    const Registry_Choice& choice;
    Registry& registry;
    Mdl_TL& store;
};

}  // namespace tl
