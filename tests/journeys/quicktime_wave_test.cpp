// QuickTime movies and WAVE sound: File > Open lists them and opens them
// (a sound alone asks for video), File > Save As writes them (with the
// warning about what the type cannot hold), and Play Movie plays the sound
// with the frames following it.

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/movie_doc.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_file.h"
#include "files/movie_file_layer.h"
#include "platform/sound/sound.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// The size and frame count repeat what the ffmpeg command in ToneMovie makes: 64x48 at 10 frames a
// second for 1 second is 10 frames. Change them together.
constexpr CommandId kFileSaveAs = 57604, kPlayMovie = 32887, kStopPlayback = 33064;
constexpr int kW = 64, kH = 48, kFrames = 10;

// A sound device whose position the test sets.
class DeviceAtHand final : public sound::SoundBackend {
 public:
  // Keeps a copy of the sound for the test to compare and puts the position back to 0. A test
  // therefore sets played_us after playback has started; a value set earlier is overwritten here.
  void Start(const sound::PcmSound& sound, bool) override {
    started.push_back(sound);
    played_us = 0;
  }
  // Counts the call and leaves played_us alone, so the position can still be read after a stop.
  void Stop() override { ++stops; }
  std::optional<std::int64_t> Played() const override { return played_us; }
  std::vector<sound::PcmSound> started;
  std::int64_t played_us = 0;
  int stops = 0;
};

class QuickTimeWave : public Journey {
 protected:
  // Looks the movie up anew at each call, so after a close and a reopen it gives the new
  // document's movie. A document must be open.
  IMovieLayer* Movie() { return ActiveDocument()->GetEngine()->GetImageLayer()->GetMovieLayer(); }

  // Every sample of the active movie's sound.
  std::string Sound() {
    ComPtr<IMovieFile> file = QueryAs<IMovieFile>(Movie());
    IAVIStream* stream = nullptr;
    // No sound channel gives an empty string rather than a failure, so a test that compares
    // samples should first rule out an empty result.
    if (!file || file->GetChannelStream(kChannelAudio, &stream) != S_OK || !stream) return {};
    AviStreamInfo info;
    stream->Info(&info);
    std::int32_t bytes = 0, samples = 0;
    // Without a buffer the read just reports the byte count, which sizes the string for the second
    // read. The tone's 22050 samples of 2 bytes give 44100.
    stream->Read(0, static_cast<std::int32_t>(info.length), nullptr, 0, &bytes, &samples);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    stream->Read(0, static_cast<std::int32_t>(info.length), out.data(), bytes, &bytes, &samples);
    return out;
  }

  std::vector<QImage> Frames() {
    std::vector<QImage> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(FrameOf(i));
    return frames;
  }

  // The file answer is queued first because the dialog comes up while the menu command runs. Its
  // type is 0 for .avi, .wav and .mov alike, so the name's ending is what differs. The result
  // tells that the command could be picked, not that a file was written.
  bool SaveAs(const std::string& name) {
    Boxes().file_answers.push_back(FileDialogAnswer{Files() / name, 0});
    const bool picked = PickMenuItem(kFileSaveAs);
    Settle();
    return picked;
  }

  // File > Open of a movie without alpha: the Key Color dialog comes and keys nothing.
  CMovieDoc* Open(const std::string& path) {
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    return OpenThroughFileMenu(path);
  }

  // The qtrle codec is lossless and the sound is plain 16-bit PCM, so frames and samples can be
  // compared exactly with what ffmpeg decodes.
  std::string ToneMovie() {
    return MakeFile("tone.mov", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi "
                                "-i sine=frequency=1000:sample_rate=22050 -t 1 -c:v qtrle -c:a pcm_s16le {}");
  }
};

TEST_F(QuickTimeWave, AnFfmpegMovWithAToneSavedAsAviReopensWithTheSameFramesAndSamples) {
  const std::string tone = ToneMovie();
  CMovieDoc* document = Open(tone);
  ASSERT_NE(document, nullptr);
  // The open dialog lists the types.
  const auto& filters = Boxes().file_requests.back().filters;
  ASSERT_FALSE(filters.empty());
  // The first filter joins many patterns in one string, hence the search inside it; the single
  // types further down are compared whole.
  EXPECT_NE(filters.front().second.find("*.mov"), std::string::npos);
  EXPECT_NE(filters.front().second.find("*.wav"), std::string::npos);
  EXPECT_TRUE(std::any_of(filters.begin(), filters.end(), [](const auto& f) { return f.second == "*.mov"; }));
  EXPECT_TRUE(std::any_of(filters.begin(), filters.end(), [](const auto& f) { return f.second == "*.wav"; }));

  EXPECT_EQ(ActiveTitle(), "tone.mov - frame 1 of 10");
  IEditEngine* engine = document->GetEngine();
  EXPECT_EQ(engine->GetFrameWidth(), kW);
  EXPECT_NEAR(engine->GetFrameDuration(), 0.1, 1e-6);
  const std::vector<QImage> frames = Frames();
  const std::vector<QImage> theirs = FramesOfFile(tone, kW, kH);
  ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(frames[i], theirs[i]) << i;
  const std::string samples = Sound();
  EXPECT_EQ(samples.size(), 22050u * 2);
  // Compared inside EXPECT_TRUE so that a difference prints a short message instead of 44100 raw
  // bytes.
  EXPECT_TRUE(samples == RunTool("ffmpeg -v error -i '" + tone + "' -map 0:a -f s16le -")) << "samples differ";

  ASSERT_TRUE(SaveAs("tone.avi"));
  EXPECT_TRUE(Boxes().shown.empty());  // an AVI holds everything
  // With the original closed, the title, frames and samples read below come from the reopened AVI.
  MainFrame().Client()->activeSubWindow()->close();
  Settle();
  ASSERT_NE(Open(Files() / "tone.avi"), nullptr);
  EXPECT_EQ(ActiveTitle(), "tone.avi - frame 1 of 10");
  EXPECT_EQ(Frames(), frames);
  EXPECT_TRUE(Sound() == samples) << "samples differ after the save";
}

TEST_F(QuickTimeWave, AWavOpensAsSoundAsksForVideoAndSavesAsWavAfterTheWarning) {
  const std::string wav = MakeFile("beep.wav", "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=11025:duration=2 "
                                                "-ac 2 -c:a pcm_u8 {}");
  std::string caption;
  // Runs inside the open below, so the caption is filled in by the time it is checked. If no
  // dialog came it would stay empty and fail the check.
  AnswerNextDialog([&caption](QDialog& dialog) {
    caption = dialog.windowTitle().toStdString();
    dialog.accept();
  });
  CMovieDoc* document = OpenThroughFileMenu(wav);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(caption, "Add Video to Sound");
  const std::string samples = Sound();
  EXPECT_TRUE(samples == RunTool("ffmpeg -v error -i '" + wav + "' -f u8 -")) << "samples differ";
  // The added video may end up to one tenth of a second before the 2 seconds of sound do.
  EXPECT_GE(document->GetEngine()->GetMovieLength(), 2.0 - 0.1);

  // No answer is queued for the warning, and the save still goes on after it: again.wav is read
  // back below.
  ASSERT_TRUE(SaveAs("again.wav"));
  ASSERT_EQ(Boxes().shown.size(), 1u);
  const std::string warning = Boxes().shown[0].text;
  EXPECT_NE(warning.find("The following data will not be saved:\n    Video Channel\n    Alpha Channel\n"), std::string::npos)
      << warning;
  EXPECT_TRUE(RunTool("ffmpeg -v error -i '" + (Files() / "again.wav") + "' -f u8 -") == samples);

  // Cancel in the warning writes nothing.
  Boxes().Answer(kIdCancel);
  // True even though the warning is cancelled, since the command itself was picked; the missing
  // file is what shows the cancel.
  ASSERT_TRUE(SaveAs("never.wav"));
  EXPECT_FALSE(std::filesystem::exists(Files() / "never.wav"));
}

TEST_F(QuickTimeWave, SaveAsMovWarnsAboutTheMaskAndKeepsAlphaAndSound) {
  const std::string source = Files() / "masked.avi";
  {
    // A movie with alpha 128, sound and a mask, written by the program.
    const std::string tone = ToneMovie();
    // The block's end releases these pointers, letting go of the movie before the program opens
    // the file written from it.
    ComPtr<IMovieLayer> movie;
    ASSERT_EQ(OpenMovieFile(tone, "AVIVideo", kOpenModeDefault, kAllChannels, movie.Out()), S_OK);
    ComPtr<IMovieFile> file = QueryAs<IMovieFile>(movie.get());
    // The 128 is the alpha level looked for in the saved pixels below.
    ASSERT_EQ(file->CreateChannels(kChannelAlpha, 0.0, 1.0, kW, kH, 10, 1, 0, 0, 0, 128, 0), S_OK);
    ASSERT_EQ(file->CreateChannels(kChannelMask, 0.0, 1.0, kW, kH, 10, 1, 0, 0, 0, 0, 0), S_OK);
    ASSERT_EQ(file->SaveAs(source, 0, kAllChannels, nullptr), S_OK);
  }
  // Opened without a queued dialog answer, unlike Open: this movie has alpha, so no Key Color
  // dialog comes.
  CMovieDoc* document = OpenThroughFileMenu(source);
  ASSERT_NE(document, nullptr);
  const std::string samples = Sound();
  // Two empty strings would match in the comparison at the end and prove nothing.
  ASSERT_FALSE(samples.empty());

  ASSERT_TRUE(SaveAs("out.mov"));
  ASSERT_EQ(Boxes().shown.size(), 1u);
  // The mask's line must follow the heading directly, and the next check rules out alpha anywhere
  // in the text.
  EXPECT_NE(Boxes().shown[0].text.find("will not be saved:\n    Mask Channel\n"), std::string::npos) << Boxes().shown[0].text;
  EXPECT_EQ(Boxes().shown[0].text.find("Alpha Channel"), std::string::npos);
  const std::string mov = Files() / "out.mov";
  const std::string argb = RunTool("ffmpeg -v error -i '" + mov + "' -map 0:v -f rawvideo -pix_fmt argb -");
  ASSERT_EQ(argb.size(), static_cast<std::size_t>(kW * kH * 4 * kFrames));
  const QImage first = FrameOf(0);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{30, 20}, std::pair{kW - 1, kH - 1}}) {
    // Four bytes a pixel in the order alpha, red, green, blue: (30, 20) is at (20 * 64 + 30) * 4 =
    // 5240, with its red at 5241. The offsets stay within the first frame.
    const std::size_t at = static_cast<std::size_t>((y * kW + x) * 4);
    EXPECT_EQ(static_cast<std::uint8_t>(argb[at]), 128);
    EXPECT_EQ(static_cast<std::uint8_t>(argb[at + 1]), qRed(first.pixel(x, y)));
  }
  EXPECT_TRUE(RunTool("ffmpeg -v error -i '" + mov + "' -map 0:a -f s16le -") == samples);
  EXPECT_EQ(document->PathName(), source);  // another type: a copy
}

TEST_F(QuickTimeWave, ACutMovOrADamagedWavGivesTheReadersMessageAndNoWindow) {
  const std::string whole = ToneMovie();
  const std::string mov = RunTool("cat '" + whole + "'");
  const std::string cut = Files() / "cut.mov";
  // ffmpeg puts a MOV's index at the end of the file by default, so the first half has media data
  // but no index.
  std::ofstream(cut, std::ios::binary) << mov.substr(0, mov.size() / 2);
  const std::string wav = Files() / "bad.wav";
  // The length of 28 is needed because the header contains zero bytes; without it the string would
  // end at the first of them, after 5 bytes.
  std::ofstream(wav, std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\0\0\0\0", 28) << "data";  // a rate of 0
  for (const std::string& path : {cut, wav}) {
    // Emptied for each file, so that the count of one box belongs to this open alone.
    Boxes().shown.clear();
    EXPECT_EQ(OpenThroughFileMenu(path), nullptr) << path;
    ASSERT_EQ(Boxes().shown.size(), 1u) << path;
    EXPECT_NE(Boxes().shown.front().text.find("damaged"), std::string::npos) << Boxes().shown.front().text;
    EXPECT_TRUE(MainFrame().Client()->subWindowList().isEmpty());
    EXPECT_TRUE(App().GetOpenDocuments().empty());
  }
}

TEST_F(QuickTimeWave, PlayMovieStartsTheSoundAndTheFramesFollowTheDevice) {
  DeviceAtHand device;
  // The backend is set before Play Movie, which then hands its sound to this device.
  sound::SetSoundBackend(&device);
  ASSERT_NE(Open(ToneMovie()), nullptr);
  const std::string samples = Sound();
  ASSERT_TRUE(PickMenuItem(kPlayMovie));
  ASSERT_EQ(device.started.size(), 1u);
  EXPECT_EQ(device.started[0].sample_rate, 22050);
  EXPECT_EQ(device.started[0].channels, 1);
  EXPECT_TRUE(std::string(device.started[0].samples.begin(), device.started[0].samples.end()) == samples);
  // The device has played 0.52 s: that is where the movie stands.
  device.played_us = 520000;
  Settle();
  ASSERT_TRUE(PickMenuItem(kStopPlayback));
  // At 0.1 s a frame, 0.52 s is 5.2 frames in, which is frame 5 counted from 0.
  EXPECT_EQ(ActiveFrame(), 5);
  EXPECT_GE(device.stops, 1);
  // The device is a local passed by pointer, so it has to be taken out before it goes out of
  // scope.
  sound::SetSoundBackend(nullptr);
}

TEST_F(QuickTimeWave, WithoutASoundDevicePlaybackRunsSilentlyToTheEnd) {
  ASSERT_NE(Open(ToneMovie()), nullptr);
  ASSERT_TRUE(PickMenuItem(kPlayMovie));
  // Stop stays enabled while the movie plays. The limit of 10 seconds, for a movie of 1 second,
  // turns playback that never ends into a failed check instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IsMenuItemEnabled(kStopPlayback) && std::chrono::steady_clock::now() < deadline) Settle();
  EXPECT_FALSE(IsMenuItemEnabled(kStopPlayback));
  EXPECT_EQ(ActiveFrame(), kFrames - 1);
  EXPECT_TRUE(Boxes().shown.empty());
}

}  // namespace
}  // namespace mosaro::test
