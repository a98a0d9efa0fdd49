/*
 * Each notice is a child frame whose object name comes from its id. The frames sit in a frameless
 * tool window owned by the main window. Showing or hiding a notice ends by recomputing whether the
 * area shows. The event filter on the main window keeps the area's place and visibility in step
 * with it. A frame with an empty name counts as gone.
 */
#include "ui/notice_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/look.h"

namespace tl {

namespace {

const char* const Area_Name = "Notice_Area";

QString Frame_Name(const QString& id) {
    return QStringLiteral("Notice(%1)").arg(id);
}

}  // namespace

Notice_Area::Notice_Area(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      mainWindow_(mainWindow),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QString::fromLatin1(Area_Name));
    setAttribute(Qt::WA_ShowWithoutActivating);
    look::Apply(this, 8.25);
    layout_->setContentsMargins(6, 4, 6, 4);
    layout_->setSpacing(4);
    mainWindow_->installEventFilter(this);
}

void Notice_Area::Show_Notice(const QString& id, const QString& text,
                              std::vector<Notice_Action> actions) {
    // Deleting any earlier frame with this id turns a repeat call into a replacement; when there
    // is none, the delete gets null and does nothing.
    delete Find(id);
    auto* frame = new QWidget(this);
    frame->setObjectName(Frame_Name(id));
    auto* row = new QVBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("Lbl_Notice"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label);
    if (!actions.empty()) {
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        for (Notice_Action& action : actions) {
            auto* button = new QPushButton(action.caption, frame);
            button->setObjectName(action.caption);
            button->setFont(look::Font(8.25, true));
            // The area is the context object, so the action's connection ends when the area is
            // destroyed.
            connect(button, &QPushButton::clicked, this, std::move(action.run));
            buttons->addWidget(button);
        }
        row->addLayout(buttons);
    }
    frame->setAccessibleName(text);
    layout_->addWidget(frame);
    Update_Visibility();
}

void Notice_Area::Hide_Notice(const QString& id) {
    if (QWidget* frame = Find(id)) {
        frame->hide();
        // Deletion waits for the event loop, so this can run from a click on one of the frame's
        // own buttons. Clearing the name makes Find and Update_Visibility skip the frame at once.
        frame->deleteLater();
        frame->setObjectName(QString());
    }
    Update_Visibility();
}

bool Notice_Area::Has_Notice(const QString& id) const {
    return Find(id) != nullptr;
}

QString Notice_Area::Notice_Text(const QString& id) const {
    QWidget* frame = Find(id);
    if (!frame) return {};
    auto* label = frame->findChild<QLabel*>(QStringLiteral("Lbl_Notice"));
    return label ? label->text() : QString();
}

QWidget* Notice_Area::Find(const QString& id) const {
    return findChild<QWidget*>(Frame_Name(id), Qt::FindDirectChildrenOnly);
}

bool Notice_Area::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                Follow_Main_Window();
                break;
            case QEvent::Show:
                Update_Visibility();
                break;
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
        }
    }
    // The base filter is called, so the main window still receives every event.
    return QWidget::eventFilter(watched, event);
}

// Just below the main window, as wide as it; above it when the screen has no room below.
// Window managers that place windows themselves (Wayland) may put it elsewhere.
void Notice_Area::Follow_Main_Window() {
    const QRect outer = mainWindow_->frameGeometry();
    setFixedWidth(outer.width());
    // The width is fixed first, so that adjustSize works out the height of the wrapped labels at
    // that width.
    adjustSize();
    QPoint at(outer.left(), outer.bottom() + 1);
    if (const QScreen* screen = mainWindow_->screen()) {
        // Take a window ending at y=700, a 100-pixel-high area, and an available screen ending at
        // 768. Since 701 + 100 > 768, the area moves above the window.
        if (at.y() + height() > screen->availableGeometry().bottom())
            at.setY(outer.top() - height() - 1);
    }
    move(at);
}

void Notice_Area::Update_Visibility() {
    bool any = false;
    // Only direct children with a name count, so frames waiting for deletion are ignored.
    for (const QWidget* frame : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!frame->objectName().isEmpty()) any = true;
    if (any && mainWindow_->isVisible()) {
        Follow_Main_Window();
        show();
    } else {
        hide();
    }
}

Notice_Area& Notices_Of(QWidget* mainWindow) {
    if (auto* area = mainWindow->findChild<Notice_Area*>(QString::fromLatin1(Area_Name),
                                                         Qt::FindDirectChildrenOnly))
        return *area;
    return *new Notice_Area(mainWindow);
}

}  // namespace tl
