#pragma once

#include "store/workspace.h"

namespace tl::app {

// The registry file chosen for this run and the store built on it, shared by the window and
// the command line so that both open the file the same way; the window may point it at
// another install (Workspace::Use).
class Session : public Workspace {
  public:
    using Workspace::Workspace;
};

}  // namespace tl::app
