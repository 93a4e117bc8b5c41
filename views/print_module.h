#pragma once
// The module that holds the printer and Qt's print dialogs. The program opens
// it at the first print, print preview or page set-up, so that a start that
// prints nothing does not load Qt Print Support.

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace mosaro::views {

// The module's file, in the program's module folder (SetPrintModuleFolder).
inline constexpr char kPrintModuleFile[] = "print_dialogs.so";
// Its one function: the table below, valid while the program runs.
inline constexpr char kPrintModuleEntry[] = "MosaroPrintModule";

struct PrintModule {
  // A printer on the system's default, made with new; it is kept to the end.
  QPrinter* (*new_printer)();
  // The printer as the device a page is painted on.
  QPagedPaintDevice* (*device)(QPrinter* printer);
  // Qt's print dialog on printer (false: cancelled).
  bool (*choose)(QPrinter* printer, QWidget* parent);
  // Qt's print preview, paint drawing the pages on the printer it is given.
  void (*preview)(QPrinter* printer, QWidget* parent, const std::function<void(QPrinter&)>& paint);
  // Qt's page set-up dialog on printer.
  void (*setup)(QPrinter* printer, QWidget* parent);
};
using PrintModuleEntry = const PrintModule* (*)();

}  // namespace mosaro::views
