#pragma once
// Finding and loading plug-in libraries.
//
// Plug-ins are loaded only from the plug-in directory, and only when nobody but
// their owner (the user running the program, or root) can change them: a
// directory or file that group or others may write, or that another user owns,
// is skipped and reported, since loading it would run code anyone could plant.
// Every failing library is reported once with its path and the scan goes on.
// Reports are handed to a sink; the caller decides where they are shown.

#include <functional>
#include <string>
#include <string_view>

#include "platform/plugins/abi/plugin_abi.h"

namespace mosaro {

using PluginErrorSink = std::function<void(const std::string& message)>;

// The plug-in directory: an absolute directory as it is, a relative one under
// the directory of the program file program_path.
std::string MakePluginDirectory(std::string_view directory, std::string_view program_path);

// Registers every trusted file of directory whose name matches pattern (for
// example "*.ink"), in name order, through RegisterPluginFile.
void LoadPlugins(IPluginRegistration* registration, const std::string& directory, std::string_view pattern,
                 const PluginErrorSink& report);

// Loads one library and lets its component register its classes; a failure
// of RegisterClasses is reported with message 109.
void RegisterPluginFile(IPluginRegistration* registration, const std::string& directory, const std::string& path,
                        const PluginErrorSink& report);

// Loads the library, reads its plug-in class id, creates the component and
// calls Initialize. *out gets the component (one reference) unless Initialize
// answered S_FALSE or failed. Answers E_ABORT when the library cannot be used
// (reported with message 105, 106 or 109), else the status of Initialize (a
// failure reported with 109; S_FALSE silently).
HRESULT RegisterPluginLibrary(const std::string& path, IPluginLibrary** out, const PluginErrorSink& report);

// The text of a plug-in message, of any length: 105 (path, the loader's error
// text), 106 (path), 109 (path, status: its facility and code), 110 (path,
// refused because others may change it).
std::string ReportPluginError(int message_id, const std::string& path, std::string_view detail = {},
                              HRESULT status = S_OK);

}  // namespace mosaro
