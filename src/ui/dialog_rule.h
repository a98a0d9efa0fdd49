#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "store/status.h"

class QCloseEvent;
class QKeyEvent;

namespace tl {

class Mdl_TL;
class Dialog_Host;

// What a dialog may change on the main window: its three status labels.
class Status_Labels {
  public:
    virtual ~Status_Labels() = default;
    virtual void Show_Player() = 0;  // Lbl_Current_Player = Current_Player
    virtual void Show_Ip() = 0;      // Lbl_Current_Ip = Tbl_IP row 0
    virtual void Show_Char() = 0;    // Lbl_Current_Char = the character's name
    // The game install the settings are in, for failure messages; empty when not known.
    virtual QString Install_Text() const { return {}; }
};

// A dialog opened from the main window. It previews every key press of its window before the
// focused control does; Escape runs Escape_Step(), which by default is the close step.
class Tl_Dialog : public QWidget {
    Q_OBJECT
  public:
    Tl_Dialog(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);
    ~Tl_Dialog() override;

    // Runs once, when the dialog is first shown after being created.
    virtual void Form_Load() {}

    // The usual close step: unload, enable the main window, focus it.
    void Close_Step();
    // The variant of the player manager and the taunts dialog: hide, keep everything loaded.
    void Hide_Step();

  protected:
    // Form-level key preview; return true to swallow the key.
    virtual bool Form_KeyPress(QKeyEvent* event);
    virtual void Escape_Step() { Close_Step(); }
    // The window system's close (Alt+F4, or a close button the window manager draws anyway).
    void closeEvent(QCloseEvent* event) override;

    // Dialog look: light orange, Comic Sans MS italic (or its look-alike).
    void Apply_Look();
    // Tells the user when an action failed (what, where, why); returns status.ok.
    bool Report(const Status& status, const QString& action);

    Mdl_TL& store_;
    Status_Labels& labels_;

  private:
    friend class Dialog_Host;
    bool eventFilter(QObject* watched, QEvent* event) override;
    Dialog_Host* host_ = nullptr;
};

// The common dialog rule: the main window opens each dialog and refuses input while it is open.
class Dialog_Host : public QObject {
    Q_OBJECT
  public:
    explicit Dialog_Host(QWidget* mainWindow);
    ~Dialog_Host() override;

    // Shows the dialog known as `key`, creating it with `make` and running its load step when it
    // is not loaded; gives it the focus and disables the main window.
    Tl_Dialog* Open(const QString& key, const std::function<Tl_Dialog*()>& make);
    // The loaded dialog known as `key`, shown or hidden; null when it is not loaded.
    Tl_Dialog* Loaded(const QString& key) const;

    void Unload(Tl_Dialog* dialog);
    void Hide(Tl_Dialog* dialog);
    // Unloads every loaded dialog, shown or hidden: what they hold belongs to an install that
    // is no longer in use.
    void Unload_All();

  private:
    void Give_Back_Focus();
    QWidget* main_;
    QHash<QString, QPointer<Tl_Dialog>> dialogs_;
};

}  // namespace tl
