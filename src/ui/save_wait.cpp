/*
 * When a save is refused because the game's wineserver is running, this waits inside the window
 * the save came from. Window_Questions hands the save code a waitForWine hook, which calls
 * Wait_For_Wine_To_Quit. That function greys the window, grows it downward for a panel, and runs a
 * nested event loop. The loop ends on Cancel, or on polling that finds the server gone once
 * waiting was chosen. Afterwards the window is restored, and the result says whether to save
 * again.
 */
#include "ui/save_wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtGlobal>
#include <functional>

#include "store/catalogue.h"
#include "store/saving.h"
#include "store/wine_server.h"
#include "ui/dialog_rule.h"
#include "ui/install_watch.h"
#include "ui/look.h"

namespace tl {

namespace {

// The narrowest the panel gets: a quick dialog is narrower than its text needs.
constexpr int Min_Panel_Width = 320;

// While the panel is up: the window keeps its input for the panel alone, and closing it is a
// Cancel. Keys would otherwise reach the window's own key preview, whose Enter saves and whose
// Escape unloads the window under the waiting save.
class Wait_Filter : public QObject {
  public:
    Wait_Filter(QWidget* window, QWidget* panel, std::function<void()> cancel)
        : window_(window), panel_(panel), cancel_(std::move(cancel)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                // Only the waiting window's close request becomes a Cancel; other windows close as
                // usual.
                if (watched != window_) return false;
                event->ignore();
                cancel_();
                return true;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride: {
                auto* widget = qobject_cast<QWidget*>(watched);
                // Key events in other windows pass through. In the waiting window all of them are
                // swallowed, and only key presses are acted on.
                if (!widget || widget->window() != window_) return false;
                if (event->type() == QEvent::KeyPress) Key(static_cast<QKeyEvent*>(event), widget);
                return true;
            }
            default:
                return false;
        }
    }

  private:
    void Key(QKeyEvent* key, QWidget* widget) {
        switch (key->key()) {
            case Qt::Key_Escape:
                cancel_();
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // Return, Enter and Space click only the focused button, and only if it is in the
                // panel, visible and enabled.
                if (auto* button = qobject_cast<QPushButton*>(widget);
                    button && panel_->isAncestorOf(button) && button->isVisible() &&
                    button->isEnabled())
                    button->click();
                break;
            case Qt::Key_Tab:
            case Qt::Key_Backtab: {
                QList<QPushButton*> usable;
                for (QPushButton* button : panel_->findChildren<QPushButton*>())
                    if (button->isVisible() && button->isEnabled()) usable << button;
                if (usable.isEmpty()) break;
                const qsizetype at = usable.indexOf(qobject_cast<QPushButton*>(widget));
                // Moves to the next usable panel button in child order, wrapping from last to
                // first. From any other widget, focus goes to the first button.
                usable[at < 0 ? 0 : (at + 1) % usable.size()]->setFocus(Qt::TabFocusReason);
                break;
            }
            default:
                break;
        }
    }

    QWidget* window_;
    QWidget* panel_;
    std::function<void()> cancel_;
};

// The window's size, limits and margins, put back when the panel goes.
struct Window_Shape {
    explicit Window_Shape(QWidget* window)
        : size(window->size()),
          minimum(window->minimumSize()),
          maximum(window->maximumSize()),
          margins(window->contentsMargins()) {}

    void Put_Back(QWidget* window) const {
        window->setContentsMargins(margins);
        window->setMinimumSize(minimum);
        window->setMaximumSize(maximum);
        window->resize(size);
    }

    QSize size, minimum, maximum;
    QMargins margins;
};

// The window the player saves from: the active dialog, else any dialog shown, else the main
// window.
QWidget* Saving_Window(QWidget* mainWindow) {
    if (auto* active = qobject_cast<Tl_Dialog*>(QApplication::activeWindow())) return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Tl_Dialog*>(window); dialog && dialog->isVisible())
            return dialog;
    return mainWindow;
}

}  // namespace

Save_Questions Window_Questions(QWidget* mainWindow, Mdl_TL& store) {
    const QPointer<QWidget> main = mainWindow;
    return {.waitForWine = [main, &store](const Status& refusal) {
        // The QPointer turns a destroyed main window into a refusal to wait. Without a Wine_Prefix
        // there is nothing to check.
        if (!main || !store.Wine_Prefix) return false;
        return Wait_For_Wine_To_Quit(Saving_Window(main), *store.Wine_Prefix, refusal);
    }};
}

bool Wait_For_Wine_To_Quit(QWidget* window, const std::string& prefix, const Status& refusal) {
    if (!window) return false;
    // Focus is held by a QPointer, since the focused widget may be deleted during the nested loop.
    const QPointer<QWidget> focus = window->focusWidget();
    // Everything of the window is greyed but the panel.
    QList<QPointer<QWidget>> greyed;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Children that were already disabled are not recorded, so the restore does not enable
        // them. Separate windows are skipped.
        if (child->isWindow() || !child->isEnabled()) continue;
        child->setEnabled(false);
        greyed << child;
    }

    auto* panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("Wine_Wait"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    look::Apply(panel, 8.25);
    auto* rows = new QVBoxLayout(panel);
    auto* reason = new QLabel(panel);
    reason->setObjectName(QStringLiteral("Lbl_Wine_Wait"));
    reason->setWordWrap(true);
    reason->setTextFormat(Qt::PlainText);
    reason->setToolTip(QString::fromStdString(refusal.message));
    rows->addWidget(reason);
    auto* busy = new QProgressBar(panel);
    busy->setObjectName(QStringLiteral("Prg_Wine_Wait"));
    // A 0..0 range makes the bar a busy indicator. Keeping its size when hidden stops the panel's
    // height from changing when the bar appears.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    QSizePolicy keepPlace = busy->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    busy->setSizePolicy(keepPlace);
    rows->addWidget(busy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* saveLater = new QPushButton(QObject::tr("Save when the game has quit"), panel);
    saveLater->setObjectName(QStringLiteral("Cmd_Save_When_Quit"));
    auto* cancel = new QPushButton(QObject::tr("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("Cmd_Cancel_Wait"));
    buttons->addWidget(saveLater);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);

    const QString why = Install_Watch::Wine_Text(Wineserver_Check::Found::Running);
    reason->setText(why + "\n\n" + QObject::tr("Your changes are still here."));

    // The panel goes below what the window shows, which keeps its place: its layout, if any,
    // lays out within the contents margins.
    const Window_Shape shape(window);
    // A 250-pixel window gets a 320-pixel panel. The 70 extra pixels go into the right margin, so
    // the existing layout keeps its width.
    const int width = qMax(window->width(), Min_Panel_Width);
    const int height = panel->heightForWidth(width) > 0 ? panel->heightForWidth(width)
                                                        : panel->sizeHint().height();
    QMargins margins = shape.margins;
    margins.setRight(margins.right() + width - window->width());
    // The bottom margin grows by the panel's height, which keeps the layout in its old area. The
    // panel fills the strip below, starting at the old height.
    margins.setBottom(margins.bottom() + height);
    window->setContentsMargins(margins);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->setFixedSize(width, shape.size.height() + height);
    panel->setGeometry(0, shape.size.height(), width, height);
    panel->show();
    panel->raise();
    saveLater->setFocus();
    busy->hide();

    QEventLoop loop;
    bool waiting = false;
    auto ended = [&] { return !Check_Wineserver(prefix); };
    QObject::connect(saveLater, &QPushButton::clicked, &loop, [&] {
        // If the server is already gone, the loop ends with 1 at once. Otherwise the panel
        // switches to waiting: the button greys, the busy bar shows and Cancel takes focus.
        if (ended()) return loop.exit(1);
        waiting = true;
        saveLater->setEnabled(false);
        busy->show();
        cancel->setFocus();
        reason->setText(why + "\n\n" +
                        QObject::tr("Your changes are saved as soon as it has quit."));
    });
    QObject::connect(cancel, &QPushButton::clicked, &loop, [&] { loop.exit(0); });
    QTimer poll;
    poll.setInterval(save_wait::Poll_Ms);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Polling has an effect only after the user chose to wait.
        if (waiting && ended()) loop.exit(1);
    });
    poll.start();
    // Installed on the application, the filter sees events before they reach the window. Escape
    // and close both end the loop with 0.
    Wait_Filter filter(window, panel, [&] { loop.exit(0); });
    QCoreApplication::instance()->installEventFilter(&filter);

    // 1 means save again; 0 means cancelled.
    const bool again = loop.exec() == 1;

    // The filter is removed before the panel is deleted. The shape, the greyed children and the
    // focus are restored after that.
    QCoreApplication::instance()->removeEventFilter(&filter);
    poll.stop();
    delete panel;
    shape.Put_Back(window);
    for (const QPointer<QWidget>& child : greyed)
        if (child) child->setEnabled(true);
    if (focus) focus->setFocus();
    return again;
}

}  // namespace tl
