#pragma once
// The brush stroke renderer (core/interfaces/brush_stroke_renderer.h) and
// the program-wide state it keeps: the antialias level (1 at start) and the
// shared raster, which is the program's mask-buffer cache.

#include <cstdint>

#include "core/interfaces/brush_stroke_renderer.h"
#include "strokes/scan_converter.h"

namespace mosaro {

// A new renderer, one reference.
CBrushStrokeRendererPtr NewBrushStrokeRenderer();

// Installs NewBrushStrokeRenderer as the factory and the shared raster as the
// mask-buffer cache, its keep threshold read from keep_threshold on the first
// trim. Uninstall undoes both (program exit, tests).
void InstallBrushStrokeRenderer(MaskRaster::ThresholdSource keep_threshold);
void UninstallBrushStrokeRenderer();

// The program-wide level, as the renderer's Get and Set see it.
std::int16_t CurrentAntialiasLevel();

}  // namespace mosaro
