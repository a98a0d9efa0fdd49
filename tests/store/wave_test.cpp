// Wave playback through the real sound code, on wave files the tests write themselves. The
// machines that run the tests have no sound device: playing must still start, return and leave
// the event loop running; files that cannot be played must start nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSoundEffect>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "store/wave.h"
#include "support/test_support.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

void Put16(std::string& out, std::uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A RIFF/WAVE file of a 440 Hz tone, 16-bit mono PCM, written byte by byte.
std::string Tone(double seconds = 0.2, std::uint16_t formatTag = 1) {
    const std::uint32_t rate = 8000;
    std::string samples;
    const int count = int(rate * seconds);
    for (int i = 0; i < count; ++i)
        Put16(samples, std::uint16_t(std::int16_t(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    std::string wave = "RIFF";
    Put32(wave, 36 + std::uint32_t(samples.size()));
    wave += "WAVEfmt ";
    Put32(wave, 16);
    Put16(wave, formatTag);
    Put16(wave, 1);         // channels
    Put32(wave, rate);      // sample rate
    Put32(wave, rate * 2);  // bytes per second
    Put16(wave, 2);         // block align
    Put16(wave, 16);        // bits per sample
    wave += "data";
    Put32(wave, std::uint32_t(samples.size()));
    return wave + samples;
}

// Runs the event loop for a while: proves nothing blocks it, and lets playback go on.
void Spin(int milliseconds) {
    QEventLoop loop;
    bool ticked = false;
    QTimer::singleShot(milliseconds / 2, [&] { ticked = true; });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(ticked);
}

// The sounds Play_Wave has going: its effects are children of the application.
qsizetype Effects() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QCoreApplication::instance()->findChildren<QSoundEffect*>().size();
}

class Wave : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "wave_test";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void TearDown() override {
        Stop_Wave();
        Effects();
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        test::Write_File(path, bytes);
        return path;
    }

    static QCoreApplication* app;
    test::TempDir dir;
};
QCoreApplication* Wave::app = nullptr;

TEST_F(Wave, GoodFileStartsAndReturns) {
    const std::string file = Write("tone.wav", Tone());
    EXPECT_TRUE(Is_Playable_Wave(file));
    Play_Wave(file);
    EXPECT_EQ(Last_Wave_Result(), Wave_Result::Started);
    EXPECT_EQ(Effects(), 1);
    Spin(400);  // longer than the tone: it ends (or, with no device, gives up) on its own
    Stop_Wave();
    EXPECT_EQ(Effects(), 0);
}

TEST_F(Wave, NamesThatCannotBePlayedStartNothing) {
    fs::create_directory(dir.file("folder.wav"));
    ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);  // would block an open
    std::string truncated = Tone();
    truncated.resize(30);
    std::string avi = Tone();
    avi.replace(8, 4, "AVI ");
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"missing", dir.file("missing.wav")},
        {"empty name", ""},
        {"text file", Write("words.wav", "this is not a wave file at all, only words\n")},
        {"empty file", Write("empty.wav", "")},
        {"header cut short", Write("short.wav", truncated)},
        {"RIFF but not WAVE", Write("movie.wav", avi)},
        {"sample format the decoder does not know", Write("mp3.wav", Tone(0.2, 0x55))},
        {"folder", dir.file("folder.wav")},
        {"pipe", dir.file("pipe.wav")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Is_Playable_Wave(c.file));
        Play_Wave(c.file);
        EXPECT_EQ(Last_Wave_Result(), Wave_Result::Not_Playable);
        EXPECT_EQ(Effects(), 0);
    }
    Spin(100);
}

// A new request replaces the sound that plays, also when the new file cannot be played.
TEST_F(Wave, OneSoundAtATime) {
    const std::string first = Write("first.wav", Tone(2.0));
    const std::string second = Write("second.wav", Tone(2.0));
    Play_Wave(first);
    Play_Wave(second);
    EXPECT_EQ(Effects(), 1);
    Play_Wave(dir.file("missing.wav"));
    EXPECT_EQ(Effects(), 0);
    for (int i = 0; i < 50; ++i) Play_Wave(i % 2 ? first : second);
    EXPECT_EQ(Effects(), 1);
    Spin(200);
}

// A relative name is taken from the working folder, like any other program's file name.
TEST_F(Wave, RelativeNameFromWorkingFolder) {
    Write("here.wav", Tone());
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    Play_Wave("here.wav");
    fs::current_path(before);
    EXPECT_EQ(Last_Wave_Result(), Wave_Result::Started);
    Spin(100);
}

// Spaces, an upper-case extension and letters beyond ASCII in the name.
TEST_F(Wave, NameWithSpacesAndNonAscii) {
    const std::string file = Write(
        "Gr\xc3\xb6\xc3\x9f"
        "e Taunt.WAV",
        Tone());
    Play_Wave(file);
    EXPECT_EQ(Last_Wave_Result(), Wave_Result::Started);
    Spin(100);
}

// Without an application there is no event loop to play in: nothing starts, nothing breaks.
TEST(Wave_Without_Application, PlaysNothing) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    test::TempDir dir;
    test::Write_File(dir.file("tone.wav"), Tone());
    EXPECT_TRUE(Is_Playable_Wave(dir.file("tone.wav")));
    Play_Wave(dir.file("tone.wav"));
    EXPECT_EQ(Last_Wave_Result(), Wave_Result::No_Event_Loop);
    Stop_Wave();
}

}  // namespace
}  // namespace tl
