#pragma once

#include "store/catalogue.h"
#include "store/location.h"
#include "store/registry.h"

namespace tl::app {

// The registry file chosen for this run and the store built on it, shared by the window and
// the command line so that both open the file the same way.
class Session {
  public:
    explicit Session(const Location_Request& request);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Registry_Choice choice;
    Registry registry;
    Mdl_TL store;
};

}  // namespace tl::app
