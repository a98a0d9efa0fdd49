/*
 * Implements the taunt rules. Is_Wave_Name tells a wave name by its last four characters alone.
 * List_Waves asks QDir for the folder's readable files matching "*.wav", sorted by name with case
 * ignored. Folder_Problem checks the setting and then the folder in a fixed order: empty setting,
 * missing path, not a folder, not readable. It returns the translated text of the first check that
 * fails, or an empty string when none does. The three functions share no state.
 */
#include "ui/taunts_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tl::taunts {

bool Is_Wave_Name(const QString& taunt) {
    // For example "cheer.Wav" gives ".WAV" and counts as a wave, while "wav" alone is shorter than
    // four characters and is a text.
    return taunt.size() >= 4 && taunt.right(4).toUpper() == QLatin1String(".WAV");
}

QStringList List_Waves(const QString& folder) {
    // A QDir made from an empty path means the current directory, so listing it would show files
    // that have nothing to do with the game.
    if (folder.isEmpty()) return {};
    const QDir dir(folder);
    // The name filter ignores letter case unless QDir::CaseSensitive is given.
    return dir.entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::Readable,
                         QDir::Name | QDir::IgnoreCase);
}

QString Folder_Problem(const QString& installPath, const QString& folder) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("Frm_Taunts", text);
    };
    // Trimmed, so a setting of only spaces counts as empty and gets this message rather than a
    // "does not exist" one.
    if (installPath.trimmed().isEmpty())
        return tr("No wave files to show: the game's \"Install Path\" setting is empty.");
    const QFileInfo info(folder);
    if (!info.exists())
        return tr("No wave files to show: the installation folder %1 (\"Install Path\" %2) "
                  "does not exist.")
            .arg(folder, installPath);
    if (!info.isDir())
        return tr("No wave files to show: %1 (\"Install Path\") is not a folder.").arg(folder);
    // Listing needs read permission for the names and execute permission to reach the entries, so
    // a folder lacking either cannot be listed.
    if (!info.isReadable() || !info.isExecutable())
        return tr("No wave files to show: the installation folder %1 cannot be read.").arg(folder);
    return {};
}

}  // namespace tl::taunts
