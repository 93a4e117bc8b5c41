#pragma once
// The time bar's sound strip drawn from an audio stream's bytes
// (waveform_sampler.h has the arithmetic). A mono stream uses the whole
// height; stereo draws its first channel in the upper half and its second
// in the lower half with a grey dashed line between. Each band has a dotted
// black centre line; the first channel is navy, the second red.

#include <QImage>
#include <QRect>

#include "views/waveform_sampler.h"

namespace mosaro::views {

inline constexpr QRgb kStripGrey = 0xFFC0C0C0;
inline constexpr QRgb kTooMuchSoundGrey = 0xFF404040;

// Draws the samples (whole sample frames of `bytes`, read from window.first
// on) into `strip` of the image.
void DrawWaveform(QImage& image, const QRect& strip, const SoundFormat& format, std::span<const std::uint8_t> bytes,
                  const SoundWindow& window);

}  // namespace mosaro::views
