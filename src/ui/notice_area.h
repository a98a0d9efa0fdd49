#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace tl {

// A button of a notice: its caption and what it does.
struct Notice_Action {
    QString caption;
    std::function<void()> run;
};

// Messages about the install that must not block the player (a running Wine, no game found,
// the file changed on disk), shown in a small window of their own just below the main window,
// since the main window's size and controls are fixed. The window shows while at least one
// notice is up, has no taskbar entry and follows the main window.
class Notice_Area : public QWidget {
    Q_OBJECT
  public:
    explicit Notice_Area(QWidget* mainWindow);

    // Shows the notice `id`, replacing its text and buttons if it is already up.
    void Show_Notice(const QString& id, const QString& text,
                     std::vector<Notice_Action> actions = {});
    void Hide_Notice(const QString& id);
    bool Has_Notice(const QString& id) const;
    QString Notice_Text(const QString& id) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* Find(const QString& id) const;
    void Follow_Main_Window();
    void Update_Visibility();

    QWidget* mainWindow_;
    QVBoxLayout* layout_;
};

// The notice area of a main window, made on first use.
Notice_Area& Notices_Of(QWidget* mainWindow);

}  // namespace tl
