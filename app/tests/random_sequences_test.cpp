// Random sequences of actions on a real document: undoing all of them gives
// back the movie byte for byte, redoing all of them gives the state they
// made, an action after undoing half of them drops the redo steps, and the
// history's running sizes equal a fresh measure of its steps. A failed action
// changes nothing. A failing seed writes its sequence as a macro file.
//
// MOSARO_RANDOM_SEQUENCES sets the number of sequences (1,000 by default,
// and a fifth as many with small undo limits); MOSARO_RANDOM_SEED runs one
// seed, MOSARO_RANDOM_LENGTH shortens its sequence and MOSARO_RANDOM_TRACE
// prints each step and its status, to find the step that breaks it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <typeinfo>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "actions/action.h"
#include "actions/action_executor.h"
#include "actions/action_ids.h"
#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "app/shaper_kinds.h"
#include "app/tests/movie_fixture.h"
#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/text/story.h"

namespace mosaro::test {
namespace {

constexpr int kFrames = 10;
// The seeds of the run with small undo limits start here.
constexpr int kSmallLimitSeeds = 100'001;

// FNV-1a over everything that makes the document's state.
class Digest {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void Value(T v) {
    Bytes(&v, sizeof v);
  }
  void Text(const std::string& s) {
    Value(s.size());
    Bytes(s.data(), s.size());
  }
  std::uint64_t Result() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

void AddTable(Digest& d, ISettingsTable* table, int depth = 0);

void AddValue(Digest& d, ISettingValue* v, int depth) {
  if (!v) return d.Value(-1);
  d.Value(static_cast<int>(v->GetType()));
  switch (v->GetType()) {
    case SettingType::kShort: return d.Value(v->GetShort());
    case SettingType::kDouble: return d.Value(v->GetDouble());
    case SettingType::kString: return d.Text(v->GetString() ? v->GetString() : "");
    case SettingType::kRgb: return d.Value(v->GetRGB());
    case SettingType::kRgba: return d.Value(v->GetRGBA());
    case SettingType::kTable: return AddTable(d, v->GetTable(), depth + 1);
    case SettingType::kPointList: {
      IPointList* p = v->GetPointList();
      d.Value(p ? p->GetCount() : -1);
      for (std::int32_t i = 0; p && i < p->GetCount(); ++i) {
        d.Value(p->GetPoint(i).x);
        d.Value(p->GetPoint(i).y);
        d.Value(p->GetTime(i));
        d.Value(p->GetPressure(i));
      }
      return;
    }
    case SettingType::kInterpolated: return AddTable(d, v->GetInterpolated(), depth + 1);
    case SettingType::kBlob: {
      const auto blob = v->GetBlob();
      d.Value(blob.size());
      d.Bytes(blob.data(), blob.size());
      return;
    }
    default: return;
  }
}

void AddTable(Digest& d, ISettingsTable* table, int depth) {
  if (!table || depth > 8) return d.Value(-2);
  ComPtr<IStringList> keys(table->GetKeyList());
  d.Value(keys ? keys->GetCount() : 0);
  for (int i = 0; keys && i < keys->GetCount(); ++i) {
    d.Text(keys->GetAt(i));
    AddValue(d, table->Lookup(keys->GetAt(i)), depth);
  }
}

void AddTrack(Digest& d, IKeyTrack* track) {
  if (!track) return d.Value(-3);
  for (double t : track->GetKeyTimes()) {
    d.Value(t);
    if (IExtent* extent = track->GetValueAt(t)) d.Value(extent->GetRect());  // the track's own
  }
}

void AddPicture(Digest& d, IPict* picture) {
  if (!picture) return d.Value(-4);
  ComPtr<IPictAccess> access;
  if (Failed(picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out()))) return d.Value(-5);
  const std::size_t row = static_cast<std::size_t>(picture->GetWidth()) * picture->GetBytesPerPixel();
  for (std::int32_t y = 0; y < picture->GetHeight(); ++y) d.Bytes(access->GetPixelPointer(0, y), row);
}

// One sequence's document: the movie opened afresh, active through a view.
struct Session {
  Session(CWispApp& app, const std::string& path) : app(app), doc(app) {
    opened = doc.OnOpenDocument(path);
    view.Reset(NewComObject<RecordingViewSite>(doc.GetInterface(), 0.0));
    app.SetActiveMovieView(view.get());
  }
  ~Session() { app.SetActiveMovieView(nullptr); }
  CEditEngine* Engine() { return doc.GetEngine(); }

  // The state in named parts, so that a mismatch says where it lies.
  using State = std::vector<std::pair<std::string, std::uint64_t>>;
  State Snapshot() {
    State parts;
    const auto part = [&parts](const std::string& name, const Digest& d) { parts.emplace_back(name, d.Result()); };
    CEditEngine* e = Engine();
    const double duration = e->GetFrameDuration();
    const int frames = static_cast<int>(std::lround(e->GetMovieLength() / duration));
    {
      Digest d;
      d.Value(frames);
      d.Value(duration);
      part("length", d);
    }
    const auto value = [&part](const char* name, auto v) {
      Digest d;
      d.Value(v);
      part(name, d);
    };
    value("time", e->GetCurrentTime());
    value("segment start", e->GetSegmentStart());
    value("segment end", e->GetSegmentEnd());
    value("time mode", e->GetTimeMode());
    value("scope", e->UpdateScope());
    value("mask on", e->GetMaskOn());
    {
      Digest d;
      d.Text(doc.GetInterface()->GetEditMode());
      part("edit mode", d);
    }
    const char* names[] = {"image", "selection", "mask"};
    int n = 0;
    for (IAviLayer* layer : {e->GetImageLayer(), e->GetSelectionLayer(), e->GetMaskLayer()}) {
      IMovieLayer* movie = layer ? layer->GetMovieLayer() : nullptr;
      for (int i = 0; movie && i < frames; ++i) {
        Digest d;
        // The frame as the user sees it: the picture still held in memory
        // for it (the pending frame), else the movie's.
        ComPtr<IPict> picture(layer->GetCachedFrameAt(i * duration));
        if (!picture) movie->GetFramePicture(layer->GetChannelMask(), i * duration, nullptr, picture.Out(), nullptr);
        AddPicture(d, picture.get());
        part(std::string(names[n]) + " frame " + std::to_string(i), d);
      }
      ++n;
    }
    {
      Digest d;
      AddTrack(d, e->GetSelectionExtents());
      part("selection extents", d);
    }
    value("active object", e->GetActiveObjectNumber());
    // The object's settings key by key; "extent" and "extentTime" are a cache
    // that undo drops.
    if (IObjectInstance* object = e->GetActiveObject()) {
      ComPtr<IStringList> keys(object->GetSettings()->GetKeyList());
      for (int i = 0; keys && i < keys->GetCount(); ++i) {
        if (keys->GetAt(i) == "extent" || keys->GetAt(i) == "extentTime") continue;
        Digest d;
        AddValue(d, object->GetSettings()->Lookup(keys->GetAt(i)), 0);
        part("object " + keys->GetAt(i), d);
      }
    }
    {
      Digest d;
      AddTable(d, app.GetEnvironment());
      part("environment", d);
    }
    return parts;
  }
  static std::string Differences(const State& a, const State& b) {
    std::string out;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
      out += " [" + (i < a.size() ? a[i].first : b[i].first) + "]";
    }
    return out;
  }

  CWispApp& app;
  CMovieDoc doc;
  ComPtr<RecordingViewSite> view;
  bool opened = false;
};

// A random action with valid parameters for the document as it is, or a
// tool or setting change (run through their commands).
struct Step {
  std::uint16_t code = 0;
  ComPtr<ISettingsTable> parameters;
  std::string tool;            // a change of tool
  bool colour = false;         // a change of the current colour
  RGBColor rgb{0, 0, 0};
  std::string Describe() const {
    std::ostringstream out;
    if (!tool.empty()) out << "tool " << tool;
    else if (colour) out << "colour " << int(rgb.red) << "," << int(rgb.green) << "," << int(rgb.blue);
    else out << "action " << code;
    ComPtr<IStringList> keys(parameters ? parameters->GetKeyList() : nullptr);
    for (int i = 0; keys && i < keys->GetCount(); ++i) {
      ISettingValue* v = parameters->Lookup(keys->GetAt(i));
      out << " " << keys->GetAt(i) << "=";
      if (v->GetType() == SettingType::kShort) out << v->GetShort();
      else if (v->GetType() == SettingType::kDouble) out << v->GetDouble();
      else if (v->GetType() == SettingType::kString) out << v->GetString();
      else out << "...";
    }
    return out.str();
  }
};

class Generator {
 public:
  // sprite: the movie file the sprite objects show.
  Generator(std::uint32_t seed, std::string sprite) : rng_(seed), sprite_(std::move(sprite)) {}

  Step Next(CEditEngine* e) {
    const double d = e->GetFrameDuration();
    const int frames = std::max(1, static_cast<int>(std::lround(e->GetMovieLength() / d)));
    Step s;
    const auto set = [&s](const char* key, ISettingValue* v) {
      if (!s.parameters) s.parameters.Reset(CreateSettingsTable());
      s.parameters->SetValueAndRelease(key, v, nullptr);
    };
    switch (Pick(22)) {
      case 0: s.code = kActionChangeTime; set("time", CreateDoubleValue(Int(0, frames - 1) * d)); break;
      case 1: {
        const int a = Int(0, frames - 1), b = Int(a, frames - 1);
        s.code = kActionChangeSegment;
        set("startTime", CreateDoubleValue(a * d));
        set("endTime", CreateDoubleValue(b * d));
        break;
      }
      case 2: s.code = kActionChangeTimeMode; set("timeMode", CreateShortValue(static_cast<std::int16_t>(Int(0, 1)))); break;
      // Delete, duplicate, clear frames or segment; ping-pong. The movie
      // stays small: past 150 frames nothing makes it longer.
      case 3: s.code = frames > 150 ? Choose({3, 9}) : Choose({3, 8, 9}); break;
      case 4: s.code = Choose({19, 20}); set("newCount", CreateShortValue(static_cast<std::int16_t>(Int(1, 14)))); break;
      case 5: s.code = frames > 150 ? 3 : 25; break;
      case 6: s.code = 26; set("fadeOut", CreateShortValue(static_cast<std::int16_t>(Int(0, 1)))); break;
      case 7: s.code = 60; set("speed", CreateShortValue(static_cast<std::int16_t>(Int(1, 30)))); break;
      case 8: s.code = Choose({11, 12, 13}); break;  // cut, copy, paste
      case 9: {
        s.code = Choose({27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42});
        if (s.code == 29) set("maskOn", CreateShortValue(static_cast<std::int16_t>(Int(0, 1))));
        if (s.code == 31) set("invertMask", CreateShortValue(static_cast<std::int16_t>(Int(0, 1))));
        break;
      }
      case 10: s.code = Choose({46, 47, 48, 49, 50, 51, 52, 53}); set("filterParam1", CreateShortValue(static_cast<std::int16_t>(Int(1, 4)))); break;
      case 11:
      case 12:
      case 13: MakeObject(s, e); break;
      case 14: s.code = Choose({4, 16, 21, 22, 23, 24}); break;  // render, duplicate, keyframes
      case 15: {
        s.code = kActionChangeSettings;
        set(Choose<const char*>({"xScale", "yScale", "zRotation"}), CreateDoubleValue(Real(-1.5, 1.5)));
        break;
      }
      case 16: s.tool = Choose<const char*>(kTools); break;
      case 17:
        s.colour = true;
        s.rgb = RGBColor(static_cast<std::uint8_t>(Int(0, 255)), static_cast<std::uint8_t>(Int(0, 255)),
                         static_cast<std::uint8_t>(Int(0, 255)));
        break;
      default: s.code = kActionChangeTime; set("time", CreateDoubleValue(Int(0, frames - 1) * d)); break;
    }
    return s;
  }

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  static constexpr const char* kTools[] = {"Rectangle",         "Ellipse",         "Star",
                                           "RegularPolygon",    "Polygon",         "LineSegment",
                                           "Polyline",          "HermiteCurve",    "HermiteClosedCurve",
                                           "Marquee Selection", "Lasso Selection", "Wand Selection",
                                           "Separator Selection", "Paintbrush",    "Airbrush",
                                           "Splatter",          "Flood Fill",      "Edge Fill",
                                           "Text",              "Sprite"};
  int Pick(int n) { return Int(0, n - 1); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  template <class T>
  T Choose(std::initializer_list<T> items) {
    return *(items.begin() + Int(0, static_cast<int>(items.size()) - 1));
  }
  template <class T, std::size_t N>
  T Choose(const T (&items)[N]) {
    return items[Int(0, static_cast<int>(N) - 1)];
  }

  // A new object of a shape, stroke, fill or selection kind, as its tool
  // makes it: shapes and strokes about their centre on a still path, fills
  // and selections in frame coordinates.
  void MakeObject(Step& s, CEditEngine* e) {
    const int w = e->GetFrameWidth(), h = e->GetFrameHeight();
    const RealPoint a{double(Int(0, w - 2)), double(Int(0, h - 2))};
    const RealPoint b{double(Int(int(a.x) + 1, w - 1)), double(Int(int(a.y) + 1, h - 1))};
    const char* kind = Choose<const char*>({"Rectangle", "Ellipse", "Star", "RegularPolygon", "Polygon", "LineSegment",
                                            "HermiteClosedCurve", "Marquee Selection", "Lasso Selection",
                                            "Wand Selection", "Separator Selection", "Paintbrush", "Airbrush",
                                            "Splatter", "Flood Fill", "Edge Fill", "Text", "Sprite"});
    const std::string k = kind;
    CSettingsTablePtr table(CreateSettingsTable());
    const auto set = [&](const char* key, ISettingValue* v) { table->SetValueAndRelease(key, v, nullptr); };
    // An object neither scaled nor turned.
    const auto unturned = [&] {
      set("xScale", CreateDoubleValue(1.0));
      set("yScale", CreateDoubleValue(1.0));
      set("xRotation", CreateDoubleValue(0.0));
      set("yRotation", CreateDoubleValue(0.0));
      set("zRotation", CreateDoubleValue(0.0));
    };
    // Its origin and centre, one frame long, unturned.
    const auto placed = [&](std::int16_t ox, std::int16_t oy, std::int16_t cx, std::int16_t cy) {
      set("origin point x", CreateShortValue(ox));
      set("origin point y", CreateShortValue(oy));
      set("center point x", CreateShortValue(cx));
      set("center point y", CreateShortValue(cy));
      set("frameDuration", CreateDoubleValue(e->GetFrameDuration()));
      unturned();
    };
    const auto triangle = [&] {
      CPointListPtr points(CreatePointList());
      points->Append(a, 0, 0);
      points->Append({b.x, a.y}, 0, 0);
      points->Append({(a.x + b.x) / 2, b.y}, 0, 0);
      return points;
    };
    set("shaper", CreateStringValue(kind));
    s.code = kActionCreateObject;
    s.parameters = ComPtr<ISettingsTable>::Share(table.get());
    if (k == "Marquee Selection" || k == "Lasso Selection") {
      CPointListPtr points = k == "Lasso Selection" ? triangle() : MakeRectanglePoints(a.x, a.y, b.x, b.y);
      points->Append(points->GetPoint(0), 0, 0);
      set("points", CreatePointListValue(points.get()));
      set("addSubRep", CreateShortValue(static_cast<std::int16_t>(Int(0, 2))));
      return;
    }
    if (k == "Wand Selection" || k == "Separator Selection" || k == "Flood Fill" || k == "Edge Fill") {
      // A click, or a short drag, on the frame.
      CPointListPtr points(CreatePointList());
      points->Append(a, 0, 1.0);
      if (Int(0, 1)) points->Append(b, 0, 1.0);
      set("points", CreatePointListValue(points.get()));
      if (k == "Wand Selection" || k == "Separator Selection") {
        set("addSubRep", CreateShortValue(static_cast<std::int16_t>(Int(0, 2))));
        return;
      }
      unturned();
      set("finalRender", CreateDoubleValue(1.0));
      return;
    }
    if (k == "Sprite") {
      // The sprite's 16 x 12 frames about their centre, laid along a short
      // path of the tool's samples.
      CPointListPtr points(CreatePointList());
      points->Append({8, 6}, 0, 0);
      points->Append({8, 6}, 0, 0);
      CPointListPtr path(CreatePointList());
      const int n = Int(1, 3);
      for (int i = 0; i < n; ++i) path->Append({double(Int(0, w - 1)), double(Int(0, h - 1))}, 0.05 * i, 1.0);
      set("path", CreatePointListValue(path.get()));
      set("points", CreatePointListValue(points.get()));
      set("spriteName", CreateStringValue(sprite_));
      placed(8, 6, 0, 0);
      return;
    }
    const bool stroke = k == "Paintbrush" || k == "Airbrush" || k == "Splatter";
    CPointListPtr points;
    if (k == "Text") {
      // A box with a few letters, as the Edit Text dialog gives them.
      points = MakeRectanglePoints(a.x, a.y, b.x, b.y);
      Story story;
      TextStyle style;
      style.size = Int(6, 12);
      story.Append(Choose<const char*>({"A", "mo", "Wq3"}), style);
      set("text", CreateBlobValue(story.Serialize()));
      set("textFace", CreateShortValue(0));
      set("textSize", CreateDoubleValue(style.size));
      set("textWidth", CreateShortValue(static_cast<std::int16_t>(b.x - a.x)));
      set("textHeight", CreateShortValue(static_cast<std::int16_t>(b.y - a.y)));
    } else if (stroke) {
      // A few samples a twentieth of a second apart, with some pressure.
      points.Reset(CreatePointList());
      const int n = Int(1, 5);
      for (int i = 0; i < n; ++i)
        points->Append({double(Int(0, w - 1)), double(Int(0, h - 1))}, 0.05 * i, Real(0.3, 1.0));
    } else if (k == "Ellipse") {
      points = MakeEllipsePoints(a, b, 240);
    } else if (k == "Star") {
      points = MakeStarPoints(a, b, 5, 33, false);
    } else if (k == "RegularPolygon") {
      points = MakeRegularPolygonPoints(a, b, 5, false);
    } else if (k == "LineSegment") {
      points = MakeLinePoints(b, a);
    } else if (k == "Polygon" || k == "HermiteClosedCurve") {
      points = triangle();
    } else {
      points = MakeRectanglePoints(a.x, a.y, b.x, b.y);
    }
    const RealPoint centre = GetBoundsCentre(*points);
    points->Offset(RealPoint(-centre.x, -centre.y), 0.0, 0.0);
    set(stroke ? "stroke" : "points", CreatePointListValue(points.get()));
    placed(static_cast<std::int16_t>(a.x), static_cast<std::int16_t>(a.y), static_cast<std::int16_t>(centre.x),
           static_cast<std::int16_t>(centre.y));
    CPointListPtr path(CreatePointList());
    path->Append(centre, 0.0, 0.0);
    path->Append(centre, 0.0, 0.0);
    set("path", CreatePointListValue(path.get()));
  }

  std::mt19937 rng_;
  std::string sprite_;
};

int SequenceCount() {
  const char* text = std::getenv("MOSARO_RANDOM_SEQUENCES");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 1000;
}

class RandomSequences : public DocumentTest {
 protected:
  RandomSequences()
      : DocumentTest([](StartupEnvironment& environment) {
          // The program's own inks, and every shape kind.
          environment.program_path = std::filesystem::path(MOSARO_BINARY_DIR) / "app" / "mosaro";
          environment.shaper_factories = ShaperPrototypeFactories();
        }) {
    // Every colour picture: a movie with alpha whose frames differ.
    std::vector<std::array<std::uint8_t, 4>> colours;
    for (int i = 0; i < kFrames; ++i)
      colours.push_back({static_cast<std::uint8_t>(20 * i), static_cast<std::uint8_t>(200 - 15 * i), 90,
                         static_cast<std::uint8_t>(255 - 10 * i)});
    path_ = WriteColourMovie(files, "random.avi", colours);
    sprite_path_ = WriteColourMovie(files, "sprite.avi", {{250, 0, 0, 255}, {0, 0, 250, 128}, {0, 250, 0, 255}});
    environment_.Reset(CreateSettingsTable());
    environment_->CopyFrom(app_.GetEnvironment(), nullptr, nullptr);
  }

  // Every sequence starts from the same tool, colours and clipboard, so that
  // a seed run alone does what it did among the others.
  void ResetApplication() {
    app_.GetEnvironment()->RemoveAll();
    app_.GetEnvironment()->CopyFrom(environment_.get(), nullptr, nullptr);
    Clipboard().Empty();
  }

  // A failure the user has been told about (a message, then CUserException)
  // counts as a failed action.
  ActionStatus Execute(Session& session, const Step& step) {
    IAppHost* host = app_.GetHost();
    try {
      if (!step.tool.empty()) return ChangeShaper(host, step.tool);
      if (step.colour) return ChangeColor(host, step.rgb);
      ComPtr<IAction> action(CreateAction(step.code, session.doc.GetInterface(), 0, step.parameters.get()));
      return host->Execute(action.get());
    } catch (const CUserException&) {
      return kActionFailed;
    }
  }

  // After each command the editor's idle updates ask the engine for the
  // scope as it stands at the current time (the key-frame buttons), which
  // settles it; Snapshot does the same after each step.
  void Idle(Session& session) { session.Engine()->UpdateScope(); }

  // Undoes (or redoes) until there is nothing more; the number of steps.
  // The history's totals must add up after each, as the Preferences show
  // them before any next action.
  int UndoAll(Session& session) {
    CUndoHistory* history = session.doc.GetInterface()->GetUndoHistory();
    int n = 0;
    while (history->GetUndoGroupAction() && n < 10'000) {
      app_.Undo();
      Idle(session);
      NoteSizes(session, "undo");
      ++n;
    }
    return n;
  }
  // Remembers the first time the totals did not add up after an undo or redo.
  void NoteSizes(Session& session, const char* what) {
    if (!stale_sizes_.empty()) return;
    if (const auto sizes = SizesAddUp(session); !sizes)
      stale_sizes_ = std::string("after an ") + what + ": " + sizes.message();
  }
  int RedoAll(Session& session) {
    CUndoHistory* history = session.doc.GetInterface()->GetUndoHistory();
    int n = 0;
    while (history->CanRedo() && n < 10'000) {
      // A redo that fails stays in the list: stop there.
      if (app_.Redo() != kActionDone) {
        ComPtr<IAction> head(history->RemoveRedoHead());
        if (head) {
          failed_redo_ = head->GetId();
          history->PushRedo(head.get());
        }
        break;
      }
      Idle(session);
      NoteSizes(session, "redo");
      ++n;
    }
    return n;
  }

  // The history's running totals against a fresh measure of its steps.
  ::testing::AssertionResult SizesAddUp(Session& session) {
    CUndoHistory* history = session.doc.GetInterface()->GetUndoHistory();
    if (!history) return ::testing::AssertionSuccess();
    std::uint64_t memory = 0, disk = 0, fresh_memory = 0, fresh_disk = 0;
    history->GetSizes(memory, disk);
    history->MeasureSizes(fresh_memory, fresh_disk);
    if (memory == fresh_memory && disk == fresh_disk) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "running sizes " << memory << "/" << disk << ", measured " << fresh_memory
                                         << "/" << fresh_disk;
  }

  // Runs one sequence; an empty text when everything held, else what failed.
  // small_limits: the undo limits are a few frames' worth, so that old steps
  // are discarded as the sequence runs.
  std::string RunSequence(std::uint32_t seed, bool small_limits = false) {
    ResetApplication();
    Session session(app_, path_);
    if (!session.opened) return "the movie did not open";
    Generator random(seed, sprite_path_);
    app_.NewMacroLog();
    app_.SetMacroRecording(true);
    int length = random.Int(1, 40);
    if (const char* cap = std::getenv("MOSARO_RANDOM_LENGTH")) length = std::min(length, std::atoi(cap));
    std::vector<Session::State> states{session.Snapshot()};
    // Moves of the time and the like before the first change of the movie
    // are not undone: undoing everything goes back to the state before it.
    CUndoHistory* history = session.doc.GetInterface()->GetUndoHistory();
    Session::State start;
    bool started = false;
    std::vector<Step> steps;
    std::string failure;
    for (int i = 0; i < length && failure.empty(); ++i) {
      steps.push_back(random.Next(session.Engine()));
      const Session::State before = states.back();
      // MOSARO_RANDOM_TRACE shows each step before it runs (for a crash).
      if (std::getenv("MOSARO_RANDOM_TRACE")) std::fprintf(stderr, "step %d: %s\n", i, steps.back().Describe().c_str());
      const ActionStatus status = Execute(session, steps.back());
      if (std::getenv("MOSARO_RANDOM_TRACE")) {
        std::uint64_t memory = 0, disk = 0;
        history->GetSizes(memory, disk);
        std::fprintf(stderr, "  status %d; %d undoable steps of %llu/%llu bytes\n", status, history->CountUndoable(),
                     static_cast<unsigned long long>(memory), static_cast<unsigned long long>(disk));
      }
      if (!started && history->GetUndoGroupAction()) {
        started = true;
        start = before;
      }
      const Session::State now = session.Snapshot();
      if (status != kActionDone && now != states.back()) {
        failure = "step " + std::to_string(i) + " (" + steps.back().Describe() + ") failed but changed" +
                  Session::Differences(now, states.back());
      }
      if (status == kActionDone) states.push_back(now);
      if (failure.empty() && !SizesAddUp(session)) {
        failure = "after step " + std::to_string(i) + " (" + steps.back().Describe() + "): " +
                  SizesAddUp(session).message();
      }
      // Over the limits only while the newest step alone is kept: the
      // totals stay within the limits plus the largest single step.
      std::uint64_t memory = 0, disk = 0, memory_limit = 0, disk_limit = 0;
      app_.Executor().GetUndoTotals(memory, disk);
      app_.Executor().GetUndoLimits(memory_limit, disk_limit);
      if (failure.empty() && status == kActionDone && (memory > memory_limit || disk > disk_limit) &&
          history->CountUndoable() > 1) {
        failure = "after step " + std::to_string(i) + " the history holds " + std::to_string(memory) + "/" +
                  std::to_string(disk) + " bytes in " + std::to_string(history->CountUndoable()) + " steps";
      }
    }
    app_.SetMacroRecording(false);
    const auto fail = [&](const std::string& why) {
      std::string text = why + "; seed " + std::to_string(seed) + ":";
      for (const Step& s : steps) text += " " + s.Describe() + ";";
      // Kept after the test, to replay in the editor (Utilities > Run Macro).
      const std::filesystem::path macro =
          std::filesystem::temp_directory_path() / ("mosaro_random_seed_" + std::to_string(seed) + ".omm");
      if (app_.SaveMacroFile(macro)) text += " macro " + macro.string();
      return text;
    };
    if (!failure.empty()) return fail(failure);
    if (!SizesAddUp(session)) return fail(std::string(SizesAddUp(session).message()));
    const Session::State end = session.Snapshot();
    stale_sizes_.clear();
    const int undone = UndoAll(session);
    if (!stale_sizes_.empty()) return fail(stale_sizes_);
    if (small_limits) {
      // What is kept undoes exactly, back to a state of the movie the
      // sequence passed. (The environment is left out: setting changes undo
      // with the steps around them, which the limits may have discarded.)
      const auto document_only = [](Session::State state) {
        std::erase_if(state, [](const auto& part) { return part.first == "environment"; });
        return state;
      };
      for (Session::State& state : states) state = document_only(state);
      const Session::State now = document_only(session.Snapshot());
      if (std::find(states.begin(), states.end(), now) == states.end()) {
        // The nearest state passed, to show what differs.
        std::size_t best = 0, fewest = SIZE_MAX;
        for (std::size_t k = 0; k < states.size(); ++k) {
          std::size_t n = 0;
          for (std::size_t j = 0; j < std::min(now.size(), states[k].size()); ++j) n += now[j] != states[k][j];
          if (n < fewest) fewest = n, best = k;
        }
        return fail("undoing the " + std::to_string(undone) + " steps kept gave a state the sequence never had; " +
                    "nearest is after step " + std::to_string(best) + ", apart in" + Session::Differences(now, states[best]));
      }
      return {};
    }
    if (const Session::State now = session.Snapshot(); started && now != start) {
      return fail("undoing " + std::to_string(undone) + " steps did not give back" + Session::Differences(now, start));
    }
    const int redone = RedoAll(session);
    if (!stale_sizes_.empty()) return fail(stale_sizes_);
    if (redone != undone) {
      return fail("undid " + std::to_string(undone) + " but redid " + std::to_string(redone) + ", redoing action " +
                  std::to_string(failed_redo_) + " failed");
    }
    if (const Session::State now = session.Snapshot(); now != end) {
      return fail("redoing everything did not give back" + Session::Differences(now, end));
    }
    // Half way back, then something else: the redo steps are gone.
    const int half = undone / 2;
    for (int i = 0; i < half; ++i) {
      app_.Undo();
      Idle(session);
      NoteSizes(session, "undo");
    }
    if (!stale_sizes_.empty()) return fail(stale_sizes_);
    // A failed action keeps the redo steps; the first that is done drops them.
    bool done = false;
    for (int tries = 0; tries < 20 && !done; ++tries) done = Execute(session, random.Next(session.Engine())) == kActionDone;
    if (done && history->CanRedo()) return fail("a redo step survived a new action");
    if (!SizesAddUp(session)) return fail(std::string(SizesAddUp(session).message()));
    return {};
  }

  // Runs count seeds from first, or MOSARO_RANDOM_SEED alone when it names a
  // seed of this run. A long run goes on past a failing seed, to find the
  // others; it stops after a few, which usually share one fault.
  void RunSeeds(int first, int count, bool small_limits) {
    if (const char* only = std::getenv("MOSARO_RANDOM_SEED")) {
      const int seed = std::atoi(only);
      if ((seed >= kSmallLimitSeeds) != small_limits) return;
      first = seed;
      count = 1;
    }
    int failed = 0;
    for (int seed = first; seed < first + count && failed < 10; ++seed) {
      std::string failure;
      try {
        failure = RunSequence(static_cast<std::uint32_t>(seed), small_limits);
      } catch (const std::exception& error) {
        failure = std::string("an exception left the sequence: ") + typeid(error).name() + " " + error.what();
      }
      EXPECT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;
      failed += !failure.empty();
      if ((seed - first + 1) % 1000 == 0 && count > 1000)
        std::fprintf(stderr, "%d sequences run, %d failed\n", seed - first + 1, failed);
    }
  }

  std::string path_;
  std::string sprite_path_;
  CSettingsTablePtr environment_;
  std::uint16_t failed_redo_ = 0;
  std::string stale_sizes_;
};

// About three frames of the movie in memory, nothing on disk: old steps are
// discarded as the sequences run. Its seeds start at 100,001.
TEST_F(RandomSequences, WithSmallLimitsTheHistoryStaysWithinThemAndWhatIsKeptUndoes) {
  app_.Executor().SetUndoLimits(3 * 16 * 12 * 4 * 3, 0);
  RunSeeds(kSmallLimitSeeds, std::max(1, SequenceCount() / 5), true);
}

TEST_F(RandomSequences, UndoGivesBackEveryByteAndRedoTheEnd) {
  // Limits no sequence reaches: every step stays undoable.
  app_.Executor().SetUndoLimits(64 << 20, 256 << 20);
  RunSeeds(1, SequenceCount(), false);
}

}  // namespace
}  // namespace mosaro::test
