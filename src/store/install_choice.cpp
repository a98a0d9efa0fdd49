/*
 * Keeps the chosen install in the program's INI settings file, in the "install" group, through
 * QSettings. Each entry point first checks with Unreadable that an existing file is a readable
 * regular file, since QSettings would carry on without a word; writes then go through Synced,
 * which forces them out and turns QSettings' status into a Status naming the file.
 * Remember_Install replaces the whole group, Forget_Install removes it, and
 * Read_Remembered_Install reads it back.
 */
#include "store/install_choice.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "store/location.h"

namespace tl {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

const QString Group = QStringLiteral("install");

// sync writes pending changes and rereads the file, and its status afterwards decides the result;
// AccessError and FormatError get messages of their own, anything else a plain one.
Status Synced(QSettings& settings, const std::string& file) {
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError:
            return Status::Success();
        case QSettings::AccessError:
            return Status::Failure("cannot write " + file +
                                   ": it or its folder cannot be written; the choice was not "
                                   "changed");
        case QSettings::FormatError:
            return Status::Failure(file +
                                   " is not a settings file TLConfig can read; move it "
                                   "away to start afresh. The choice was not changed");
    }
    return Status::Failure("cannot write " + file);
}

// QSettings reads what it can of a file it cannot open and says nothing: look first.
std::string Unreadable(const std::string& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) return file + " is not a regular file";
    if (!QFileInfo(Q(file)).isReadable()) return "cannot read " + file + ": permission denied";
    return {};
}

}  // namespace

std::string Settings_File() {
    return Xdg_Config_Home() + "/tlconfig/tlconfig.conf";
}

Remembered_Install Read_Remembered_Install() {
    Remembered_Install remembered;
    const std::string file = Settings_File();
    // A missing file gives neither an install nor a problem.
    if (remembered.problem = Unreadable(file); !remembered.problem.empty()) return remembered;
    QSettings settings(Q(file), QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError) {
        remembered.problem = file + " is not a settings file TLConfig can read";
        return remembered;
    }
    settings.beginGroup(Group);
    const std::string dir = settings.value("prefix").toString().toStdString();
    // Without a prefix the other keys are ignored and no install is returned.
    if (dir.empty()) return remembered;
    Install install;
    install.dir = dir;
    // An unknown or empty source key reads as Chosen.
    install.source = Source_Of_Key(settings.value("source").toString().toStdString());
    install.name = settings.value("name").toString().toStdString();
    install.appId = settings.value("appid").toString().toStdString();
    remembered.install = std::move(install);
    return remembered;
}

Status Remember_Install(const Install& install) {
    // What is stored is check.dir, the absolute, normalised form of the folder, not the text
    // given.
    const Prefix_Check check = Check_Prefix(install.dir);
    if (!check.ok) return Status::Failure(Not_Prefix_Message(install.dir, check));
    const std::string file = Settings_File();
    if (std::string problem = Unreadable(file); !problem.empty())
        return Status::Failure(problem + "; the choice was not changed");
    QDir().mkpath(QFileInfo(Q(file)).absolutePath());
    QSettings settings(Q(file), QSettings::IniFormat);
    settings.beginGroup(Group);
    // remove("") inside the group clears all its keys, so a name or appid from an earlier choice
    // does not outlive a new install that has none.
    settings.remove("");
    settings.setValue("prefix", Q(check.dir));
    settings.setValue("source", Q(Source_Key(install.source)));
    if (!install.name.empty()) settings.setValue("name", Q(install.name));
    if (!install.appId.empty()) settings.setValue("appid", Q(install.appId));
    settings.endGroup();
    return Synced(settings, file);
}

Status Forget_Install() {
    const std::string file = Settings_File();
    struct stat st;
    // A missing file holds no choice, so nothing is created.
    if (::stat(file.c_str(), &st) != 0) return Status::Success();  // nothing to forget
    if (std::string problem = Unreadable(file); !problem.empty())
        return Status::Failure(problem + "; the choice was not changed");
    QSettings settings(Q(file), QSettings::IniFormat);
    // No group means nothing to remove, and the file is not rewritten.
    if (!settings.childGroups().contains(Group)) return Status::Success();
    settings.remove(Group);
    return Synced(settings, file);
}

}  // namespace tl
