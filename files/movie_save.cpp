/*
 * Saves the open movie in a fixed series of steps, with the checks and questions ahead of the
 * write, so that a cancelled save leaves the target file untouched. SaveAs wraps each stream of
 * the store in a SaveStreamEntry; CheckFormatCanSave may mark an entry refused and
 * ConvertStreamTo8Bit may give it a replacement. The entries that still have bits to save go to
 * the file handler in one Write call, and the record takes its new name and state after that.
 * Blank frames put in for unreadable ones go into the store itself, so the open movie changes too.
 */
#include "files/movie_save.h"

#include <algorithm>

#include "core/ascii_case.h"
#include "core/exception_reporter.h"
#include "core/interfaces/movie_file.h"
#include "core/ui_services.h"
#include "files/channel_streams.h"
#include "files/color_output.h"
#include "files/file_handler_lookup.h"
#include "files/movie_file_layer.h"
#include "files/movie_file_record.h"
#include "files/movie_frame_avi_stream.h"
#include "files/player_errors.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"

namespace mosaro {

namespace {

constexpr unsigned kLossWarning = 142;
constexpr unsigned kFliSizeMessage = 60057;
constexpr std::int32_t kFliWidth = 320;
constexpr std::int32_t kFliHeight = 200;

ColorOutputChooser*& InstalledChooser() {
  static ColorOutputChooser* chooser = nullptr;
  return chooser;
}

// The AVI handler stands in when the extension is missing or unknown. CheckFormatCanSave compares
// the address of the result with AviFileHandler(), so this has to return the handler object
// itself, not a copy.
const movie::FileHandler& HandlerOf(const std::string& path) {
  const auto extension = FindExtension(path);
  const movie::FileHandler* handler = extension ? movie::FindFileHandler(*extension) : nullptr;
  return handler ? *handler : movie::AviFileHandler();
}

// Whether the movie has a selection channel among its streams. Without one,
// the information channel holds only the extents of no selection: leaving it
// out loses nothing.
bool HasSelection(const std::vector<SaveStreamEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const SaveStreamEntry& e) {
    return e.stream && (e.channel & kChannelSelection) != 0;
  });
}
// With a selection in the movie, a refused information stream is a loss, because its extents
// belong to that selection.
bool LosesNothing(const SaveStreamEntry& e, bool selection) {
  return !selection && (e.channel & ~kChannelInformation) == 0;
}

// The names of the channels in refused streams, each once, lowest bit first.
std::string LostChannels(const std::vector<SaveStreamEntry>& entries) {
  const bool selection = HasSelection(entries);
  std::uint32_t reported = 0;
  bool unknown_reported = false;
  std::string lines;
  for (const SaveStreamEntry& e : entries) {
    if (!e.refused || LosesNothing(e, selection)) continue;
    // Covers the 16 bits of channel. A bit reported for an earlier stream is skipped, so two
    // refused audio streams give one line.
    for (std::uint32_t bit = 1; bit <= 0x8000; bit <<= 1) {
      if ((e.channel & bit) == 0 || (reported & bit) != 0) continue;
      unsigned text = 0;
      switch (bit) {
        case kChannelImage: text = 143; break;
        case kChannelAudio: text = 144; break;
        case kChannelAlpha: text = 145; break;
        // The information channel holds the selection's extents: one line for both.
        case kChannelSelection:
        case kChannelInformation:
          text = 146;
          // Marking both bits keeps the other one from adding the same line again, later in this
          // stream or in another.
          reported |= kChannelSelection | kChannelInformation;
          break;
        case kChannelMask: text = 147; break;
        default:
          // Bits without a text of their own share text 148; after the first of them text stays 0
          // and no line is added.
          text = unknown_reported ? 0 : 148;
          unknown_reported = true;
      }
      reported |= bit;
      if (text != 0) lines += "    " + std::string(LoadMessageText(text)) + "\n";
    }
  }
  return lines;
}

// Frame numbers as the user counts them (from 1), runs joined: "3, 5-9".
std::string FrameList(const std::vector<std::uint32_t>& frames) {
  std::string text;
  // Runs join only if the list is ascending and free of duplicates. For {2, 4, 5, 6, 7, 8} the
  // first pass gives "3"; the second moves j from 1 to 5 and adds "5-9".
  for (std::size_t i = 0; i < frames.size();) {
    std::size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(frames[i] + 1);
    if (j > i) {
      text += '-';
      text += std::to_string(frames[j] + 1);
    }
    i = j + 1;
  }
  return text;
}

// Frames of the video streams whose bytes can no longer be read (the file
// was changed by another program before they were read) are named to the
// user, who saves with blank frames in their place (black, alpha opaque,
// selection and mask empty) or cancels. S_OK when the save goes on.
HRESULT OfferBlankFramesForGone(MovieFileRecord& record) {
  movie::MovieStore& store = *record.store;
  std::vector<std::pair<int, std::vector<std::uint32_t>>> gone;
  std::vector<std::uint32_t> all;
  for (int i = 0; i < store.StreamCount(); ++i) {
    const movie::StoreStream& s = store.Stream(i);
    if (s.info.type != kStreamTypeVideo || s.info.sample_size != 0) continue;
    std::vector<std::uint32_t> frames;
    for (std::uint32_t f = 0; f < s.info.length; ++f) {
      const movie::Piece p = s.PieceAt(f);
      if (p.source && !p.source->Readable(p.offset)) frames.push_back(f);
    }
    if (frames.empty()) continue;
    all.insert(all.end(), frames.begin(), frames.end());
    gone.emplace_back(i, std::move(frames));
  }
  if (gone.empty()) return S_OK;
  // The same frame can be gone from several streams, such as image and alpha. Sorting and dropping
  // duplicates names it once and gives FrameList the order it needs.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  const std::string file = record.source ? record.source->Path() : record.name;
  const std::string text = "The movie file " + file + " was changed by another program: " +
                           (all.size() == 1 ? "frame " : "frames ") + FrameList(all) +
                           " can no longer be read. Save the movie with blank frames in their place?";
  if (Ui().MessageBox(text, {}, kMbYesNo | kMbIconExclamation | kMbDefButton2) != kIdYes) return kSaveCancelled;
  // The overwrites form one edit. If a format cannot be parsed or an overwrite throws when some
  // frames are already replaced, AbortEdit ends the edit and the exception goes on to the caller.
  store.BeginEdit();
  try {
    for (const auto& [index, frames] : gone) {
      const movie::StoreStream& s = store.Stream(index);
      const auto header = movie::ParseBitmapHeader(*s.format);
      if (!header) throw movie::MovieError(movie::kErrorUnsupported, "Frames of this format cannot be written.");
      const std::uint8_t fill = ChannelOfStream(s.info) == kChannelAlpha ? 255 : 0;
      // One blank image, sized from the stream's own header, serves all the gone frames of that
      // stream.
      const movie::Piece blank = movie::WholePiece(std::make_shared<const movie::Bytes>(
          movie::DibImageSize(header->width, header->height, header->bit_count), fill));
      for (const std::uint32_t f : frames) store.Overwrite(index, f, {blank});
    }
  } catch (...) {
    store.AbortEdit();
    throw;
  }
  store.EndEdit();
  return S_OK;
}

// A movie opened from a file cut short, about to be written over that file:
// the frames that could not be read are gone once it is. No is the default.
bool ConfirmSaveOverCutFile(const MovieFileRecord& record) {
  // The counts are unsigned, so the comparison keeps the difference from wrapping: 100 claimed and
  // 60 read gives 40, while 60 claimed and 60 read gives 0.
  const std::uint32_t lost = record.frames_claimed > record.frames_read ? record.frames_claimed - record.frames_read : 0;
  const std::string text = "The movie file " + record.name + " was cut short when it was opened: only " +
                           std::to_string(record.frames_read) + " of its " + std::to_string(record.frames_claimed) +
                           " frames could be read. Saving over it leaves only the frames that could be read; the "
                           "other " + std::to_string(lost) + " will be gone from the file for good.\n\nSave over it anyway?";
  return Ui().MessageBox(text, {}, kMbYesNo | kMbIconExclamation | kMbDefButton2) == kIdYes;
}

}  // namespace

// Type 1 keeps room for the system colours: 236 entries from 10 end at 245, which leaves 0 to 9
// and 246 to 255 for the 20 of them. An unlisted type uses the whole palette.
PaletteRange RangeOfChoice(const ColorOutputChoice& choice) {
  switch (choice.reduction_type) {
    case 1: return {10, 236};
    case 2: return {choice.segment_start, choice.segment_count};
    case 3: return {choice.map_start, choice.map_count};
    default: return {0, 256};
  }
}

// Hands back the previous chooser so that the caller can restore it. The pointer is not owned here
// and must stay valid while it is installed.
ColorOutputChooser* SetColorOutputChooser(ColorOutputChooser* chooser) {
  return std::exchange(InstalledChooser(), chooser);
}

ColorOutputChooser* GetColorOutputChooser() { return InstalledChooser(); }

HRESULT CheckFormatCanSave(const std::string& path, std::uint32_t flags, std::vector<SaveStreamEntry>& entries,
                           FourCC handler) {
  const movie::FileHandler& target = HandlerOf(path);
  // For AVI the entries are left as they came, so a handler passed in is not stored in them.
  if (&target == &movie::AviFileHandler()) return S_OK;
  std::vector<AviStreamInfo> taken;
  const bool selection = HasSelection(entries);
  bool lost = false;
  // TakesStream judges a stream against those already taken, so the order of offers can change the
  // answer. The first pass wants exactly the image channel; a stream with image and alpha bits
  // waits for the second.
  for (const bool images : {true, false}) {
    for (SaveStreamEntry& e : entries) {
      if (!e.stream || (e.channel == kChannelImage) != images) continue;
      AviStreamInfo info;
      const HRESULT status = e.stream->Info(&info);
      if (Failed(status)) return status;
      // The entry keeps the handler for ConvertStreamTo8Bit, and info carries it so that the
      // target judges the stream with the handler it would be written with.
      if (handler != 0 && info.type == kStreamTypeVideo) {
        e.handler = handler;
        info.handler = handler;
      }
      if (target.TakesStream(info, taken)) {
        taken.push_back(info);
      } else {
        e.refused = true;
        // A refused stream stays out of the write even when nothing is lost with it, but only a
        // real loss raises the warning.
        lost = lost || !LosesNothing(e, selection);
      }
    }
  }
  // Tested before the warning, so the user is not asked to accept losses for a file that cannot be
  // written at all.
  if (taken.empty()) return E_NOTIMPL;
  if (lost && (flags & kSaveNoLossWarning) == 0) {
    const std::string text = std::string(LoadMessageText(kLossWarning)) + "\n" + LostChannels(entries);
    if (Ui().MessageBox(text, {}, kMbOkCancel | kMbIconExclamation) != kIdOk) return kSaveCancelled;
  }
  return S_OK;
}

HRESULT ConvertStreamTo8Bit(int bit_depth, SaveStreamEntry& entry) {
  AviStreamInfo info;
  std::int32_t size = 0;
  // The call with a null buffer asks only for the format's size; the second call below fills a
  // buffer of that size.
  if (Failed(entry.stream->Info(&info)) || Failed(entry.stream->ReadFormat(0, nullptr, &size)) || size <= 0) {
    return E_OUTOFMEMORY;
  }
  std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
  if (Failed(entry.stream->ReadFormat(0, format.data(), &size))) return E_OUTOFMEMORY;
  const auto header = movie::ParseBitmapHeader(format);
  if (info.type != kStreamTypeVideo || !header) return S_FALSE;
  FourCC handler = entry.handler;
  if (handler == 0 && header->compression <= 2) handler = kHandlerDib;
  if (handler == 0) return S_FALSE;
  if (handler != kHandlerDib) {
    // Only the compressors we have can refuse frames of more than 8 bits.
    const std::optional<bool> takes = movie::CompressorTakesBitCount(handler, header->bit_count);
    // Reduction goes on only when the compressor is known to refuse this depth and the frames have
    // more than 8 bits. An empty answer, from a compressor that is not ours, leaves the stream as
    // it is.
    if (!takes || *takes || header->bit_count <= 8) return S_FALSE;
  } else if (bit_depth == 0 || bit_depth > 8 || bit_depth == header->bit_count) {
    // A target depth of 8 with 24-bit frames goes on to the reduction; a depth of 0 or 16, or 8
    // with frames already at 8, stops here.
    return S_FALSE;
  }
  ColorOutputChoice choice;
  // Without an installed chooser nobody is asked and the default ColorOutputChoice is used.
  if (ColorOutputChooser* chooser = GetColorOutputChooser(); chooser && !chooser->Choose(&choice)) return kSaveCancelled;
  const PaletteRange range = RangeOfChoice(choice);
  ComPtr<CMovieFrameAviStream> reduced(
      NewComObject<CMovieFrameAviStream>(entry.stream.get(), range.first, range.count, choice.dither));
  std::string why;
  // The file counts only for type 3. An empty path makes BuildPalette scan the frames instead.
  const HRESULT status = reduced->BuildPalette(choice.reduction_type == 3 ? choice.palette_file : std::string(), &why);
  if (Failed(status)) {
    // A reason is given only for a palette file. Other failures, such as a cancelled scan, go back
    // without a message.
    if (why.empty()) return status;
    Ui().MessageBox("The palette file " + choice.palette_file + " cannot be used: " + why + ".", {}, kMbOk | kMbIconExclamation);
    return kSaveCancelled;
  }
  // Detach gives up the reference without releasing it, so the stream lives on in the entry.
  entry.replacement = ComPtr<IAVIStream>(reduced.Detach());
  return S_OK;
}

HRESULT CMovieFileLayer::SaveAs(const std::string& path, std::uint32_t flags, std::uint16_t channel_mask,
                                IMovieDocument*) {
  return GuardedCall([&]() -> HRESULT {
    MovieFileRecord& record = Held();
    const std::string name = CanonicalMoviePath(path);
    const auto extension = FindExtension(path);
    if (extension && EqualsIgnoringAsciiCase(*extension, "fli") && (GetWidth() != kFliWidth || GetHeight() != kFliHeight)) {
      ShowResourceMessage(kFliSizeMessage);
      return kSaveCancelled;
    }
    const movie::FileHandler& target = HandlerOf(path);
    // One save can write several files, depending on the frame count, so each name is checked. A
    // file held by this same record is allowed: that is a plain save over itself.
    for (const std::string& file : target.TargetNames(name, GetFrameCount())) {
      const MovieFileRecord* holder = FindMovieFileRecord(file, 0);
      if (holder && holder != &record) {
        Ui().MessageBox("The file " + file + " is open in another window. Close it there, or save this movie under another name.",
                        {}, kMbOk | kMbIconExclamation);
        return kSaveCancelled;
      }
    }

    if (record.cut_short && name == record.name && !ConfirmSaveOverCutFile(record)) return kSaveCancelled;
    // Has to come before the streams are made and written, as the write would otherwise meet
    // frames whose bytes are gone.
    if (const HRESULT gone = OfferBlankFramesForGone(record); gone != S_OK) return gone;

    std::vector<SaveStreamEntry> entries;
    for (int i = 0; i < record.store->StreamCount(); ++i) {
      SaveStreamEntry e;
      e.stream = ComPtr<IAVIStream>(movie::CreateStoreStream(record.store, record.store->Stream(i).id));
      e.channel = ChannelOfStream(record.store->Stream(i).info);
      e.save_bits = static_cast<std::uint16_t>(e.channel & channel_mask);
      entries.push_back(std::move(e));
    }
    const HandlerLookup lookup = LookupFileHandler(path);
    HRESULT status = CheckFormatCanSave(path, flags, entries, lookup.handler);
    if (Failed(status)) return status;
    bool reduced = false;
    for (SaveStreamEntry& e : entries) {
      if ((e.save_bits & kChannelImage) == 0 || e.refused) continue;
      status = ConvertStreamTo8Bit(lookup.bit_depth, e);
      if (Failed(status)) return status;
      // S_FALSE passes the Failed test but means the stream was left alone, so only S_OK counts as
      // a reduction.
      reduced = reduced || status == S_OK;
    }
    std::vector<IAVIStream*> streams;
    for (SaveStreamEntry& e : entries) {
      // A palette image carries no alpha.
      if (reduced) e.save_bits = static_cast<std::uint16_t>(e.save_bits & ~kChannelAlpha);
      // These are plain pointers; entries holds the references and must outlive the Write call.
      if (e.save_bits != 0 && !e.refused) streams.push_back(e.replacement ? e.replacement.get() : e.stream.get());
    }
    if (streams.empty()) return E_NOTIMPL;
    target.Write(streams, name);
    // Reached only if Write did not throw, so a failed write keeps the old name and the cut_short
    // mark. A saved copy leaves the record as it was.
    if ((flags & kSaveCopy) == 0) {
      record.name = name;
      record.saved_changes = record.store->ChangeCount();
      record.cut_short = false;
      channel_mask_ = static_cast<std::uint16_t>(channel_mask & record.channels);
    }
    return S_OK;
  });
}

}  // namespace mosaro
