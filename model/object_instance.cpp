/*
 * Holds what Init is given and hands it back through the getters; a record is created empty and
 * its owner calls Init to fill it.
 */
#include "model/object_instance.h"

#include "core/com_object.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"

namespace mosaro {
namespace {

class CObjectInstance final : public CComObject<IObjectInstance> {
 public:
  // Nothing reads the document back, so it is not kept.
  void Init(ISettingsTable* settings, std::int16_t number, IShaper* shaper, IMovieDocument*) override {
    // Share takes a reference of its own, so table and shaper live at least as long as the record.
    settings_ = ComPtr<ISettingsTable>::Share(settings);
    number_ = number;
    shaper_ = ComPtr<IShaper>::Share(shaper);
  }
  ISettingsTable* GetSettings() override { return settings_; }
  std::int16_t GetNumber() override { return number_; }
  IShaper* GetShaper() override { return shaper_; }

 private:
  ComPtr<ISettingsTable> settings_;
  std::int16_t number_ = 0;
  ComPtr<IShaper> shaper_;
};

}  // namespace

IObjectInstance* CreateObjectInstance() { return NewComObject<CObjectInstance>(); }

}  // namespace mosaro
