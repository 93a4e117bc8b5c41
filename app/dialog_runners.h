#pragma once
// Installs the program's setting, brush and gradient dialogs behind the
// commands that open them: Settings > Color Interpolation... and
// Background..., View > Define Grid... and Settings > Onionskin..., the
// Brushes / Airbrushes dialog (Ctrl+B, the brush indicator) and the
// Gradients dialog (Ctrl+H), and the text tool's Edit Text dialog.

namespace mosaro {

class CWispApp;

void InstallDialogRunners(CWispApp& app);

}  // namespace mosaro
