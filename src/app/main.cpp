#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "app/cli.h"
#include "app/launch.h"
#include "app/session.h"
#include "ui/frm_main.h"
#include "version.h"

namespace {

// The name of the desktop file and of the icon, as installed.
constexpr const char* App_Id = "tlconfig";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The icon's PNGs built into the program: the window has its icon before installing, and
// without the Qt SVG plugin.
QIcon Built_In_Icon() {
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons/tlconfig")).entryInfoList())
        icon.addFile(file.filePath());
    return icon;
}

int Run_Window(int& argc, char** argv, const tl::app::Invocation& invocation) {
    // Without a display Qt aborts with a core dump and advice to reinstall; say what is wrong.
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::cerr << "tlconfig: there is no display to open the window on (DISPLAY and "
                     "WAYLAND_DISPLAY are not set); start it in a desktop session, or give a "
                     "command (see tlconfig --help)\n";
        return tl::app::Exit_Failed;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(App_Id));
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(App_Id), Built_In_Icon()));

    tl::app::Session session(invocation.location);
    tl::Frm_Main window(session);
    window.Form_Load();
    window.show();

    if (!invocation.screenshotFile.isEmpty()) {
        QCoreApplication::processEvents();
        if (!window.grab().save(invocation.screenshotFile, "PNG")) {
            std::cerr << "tlconfig: cannot write " << invocation.screenshotFile.toStdString()
                      << '\n';
            return tl::app::Exit_Failed;
        }
        return tl::app::Exit_Ok;
    }

    // Once the window is up, say whether the file could be read.
    QTimer::singleShot(0, &window, &tl::Frm_Main::Report_Read_Problem);
    return QApplication::exec();
}

int Run(int& argc, char** argv, const tl::app::Invocation& invocation) {
    using tl::app::Invocation;
    switch (invocation.mode) {
        case Invocation::Mode::Help:
            std::cout << tl::app::Help_Text().toStdString();
            return tl::app::Exit_Ok;
        case Invocation::Mode::Version:
            std::cout << "tlconfig " << TLCONFIG_VERSION << '\n';
            return tl::app::Exit_Ok;
        case Invocation::Mode::Usage_Error:
            std::cerr << "tlconfig: " << invocation.error.toStdString() << '\n'
                      << "Try 'tlconfig --help' for more information.\n";
            return tl::app::Exit_Usage;
        case Invocation::Mode::Command: {
            // No window system needed: the commands run on a display-less machine too.
            QCoreApplication app(argc, argv);
            return tl::app::Run_Command(invocation, std::cout, std::cerr);
        }
        case Invocation::Mode::Window:
            break;
    }
    return Run_Window(argc, argv, invocation);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("tlconfig"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TLCONFIG_VERSION));
    const tl::app::Invocation invocation = tl::app::Parse_Arguments(argc, argv);
    // Qt sees only the arguments before "--"; the rest belong to the program started after.
    int ownArgc = invocation.ownArgumentCount;
    return tl::app::Finish_Run(invocation, Run(ownArgc, argv, invocation));
}
