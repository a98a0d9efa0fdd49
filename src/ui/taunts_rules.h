#pragma once
// The rules behind the taunts dialog: which taunts are wave files, and where they are listed
// from.

#include <QString>
#include <QStringList>

namespace tl::taunts {

// A taunt names a wave file when its last four characters, in upper case, are ".WAV";
// anything else, shorter texts included, is a text to say.
bool Is_Wave_Name(const QString& taunt);

// The wave files of a folder, as bare names, in the order a person expects (letter case
// ignored). Only regular files (or links to them) whose name ends in ".wav" in any case.
QStringList List_Waves(const QString& folder);

// Why the folder cannot be listed, for the line under the list; empty when it can be.
QString Folder_Problem(const QString& installPath, const QString& folder);

}  // namespace tl::taunts
