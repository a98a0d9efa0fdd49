#include "store/wave.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <QWaveDecoder>
#include <filesystem>

namespace tl {

namespace {

// One sound at a time: a new request replaces the one playing.
// The effect is a child of the application, so it goes with it at the latest.
QPointer<QSoundEffect> current;
Wave_Result last = Wave_Result::Nothing_Yet;

QString Local_Name(const std::string& file) {
    return QFile::decodeName(QByteArray::fromStdString(file));
}

}  // namespace

bool Is_Playable_Wave(const std::string& file) {
    if (file.empty()) return false;
    std::error_code error;
    // A pipe or device named *.wav would block the open below; only regular files qualify.
    if (!std::filesystem::is_regular_file(std::filesystem::path(file), error)) return false;
    QFile input(Local_Name(file));
    if (!input.open(QIODevice::ReadOnly)) return false;
    // The decoder QSoundEffect uses: it parses a local file's header during open().
    QWaveDecoder decoder(&input);
    if (!decoder.open(QIODevice::ReadOnly)) return false;
    return decoder.audioFormat().isValid();
}

void Stop_Wave() {
    if (!current) return;
    current->stop();
    current->deleteLater();
    current.clear();
}

void Play_Wave(const std::string& file) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        last = Wave_Result::No_Event_Loop;
        return;
    }
    Stop_Wave();
    if (!Is_Playable_Wave(file)) {
        last = Wave_Result::Not_Playable;
        return;
    }
    // QSoundEffect decodes on its own thread and plays through the platform's audio output;
    // without an output device it reports the problem and stays silent.
    auto* effect = new QSoundEffect(app);
    effect->setSource(QUrl::fromLocalFile(QFileInfo(Local_Name(file)).absoluteFilePath()));
    effect->play();
    current = effect;
    last = Wave_Result::Started;
}

Wave_Result Last_Wave_Result() {
    return last;
}

}  // namespace tl
