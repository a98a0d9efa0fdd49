#pragma once
// What the dialog tests share: the store on a copy of a real registry file with a stand-in main
// window that opens the dialog, message boxes recorded instead of shown, and controls by name.

#include <QStringList>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <string>

#include "store/catalogue.h"
#include "store/registry.h"
#include "support/test_support.h"
#include "ui/dialog_rule.h"
#include "ui/messages.h"

namespace tl::test {

// The main window's labels, counted instead of shown.
class Counting_Labels : public Status_Labels {
  public:
    void Show_Player() override { ++players; }
    void Show_Ip() override { ++ips; }
    void Show_Char() override { ++chars; }
    int players = 0, ips = 0, chars = 0;
};

// Records every message instead of showing it; a question gets `answer`.
struct Message_Log {
    Message_Log() : savedError(Messages::error), savedAsk(Messages::ask) {
        Messages::error = [this](QWidget*, const QString& title, const QString& text) {
            errors << title + "\n" + text;
        };
        Messages::ask = [this](QWidget*, const QString&, const QString& text) {
            questions << text;
            return answer;
        };
    }
    ~Message_Log() {
        Messages::error = savedError;
        Messages::ask = savedAsk;
    }
    Message_Log(const Message_Log&) = delete;
    Message_Log& operator=(const Message_Log&) = delete;

    QStringList errors, questions;
    bool answer = false;
    decltype(Messages::error) savedError;
    decltype(Messages::ask) savedAsk;
};

// A registry file of its own, the store on it, and a main window whose host opens the dialog.
// What the store loads and what the file holds first is each test's own business. By default the
// file holds the game's keys only (see Game_Keys_Fixture); a test about the rest of a prefix's
// file names Whole_Prefix_Fixture.
template <typename Labels = Counting_Labels>
struct Dialog_World {
    explicit Dialog_World(const std::string& fixture = Game_Keys_Fixture)
        : file(Copy_Fixture(fixture, dir.file("system.reg"))),
          registry(std::make_unique<Registry>(file)),
          store(std::make_unique<Mdl_TL>(*registry)),
          host(&main) {}

    // As at start-up: the store loaded, the main window shown.
    void Start() {
        store->Fill_Catalogue();
        store->Load_Current_Player();
        main.show();
    }
    // Writes one value in one go, as another program would have left it.
    void Put(const std::string& key, const std::string& name, const std::string& text) {
        Scope scope(*registry);
        registry->WriteStringValue(HKEY_LOCAL_MACHINE, key, name, text);
        QVERIFY(scope.Commit().ok);
    }
    // Makes `player` the current one, as another program would, and has the store read it.
    void Make_Current(const std::string& player) {
        Put(std::string(Game_Key) + "\\Users\\Default User\\TLConfig", "Default User", player);
        store->Load_Current_Player();
    }
    // What a second reader of the file sees: proves the value reached the disk.
    std::string On_Disk(const std::string& key, const std::string& name) {
        return Reader().ReadStringValue(HKEY_LOCAL_MACHINE, key, name, "<missing>");
    }
    // A second reader of the file, apart from the store's. It reads the file again whenever the
    // file changes.
    Registry& Reader() {
        if (!reader) reader = std::make_unique<Registry>(file);
        return *reader;
    }

    TempDir dir;
    std::string file;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Mdl_TL> store;
    std::unique_ptr<Registry> reader;
    Labels labels;
    QWidget main;
    Dialog_Host host;
};

// A fresh reader of a file: what it sees reached the disk. Reading the whole file is the slow
// part, so one reader serves a whole check.
struct Disk {
    explicit Disk(const std::string& file) : registry(file) {}
    std::string operator()(const std::string& key, const std::string& name) {
        return registry.ReadStringValue(HKEY_LOCAL_MACHINE, key, name, "<missing>");
    }
    Registry registry;
};

template <typename T>
T* Child(QWidget* dialog, const QString& name) {
    T* child = dialog->findChild<T*>(name);
    if (!child) qWarning("no control %s", qPrintable(name));
    return child;
}

// The name of control i of a control array, as the dialogs name them.
inline QString Indexed(const char* array, int i) {
    return QStringLiteral("%1(%2)").arg(array).arg(i);
}

}  // namespace tl::test
