// Before changing this project, read CONTRIBUTING.md at the root.
// Makers of the dialogs not written yet: the main window opens nothing for them.
// Each form's unit takes its maker out of this file when it lands.
#include "ui/forms.h"

namespace tl {

Tl_Dialog* Make_Frm_Player(Mdl_TL&, Status_Labels&) { return nullptr; }
Tl_Dialog* Make_Frm_Keys(Mdl_TL&, Status_Labels&) { return nullptr; }
Tl_Dialog* Make_Frm_Mouse(Mdl_TL&, Status_Labels&) { return nullptr; }
Tl_Dialog* Make_Frm_JoyStick(Mdl_TL&, Status_Labels&) { return nullptr; }
Tl_Dialog* Make_Frm_About(Mdl_TL&, Status_Labels&) { return nullptr; }

}  // namespace tl
