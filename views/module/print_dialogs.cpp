// The printing module (print_module.h): the only code of the program that
// links Qt Print Support.

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "views/print_module.h"

namespace {

using mosaro::views::PrintModule;

QPrinter* NewPrinter() { return new QPrinter; }

// The conversion to the base class needs QPrinter's full definition, which the header only forward
// declares.
QPagedPaintDevice* Device(QPrinter* printer) { return printer; }

bool Choose(QPrinter* printer, QWidget* parent) {
  QPrintDialog dialog(printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void Preview(QPrinter* printer, QWidget* parent, const std::function<void(QPrinter&)>& paint) {
  QPrintPreviewDialog dialog(printer, parent);
  // Capturing paint by reference is enough because the dialog lives no longer than this call. The
  // preview may ask for its pages more than once, so paint must be repeatable.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&paint](QPrinter* p) { paint(*p); });
  dialog.exec();
}

void Setup(QPrinter* printer, QWidget* parent) {
  QPageSetupDialog dialog(printer, parent);
  dialog.exec();
}

constexpr PrintModule kModule{&NewPrinter, &Device, &Choose, &Preview, &Setup};

}  // namespace

// C linkage keeps the exported symbol unmangled, so its name matches kPrintModuleEntry exactly.
extern "C" __attribute__((visibility("default"))) const PrintModule* MosaroPrintModule() { return &kModule; }
