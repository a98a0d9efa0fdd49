#pragma once

namespace tl {

class Mdl_TL;
class Status_Labels;
class Tl_Dialog;

// One maker per dialog that the main window opens. Each form's unit defines its own.
Tl_Dialog* Make_Frm_Quick_Name(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_Quick_IP(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_Quick_Char(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_Player(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_Keys(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_Mouse(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_JoyStick(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_Options(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_Taunts(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_MultiPlayer(Mdl_TL& store, Status_Labels& labels);
Tl_Dialog* Make_Frm_About(Mdl_TL& store, Status_Labels& labels);

}  // namespace tl
