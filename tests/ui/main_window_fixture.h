#pragma once
// The main window started on a copy of a real Wine registry file, for the main window's and
// the quick dialogs' tests.

#include <sys/resource.h>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <memory>

#include "store/catalogue.h"
#include "store/registry.h"
#include "support/test_support.h"
#include "ui/frm_main.h"
#include "ui/messages.h"

namespace tl::test {

inline const std::string Users_Key = std::string(Game_Key) + "\\Users";
inline const std::string Config_Key = Users_Key + "\\Default User\\TLConfig";
inline const std::string Multiplayer_Key = Users_Key + "\\Default User\\Multiplayer";
inline const std::string Ip_Key = Users_Key + "\\Default User\\WinSock\\IP";

// Writes one value as another program would: through a Registry of its own.
inline Status Write_Elsewhere(const std::string& file, const std::string& key,
                              const std::string& name, const std::string& text) {
    Registry other(file);
    Scope scope(other);
    other.WriteStringValue(HKEY_LOCAL_MACHINE, key, name, text);
    return scope.Commit();
}

inline std::string Read_Elsewhere(const std::string& file, const std::string& key,
                                  const std::string& name) {
    Registry other(file);
    return other.ReadStringValue(HKEY_LOCAL_MACHINE, key, name, "<missing>");
}

// The game's keys of a 64-bit prefix (Game_Keys_Fixture), with a server address, the character
// "3" and a second player "Alice". Values can be changed before Start().
class Main_Window_Fixture {
  public:
    explicit Main_Window_Fixture(const std::string& fixture = Game_Keys_Fixture) {
        std::filesystem::create_directory(folder);
        Copy_Fixture(fixture, file);
        Registry registry(file);
        Mdl_TL store(registry);
        store.Fill_Catalogue();
        Scope scope(registry);
        registry.WriteStringValue(HKEY_LOCAL_MACHINE, Ip_Key, "Server Address", "10.0.0.7");
        registry.WriteStringValue(HKEY_LOCAL_MACHINE, Multiplayer_Key, "Character", "3");
        prepared = store.Create_Player("Alice", "Default User", "Default User", "Default User");
        if (prepared) prepared = scope.Commit();
        // Message boxes are recorded, never shown.
        saved_error_ = Messages::error;
        Messages::error = [this](QWidget*, const QString& title, const QString& text) {
            errors << title + ": " + text;
        };
    }
    ~Main_Window_Fixture() {
        window.reset();
        Messages::error = saved_error_;
    }

    // Starts the program on the file: store, main window, load step, shown.
    [[nodiscard]] bool Start() {
        registry = std::make_unique<Registry>(file);
        store = std::make_unique<Mdl_TL>(*registry);
        window = std::make_unique<Frm_Main>(*store);
        window->Form_Load();
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    template <typename T = QWidget>
    T* Main_Child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QString Label(const char* name) const { return Main_Child<QLabel>(name)->text(); }
    void Click(const char* button) const {
        QTest::mouseClick(Main_Child<QPushButton>(button), Qt::LeftButton);
    }

    // Clicks a quick button and returns the dialog that it opened, shown and active.
    Tl_Dialog* Open(const char* button, const char* form) {
        Click(button);
        Tl_Dialog* dialog = window->Host().Loaded(QString::fromLatin1(form));
        if (dialog && !QTest::qWaitForWindowActive(dialog)) return nullptr;
        return dialog;
    }

    // A key as the user types it: to the control that has the focus.
    static void Key(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        QTest::keyClick(target, key);
    }

    static void Double_Click(QListWidget* list, int row) {
        const QPoint point = list->visualItemRect(list->item(row)).center();
        // As a mouse does it: the first click, then the second one within the double-click time.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
    }

    // Whether the dialog went by the usual close step and the main window has the input back.
    bool Closed_Back_To_Main(QPointer<Tl_Dialog> dialog) const {
        if (!QTest::qWaitFor([&] { return dialog.isNull(); })) return false;
        return window->isEnabled() &&
               QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); });
    }

    // Makes the next save fail for real: the file's folder becomes a regular file.
    void Break_Folder() const {
        std::filesystem::rename(folder, dir.file("moved-away"));
        Write_File(folder, "not a folder");
    }

    // Makes saves fail for real while the file stays readable: the process may not write a
    // file as large as the registry (EFBIG, for root too). The game's keys alone take more than
    // 512 bytes.
    class File_Size_Limit {
      public:
        File_Size_Limit() {
            getrlimit(RLIMIT_FSIZE, &saved_);
            old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved_;
            small.rlim_cur = 512;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~File_Size_Limit() {
            setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, old_handler_);
        }

      private:
        rlimit saved_{};
        void (*old_handler_)(int) = nullptr;
    };

    TempDir dir;
    const std::string folder = dir.file("prefix");
    const std::string file = folder + "/system.reg";
    Status prepared;
    QStringList errors;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Mdl_TL> store;
    std::unique_ptr<Frm_Main> window;

  private:
    decltype(Messages::error) saved_error_;
};

}  // namespace tl::test
