#pragma once
// Help > About: the About box (template 308) with the program's notices,
// its logo and a clip that loops beside them (or, without the clip file, a
// still picture and a sound once). Hidden in it: a right double-click plays
// the credits animation; from then on the Gradients dialog hides a
// hot-and-cold search for a prize behind its Cancel button; once the prize
// is taken and that dialog cancelled, the credits roll up the main window
// until the program ends. The arithmetic is credits.h's; this is the
// drawing, the timers and the sounds.
//
// Drawing goes to a transparent canvas over each window (its backing image
// is shown above the window's controls), and "what lay on the screen" under
// a rectangle is the window grabbed with its controls and the canvas.

#include <QImage>
#include <QWidget>
#include <memory>
#include <string_view>

#include "app/credits.h"
#include "core/com_ptr.h"
#include "core/interfaces/movie_file.h"
#include "dialogs/modal_dialog_base.h"

namespace mosaro {

class CWispApp;

// Runs the About box over the main window.
void OnAbout(CWispApp& app);

// Plays a sound resource of the program ("TITLE.WAV" ..., any letter case)
// with the sound layer's flags; a missing sound plays nothing.
void PlayResourceSound(std::string_view name, unsigned flags);

// Called by the Gradients dialog with its own window: the first at the end
// of its start, the second from its Cancel before it closes. Both do
// nothing until the credits animation has run once.
void StartPrizeHunt(QWidget* window);
void StopPrizeHunt(QWidget* window);

// The module-wide credits state, for tests.
bool CreditsUnlocked();
credits::HuntState CreditsHuntState();

// A window's drawing surface above its controls: transparent where nothing
// was drawn, sized with its window.
class CreditsCanvas final : public QWidget {
 public:
  // The window's canvas, made on first use.
  static CreditsCanvas& Of(QWidget* window);
  void Draw(const QImage& picture, const QRect& target, const QRect& source);
  void Fill(const QRect& rect, QColor colour);
  // What the window shows there, controls and canvas included.
  QImage Grab(const QRect& rect);
  const QImage& Backing() const { return backing_; }

 protected:
  explicit CreditsCanvas(QWidget* window);
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QImage backing_;
};

class CAboutDialog final : public dialogs::ModalDialogBase, private IPlaybackSink {
 public:
  // The clip is named by the profile's "Artwork" "AboutBox" (default
  // "about.avi"); a relative name is found in the program's folder.
  explicit CAboutDialog(CWispApp& app, QWidget* parent = nullptr);
  ~CAboutDialog() override;

  // One tick of the credits animation (timer 8330 every 200 ms at first).
  void AnimationTick();
  // Whether the clip plays in the video area.
  bool HasVideo() const { return video_ != nullptr; }
  bool VideoPlaying() const { return video_playing_; }
  // Closing stops the animation, the clip and any sound.
  void done(int result) override;

 protected:
  void OnInitDialog() override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;


 private:
  void ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect& window) override;
  void PlayVideo();
  void StopVideo();
  void StartAnimation();
  void StopAnimation();
  QRect ControlRect(int id) const;

  CWispApp& app_;
  ComPtr<IMovieFile> video_;
  bool video_playing_ = false;
  bool still_picture_ = false;
};

}  // namespace mosaro
