// Before changing this project, read CONTRIBUTING.md at the root.
// Makers of the dialogs not written yet: the main window opens nothing for them.
// Each form's unit takes its maker out of this file when it lands.
#include "ui/forms.h"

namespace tl {
}  // namespace tl
