#pragma once

#include "ui/dialog_rule.h"

class QListWidget;
class QListWidgetItem;

namespace tl {

// Makes another player current with one double-click.
class Frm_Quick_Name : public Tl_Dialog {
    Q_OBJECT
  public:
    Frm_Quick_Name(Mdl_TL& store, Status_Labels& labels);
    void Form_Load() override;

  private:
    void Create_Widgets();
    void Connect_Widgets();
    void Lst_Name_DblClick(QListWidgetItem* item);

    QListWidget* Lst_Name = nullptr;
};

}  // namespace tl
