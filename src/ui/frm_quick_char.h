#pragma once

#include "ui/dialog_rule.h"

class QListWidget;
class QListWidgetItem;

namespace tl {

// Changes the multiplayer character with one double-click.
class Frm_Quick_Char : public Tl_Dialog {
    Q_OBJECT
  public:
    Frm_Quick_Char(Mdl_TL& store, Status_Labels& labels);
    void Form_Load() override;

  private:
    void Create_Widgets();
    void Connect_Widgets();
    void Lst_Char_DblClick(QListWidgetItem* item);

    QListWidget* Lst_Char = nullptr;
};

}  // namespace tl
