/*
 * Fills the environment table with built-in defaults, lets values stored in the profile replace
 * them, and writes the table back on request. RegisterDefaultSettings walks the default list once,
 * and that order becomes the key order of the table. Simple values go through
 * RegisterEnvironmentSetting, which does the profile lookup; the brush and ink tables have
 * routines of their own. An ink table may already be in the environment before registration, and
 * its contents are kept and updated in place.
 */
#include "actions/environment_settings.h"

#include <cstdint>
#include <variant>

#include "actions/profile_settings.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "platform/fonts/font_faces.h"

namespace mosaro {
namespace {

using Short = std::int16_t;
using Text = std::string_view;
// Entries whose value is made at registration.
enum class Special { kBrushSettings, kInkSettings, kTextFace };

using Plain = std::variant<Short, double, Text, RGBColor, RGBAColor>;

struct Default {
  std::string_view key;
  std::variant<Plain, Special> value;
};

// Every environment setting with its default, in registration order.
const Default kDefaults[] = {
    {"color", RGBColor(0, 255, 0)},
    {"backgroundColor", RGBAColor(255, 255, 255, 255)},
    {"gradientLeft", RGBAColor(0, 0, 0, 255)},
    {"gradientRight", RGBAColor(255, 255, 255, 255)},
    {"gradientType", Short{0}},
    {"shaper", Text{"Rectangle"}},
    {"editor", Text{"default"}},
    {"ink", Text{"Color Ink"}},
    {"brush", Short{0}},
    {"airbrush", Short{0}},
    {"colorInterpolationHls", Short{0}},
    {"colorInterpolationClockwise", Short{1}},
    {"brushSettings", Special::kBrushSettings},
    {"inkSettings", Special::kInkSettings},
    {"radiusDespeckle", Short{4}},
    {"radiusSoftEdge", Short{5}},
    {"radiusBorder", Short{5}},
    {"radiusExpand", Short{3}},
    {"radiusContract", Short{3}},
    {"rectangleCenterCreate", Short{0}},
    {"rectangleOutlineMode", Short{0}},
    {"paintSampleType", Short{0}},
    {"paintSampleDistance", Short{4}},
    {"paintSampleTime", Short{20}},
    {"paintPressureVariance", Short{0}},
    {"paintPressureSensitivity", Short{100}},
    {"paintContinuousStroke", Short{1}},
    {"paintOverTime", Short{1}},
    {"paintFullTrailLength", 1.0},
    {"paintFadeIn", Short{0}},
    {"paintFadeOut", Short{0}},
    {"paintFadeInTrailFrac", 0.2},
    {"paintFadeOutTrailFrac", 0.2},
    {"paintAdvanceFrames", Short{0}},
    {"airBrushSize", Short{20}},
    {"airBrushSampleTime", Short{20}},
    {"airBrushPressureVariance", Short{2}},
    {"airBrushSampleDistance", Short{10}},
    {"airBrushPressureSensitivity", Short{100}},
    {"airBrushSampleType", Short{2}},
    {"airBrushContinuousStroke", Short{1}},
    {"airBrushFullTrailLength", 1.0},
    {"airBrushFadeIn", Short{0}},
    {"airBrushFadeOut", Short{0}},
    {"airBrushFadeInTrailFrac", 0.2},
    {"airBrushFadeOutTrailFrac", 0.2},
    {"airBrushOverTime", Short{1}},
    {"airBrushAdvanceFrames", Short{0}},
    {"splatterBrushStyle", Short{0}},
    {"splatterBrushSize", Short{50}},
    {"splatterSampleTime", Short{20}},
    {"splatterSampleDistance", Short{10}},
    {"splatterPressureVariance", Short{0}},
    {"splatterPressureSensitivity", Short{100}},
    {"splatterSampleType", Short{2}},
    {"splatterContinuousStroke", Short{0}},
    {"splatterFullTrailLength", 1.0},
    {"splatterFadeIn", Short{0}},
    {"splatterFadeOut", Short{0}},
    {"splatterFadeInTrailFrac", 0.2},
    {"splatterFadeOutTrailFrac", 0.2},
    {"splatterOverTime", Short{1}},
    {"splatterAdvanceFrames", Short{0}},
    {"selectionAddSubRep", Short{0}},
    {"marqueeSlip", Short{0}},
    {"marqueeJump", Short{0}},
    {"marqueeSlipTolerance", 0.0},
    {"marqueeHueAlphaRGB", Short{0}},
    {"marqueeFeatherEdgeAmount", 0.0},
    {"lassoSlip", Short{0}},
    {"lassoJump", Short{0}},
    {"lassoSlipTolerance", 0.0},
    {"lassoHueAlphaRGB", Short{0}},
    {"lassoFeatherEdgeAmount", 0.0},
    {"wandSlip", Short{1}},
    {"wandJump", Short{0}},
    {"wandSlipTolerance", 0.0},
    {"wandHueAlphaRGB", Short{0}},
    {"wandFeatherEdgeAmount", 0.0},
    {"separatorSlip", Short{1}},
    {"separatorJump", Short{1}},
    {"separatorSlipTolerance", 0.0},
    {"separatorHueAlphaRGB", Short{0}},
    {"separatorFeatherEdgeAmount", 0.0},
    {"floodFillSlip", Short{1}},
    {"floodFillJump", Short{0}},
    {"floodFillSlipTolerance", 0.0},
    {"floodFillHueAlphaRGB", Short{0}},
    {"floodFillFeatherEdgeAmount", 0.0},
    {"edgeFillSlip", Short{1}},
    {"edgeFillJump", Short{0}},
    {"edgeFillSlipTolerance", 0.0},
    {"edgeFillHueAlphaRGB", Short{0}},
    {"edgeFillFeatherEdgeAmount", 0.0},
    {"spriteOverTime", Short{1}},
    {"spriteSampleType", Short{0}},
    {"spriteSampleDistance", Short{4}},
    {"spriteSampleTime", Short{2000}},
    {"spritePressureVariance", Short{100}},
    {"spritePressureVaryOpacity", Short{0}},
    {"spriteContinuousStroke", Short{0}},
    {"spriteFullTrailLength", 0.0},
    {"spriteTrailFadeIn", Short{0}},
    {"spriteFadeInTrailFrac", 0.2},
    {"spriteTrailFadeOut", Short{0}},
    {"spriteFadeOutTrailFrac", 0.2},
    {"spriteAdvanceFrames", Short{1}},
    {"spriteAdvance", Short{1}},
    {"spriteName", Text{"sprite.avi"}},
    {"spriteUseKeyColor", Short{0}},
    {"spriteKeyColor", RGBColor(0, 0, 0)},
    {"spriteBlueLast", Short{1}},
    {"spriteUseCurrentInk", Short{0}},
    {"spriteFirstFrame", Short{0}},
    {"spriteLoopType", Short{0}},
    {"textFace", Special::kTextFace},
    {"textSize", 24.0},
    {"textKerning", 1.0},
    {"textAlign", Short{0}},
    {"textJustification", 0.2},
    {"textLineLeading", 1.0},
    {"textParaSpacing", 1.0},
    {"textScroll", Short{0}},
    {"textScrollUp", Short{1}},
    {"textScrollByPixel", Short{1}},
    {"textTypeOn", Short{0}},
    {"textOutlineMode", Short{0}},
    {"textStretchCharacters", Short{1}},
    {"textStretchSpacings", Short{1}},
    {"textScrollStartOut", Short{1}},
    {"textScrollEndOut", Short{1}},
    {"polygonPaintStyle", Short{1}},
    {"ellipsePaintStyle", Short{1}},
    {"ellipseCenterCreate", Short{0}},
    {"starPaintStyle", Short{1}},
    {"starCenterCreate", Short{0}},
    {"starPoints", Short{5}},
    {"starSteepness", Short{33}},
    {"regularPolygonPaintStyle", Short{1}},
    {"regularPolygonCenterCreate", Short{0}},
    {"regularPolygonSides", Short{5}},
    {"hermiteCurveTension", Short{0}},
    {"hermiteCurveContinuity", Short{0}},
    {"hermiteCurveBias", Short{0}},
    {"hermiteClosedCurvePaintStyle", Short{1}},
    {"hermiteClosedCurveTension", Short{0}},
    {"hermiteClosedCurveContinuity", Short{0}},
    {"hermiteClosedCurveBias", Short{0}},
    {"quantizeReductionType", Short{0}},
    {"quantizePaletteFile", Text{""}},
    {"quantizeDither", Short{0}},
    {"quantizeStartColor", Short{0}},
    {"quantizeNumberOfColors", Short{256}},
    {"quantizeSegStartColor", Short{0}},
    {"quantizeSegNumberOfColors", Short{64}},
    {"quantizeMapStartColor", Short{0}},
    {"quantizeMapNumberOfColors", Short{256}},
};

// Turns a default into a new setting value, with the overload chosen by the type held in the
// variant. A type added to Plain needs an overload here too. The caller takes over the returned
// reference; RegisterEnvironmentSetting does so at once.
ISettingValue* MakeValue(const Plain& value) {
  struct Maker {
    ISettingValue* operator()(Short v) const { return CreateShortValue(v); }
    ISettingValue* operator()(double v) const { return CreateDoubleValue(v); }
    ISettingValue* operator()(Text v) const { return CreateStringValue(v); }
    ISettingValue* operator()(RGBColor v) const { return CreateRGBValue(v); }
    ISettingValue* operator()(RGBAColor v) const { return CreateRGBAValue(v); }
  };
  return std::visit(Maker{}, value);
}

// A negative result means the face was not found, and face 0 is used instead; a face found at
// index 12 gives 12. The index comes from a lookup at run time, which is why this default cannot
// be a plain constant in the list.
Short ArialFace() {
  const int face = FindFaceByName("Arial");
  return static_cast<Short>(face < 0 ? 0 : face);
}

}  // namespace

void RegisterDefaultSettings(ISettingsTable* environment, const Profile& profile) {
  for (const Default& entry : kDefaults) {
    // The pointer is null for the special rows, which then fall through to the switch. Past this
    // point the variant can only hold a Special, so std::get does not throw.
    if (const Plain* plain = std::get_if<Plain>(&entry.value)) {
      RegisterEnvironmentSetting(environment, profile, entry.key, MakeValue(*plain));
      continue;
    }
    switch (std::get<Special>(entry.value)) {
      case Special::kBrushSettings:
        // The profile is not passed on, so this entry starts from the same built-in content at
        // each registration.
        RegisterBrushSettings(environment);
        break;
      case Special::kInkSettings:
        LoadInkSettings(environment, profile);
        break;
      case Special::kTextFace:
        // Only the default is computed here; a face number stored in the profile still takes
        // precedence.
        RegisterEnvironmentSetting(environment, profile, entry.key, CreateShortValue(ArialFace()));
        break;
    }
  }
}

// Takes ownership of default_value, which must not be null because its type is asked for straight
// away. That type tells the profile reader what to look for. If starPoints has the default 5 and
// the profile supplies 7, the 5 is released and 7 is stored; if the reader returns null, the 5
// stays.
void RegisterEnvironmentSetting(ISettingsTable* environment, const Profile& profile, std::string_view key,
                                ISettingValue* default_value) {
  CSettingValuePtr value(default_value);
  if (ISettingValue* read = ReadProfileValue(profile, kEnvironmentSection, key, value->GetType())) value.Reset(read);
  environment->SetValue(key, value, nullptr);
}

// Builds a brush table with one entry, Point, that holds an empty table. The local pointers
// release their own references at the end, while the two new values are handed over by
// SetValueAndRelease and need no pointer here.
void RegisterBrushSettings(ISettingsTable* environment) {
  CSettingsTablePtr brushes(CreateSettingsTable());
  CSettingsTablePtr point(CreateSettingsTable());
  brushes->SetValueAndRelease("Point", CreateTableValue(point), nullptr);
  environment->SetValueAndRelease("brushSettings", CreateTableValue(brushes), nullptr);
}

void LoadInkSettings(ISettingsTable* environment, const Profile& profile) {
  // The table is made before the defaults are registered; it is moved to its
  // place among them so that the table's key order is the registration order.
  CSettingValuePtr inks = CSettingValuePtr::Share(environment->Lookup("inkSettings"));
  // A missing entry, or one of another type, is replaced by an empty table. The loop below then
  // has no names to visit, and GetTable is only asked of a value that is a table.
  if (!inks || inks->GetType() != SettingType::kTable) {
    CSettingsTablePtr empty(CreateSettingsTable());
    inks.Reset(CreateTableValue(empty));
  }
  // The inks pointer holds a reference of its own, so the table outlives its removal. Setting the
  // value without removing it first would not move the key to the end.
  environment->RemoveValue("inkSettings", nullptr);
  environment->SetValue("inkSettings", inks, nullptr);

  ISettingsTable* table = inks->GetTable();
  // The names come from the table as it stands, so an ink that appears only in the profile is not
  // added by this loop.
  CStringListPtr names(table->GetKeyList());
  for (int i = 0; i < names->GetCount(); ++i) {
    ISettingValue* ink = table->Lookup(names->GetAt(i));
    // Each ink that is itself a table is updated in place under its own name; entries of other
    // types are left as they are. In a table with one ink table and one short value, only the
    // first is read from the profile.
    if (ink->GetType() == SettingType::kTable) ReadProfileTable(profile, ink->GetTable(), names->GetAt(i));
  }
}

// The settings go into the profile object first and Save comes last, so that it includes them. The
// brushSettings key named in the call is the entry that registration rebuilds without consulting
// the profile.
void SaveEnvironmentSettings(ISettingsTable* environment, Profile& profile) {
  WriteProfileSettings(profile, environment, kEnvironmentSection, "brushSettings");
  profile.Save();
}

}  // namespace mosaro
