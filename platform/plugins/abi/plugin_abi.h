#pragma once
// The plug-in library contract, version 1: what a "*.ink" library exports and
// the interfaces that cross between it and the program.
//
// Rules of the boundary: every interface here is pure virtual and every
// operation is noexcept: a plug-in turns its own failures into statuses and
// never lets an exception out, and the program does the same for the calls it
// answers. Texts are zero-terminated UTF-8; the caller keeps what it passes.
// A library built for another contract version answers no class id, so it is
// reported as not being a plug-in instead of being called with wrong layouts.
//
// A library exports two C functions:
// - kRegistrationEntry: takes the contract version the program speaks and
//   answers the class id of its plug-in component in registry form
//   ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", 38 characters), or null when it
//   does not speak that version. The text stays valid while the library is loaded.
// - kClassObjectEntry: answers the class factory (IClassFactory) of a class id
//   it implements, or kClassNotAvailable.
// The plug-in component answers IPluginLibrary; the program calls Initialize
// once and then RegisterClasses, through which the component names each class
// it offers (IPluginRegistration).

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

inline constexpr std::uint32_t kPluginAbiVersion = 1;

inline constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111u);

// Makes instances of one class. CreateInstance with an outer unknown makes an
// aggregated part controlled by it and may then only be asked for IUnknown.
class IClassFactory : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("00000001-0000-0000-c000-000000000046");
  virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept = 0;
  // Keeps the class's library in use while locked (counted).
  virtual HRESULT LockServer(bool lock) noexcept = 0;

 protected:
  ~IClassFactory() = default;
};

// Handed to a plug-in so that it can name the classes it offers.
class IPluginRegistration : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("45a97960-a247-101b-8e02-fdfdfdfdfdfd");
  // category: what kind of class this is (the ink registry's id for an ink);
  // a category the receiver does not keep answers S_FALSE. name: the name users
  // see; second_key: another key under which the name can be found; may_unload
  // 0 keeps the class's library locked while registered; data (size bytes) is
  // handed to each new instance's Initialize.
  virtual HRESULT RegisterPluginClass(const Guid& category, const char* name, const char* second_key,
                                      const Guid& class_id, std::int16_t may_unload, std::uint16_t size,
                                      const void* data) noexcept = 0;

 protected:
  ~IPluginRegistration() = default;
};

// The plug-in component of a library.
class IPluginLibrary : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("e60e6f20-a240-101b-8e02-fdfdfdfdfdfd");
  // S_OK: use the library; S_FALSE: skip it silently; a failure is reported.
  virtual HRESULT Initialize() noexcept = 0;
  // directory: the plug-in directory the library was found in.
  virtual HRESULT RegisterClasses(const char* directory, IPluginRegistration* registration) noexcept = 0;

 protected:
  ~IPluginLibrary() = default;
};

inline constexpr const char* kRegistrationEntry = "MosaroPluginRegistration";
inline constexpr const char* kClassObjectEntry = "MosaroPluginGetClassObject";
using PluginRegistrationFunction = const char* (*)(std::uint32_t abi_version);
using PluginClassObjectFunction = HRESULT (*)(const Guid* class_id, const Guid* iid, void** out);

}  // namespace mosaro
