#pragma once
// What the program offers its plug-in hosts (PluginOwner): the environment
// settings, changes of settings, and the services of its windows and movie
// files. The application implements it once for all hosts. Everything but
// the environment is optional: a service not offered refuses (E_NOTIMPL,
// false or null), and the site passes that on to the plug-in.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"

namespace mosaro {

// A movie view found under a screen point.
struct MovieViewHit {
  std::int32_t image_x = 0;
  std::int32_t image_y = 0;
  std::int32_t frame = 0;
  void* view = nullptr;  // the view's window (a QWidget*)
  std::string path;      // its document's path name
};

class PluginHostServices {
 public:
  virtual ~PluginHostServices() = default;

  // The environment settings table (no reference added), or null.
  virtual ISettingsTable* Environment() = 0;
  // The current tool's value of a setting at a time (one reference), or null:
  // the active object's value then, else the current one.
  virtual ISettingValue* CurrentValueAt(std::string_view /*name*/, double /*time*/) { return nullptr; }
  // Where the active movie's active object is along its path at a time;
  // false without one.
  virtual bool ActiveObjectOnPath(double /*time*/, double& /*x*/, double& /*y*/) { return false; }
  // Runs a change-settings action with these parameters (ExecuteSettingsChange
  // over the application's host) and answers its status.
  virtual HRESULT ExecuteSettingsChange(ISettingsTable*) { return E_NOTIMPL; }
  // Makes window (a QWidget*) the ink properties window and shows it where
  // that window was last, without changing its size or stacking.
  virtual HRESULT ShowPluginWindow(void* /*window*/, bool /*activate*/) { return E_NOTIMPL; }
  // Remembers where the ink properties window is, destroys and forgets it and
  // releases the ink it was built for.
  virtual HRESULT ClosePluginWindow() { return E_NOTIMPL; }
  // Shows text as the status bar's literal prompt.
  virtual void ShowPrompt(const std::string& /*text*/, bool /*full_width*/) {}
  // The colour under a screen point into rgba: true when it is a movie image's
  // pixel, false when it was read from the screen (alpha 255).
  virtual bool PickColor(std::int32_t /*x*/, std::int32_t /*y*/, std::uint8_t* /*rgba*/) { return false; }
  // The movie view under a screen point; false when there is none.
  virtual bool HitTestMovieView(std::int32_t /*x*/, std::int32_t /*y*/, MovieViewHit& /*hit*/) { return false; }
  // The paint control panel refreshes its controls from the settings.
  virtual void RefreshPanels() {}
  // The active movie's selection frame picture at time (one reference), or null.
  virtual IPict* GetSelectionFrame(double /*time*/) { return nullptr; }
  // The main window (a QWidget*), or null.
  virtual void* MainWindow() { return nullptr; }
  // Opens a movie file as a video layer owned by the main window (one
  // reference); failures raise. Null when movie files are not offered.
  virtual IMovieLayer* OpenMovieFile(const std::string& /*path*/) { return nullptr; }
};

}  // namespace mosaro
