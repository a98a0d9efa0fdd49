#include "store/saving.h"

#include <utility>
#include <vector>

#include "store/catalogue.h"

namespace tl {

namespace {

// What an action may change in memory besides the file. A failed save leaves the file as it
// was, so this goes back too.
class Memory {
  public:
    Memory(const Mdl_TL& store, Tables tables)
        : current_(store.Current_Player), list_(store.Player_List), paths_(store.Reg_Paths) {
        for (Setting_Table* table : tables) tables_.emplace_back(table, *table);
    }

    void Put_Back(Mdl_TL& store) const {
        store.Current_Player = current_;
        store.Player_List = list_;
        store.Reg_Paths = paths_;
        for (const auto& [table, kept] : tables_) *table = kept;
    }

  private:
    std::string current_;
    std::vector<std::string> list_;
    Reg_Paths_Table paths_;
    std::vector<std::pair<Setting_Table*, Setting_Table>> tables_;
};

Save_Questions g_questions;

Status Unknown_Table() {
    return Status::Failure("TLConfig tried to save a table that has no key; nothing was written.");
}

}  // namespace

Save_Questions Set_Save_Questions(Save_Questions questions) {
    return std::exchange(g_questions, std::move(questions));
}

Status Save_Action(Mdl_TL& store, Tables tables, const std::function<Status()>& action) {
    for (;;) {
        const Memory before(store, tables);
        Status status;
        {
            Scope scope(store.Reg());
            status = action();
            if (status) status = scope.Commit();
        }
        if (status) return status;
        before.Put_Back(store);
        // When the file itself cannot be read, the store sees no players at all and its refusals
        // would blame a missing player; the read problem is the one to tell.
        if (Status read = store.Reg().Read_Status(); !read) return read;
        if (status.cause != Status::Cause::Wine_Running || !g_questions.waitForWine) return status;
        // Wine writes its copy of the file when it quits: the action runs again on that one.
        if (!g_questions.waitForWine(status))
            return Status::Failure(status.message, Status::Cause::Cancelled);
    }
}

Status Save_Tables(Mdl_TL& store, Tables tables, const std::function<void()>& fill) {
    return Save_Action(store, tables, [&] {
        fill();
        for (const Setting_Table* table : tables) {
            const std::string* key = store.Key_Of(*table);
            if (!key) return Unknown_Table();
            store.Save_Table(*table, *key);
        }
        return Status::Success();
    });
}

Status Save_Player_Table(Mdl_TL& store, const std::string& player, Setting_Table& table,
                         const std::function<void()>& fill) {
    return Save_Action(store, {&table}, [&] {
        fill();
        const std::string* key = store.Key_Of(table);
        if (!key) return Unknown_Table();
        store.Save_Table(table, *key);
        return player == store.Current_Player ? store.Activate_Player(player) : Status::Success();
    });
}

Status Save_Row(Mdl_TL& store, Setting_Table& table, int row, const std::string& text) {
    return Save_Action(store, {&table}, [&] {
        const std::string* key = store.Key_Of(table);
        if (!key) return Unknown_Table();
        table.Set_Text(row, text);
        store.Reg().WriteStringValue(HKEY_LOCAL_MACHINE, *key, table.Name(row), text);
        return Status::Success();
    });
}

}  // namespace tl
