#pragma once
// A drawn object that is still editable: its settings, number, shaper and the
// document it belongs to.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IMovieDocument;
class IShaper;
class ISettingsTable;

class IObjectInstance : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("23878b20-27e4-101b-8f22-04021c007002");

  // Keeps the table and the shaper (a reference each) and the document (not
  // counted).
  virtual void Init(ISettingsTable* settings, std::int16_t number, IShaper* shaper, IMovieDocument* document) = 0;
  // The getters add no reference.
  virtual ISettingsTable* GetSettings() = 0;
  virtual std::int16_t GetNumber() = 0;
  virtual IShaper* GetShaper() = 0;

 protected:
  ~IObjectInstance() = default;
};

}  // namespace mosaro
