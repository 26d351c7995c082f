/*
 * Edits GIF colour tables so that pixel indices still name the same colours after an entry is
 * deleted. PaletteEditSession works on a copy of one table and keeps two index arrays: where_ maps
 * each original entry to its current index, and origin_ maps each current entry back to its
 * original, with -1 meaning none. Map() turns where_ into the index map that ApplyGlobalTableEdit
 * uses to rewrite pixels. Every edit first records its undo step through Recorded and changes
 * nothing if that fails. A local deletion records the whole animation, because it moves pixel
 * values.
 */
#include "editor/model/palette_edits.h"

#include "editor/model/document.h"
#include "editor/model/undo_records.h"

#include <utility>

namespace movinta::editor {

using gif::TGIFColorMap;
using gif::TGIFImage;
using gif::TGIFSubImage;

namespace {
// With frameIndex >= 0, f runs on that frame alone, and only if it exists. With a negative index,
// f runs on every frame whose own table is empty, which are the frames drawn with the global
// table.
template <typename F>
void ForEachUser(TGIFImage& image, int frameIndex, F&& f) {
  const int frames = image.Images().GetCount();
  if (frameIndex >= 0) {
    if (frameIndex < frames) f(*image.Images().GetFrame(frameIndex));
    return;
  }
  for (int i = 0; i < frames; ++i) {
    TGIFSubImage* frame = image.Images().GetFrame(i);
    if (frame->ColorMap().GetCount() == 0) f(*frame);
  }
}

// A negative index gives the global table. Otherwise it gives the frame's active table, or null
// when the frame does not exist.
TGIFColorMap* TableOf(TGIFImage& image, int frameIndex) {
  if (frameIndex < 0) return &image.GetGlobalColorMap();
  if (frameIndex >= image.Images().GetCount()) return nullptr;
  return &image.Images().GetFrame(frameIndex)->GetActiveColorMap();
}
}  // namespace

// A frame without its own table is drawn with the global table. Remapping it alone would leave the
// other frames that share that table unmapped, so the call is widened to all of them.
void RemapTableUsers(TGIFImage& image, int frameIndex, const IndexMap& map) {
  // A frame with its own table is drawn with it; asking for it by index means that table.
  if (frameIndex >= 0 && frameIndex < image.Images().GetCount() &&
      image.Images().GetFrame(frameIndex)->ColorMap().GetCount() == 0) {
    ForEachUser(image, -1, [&](TGIFSubImage& f) { RemapFrame(f, map); });
    return;
  }
  ForEachUser(image, frameIndex, [&](TGIFSubImage& f) { RemapFrame(f, map); });
}

// The search stops at the first hit. That hit is either a transparency index equal to index on a
// transparent frame, or any pixel byte equal to index in any frame that uses the table.
bool PaletteEntryUsed(TGIFImage& image, int frameIndex, int index) {
  if (frameIndex >= 0 && frameIndex < image.Images().GetCount() &&
      image.Images().GetFrame(frameIndex)->ColorMap().GetCount() == 0)
    frameIndex = -1;
  bool used = false;
  ForEachUser(image, frameIndex, [&](TGIFSubImage& f) {
    if (used) return;
    if (f.Transparent() && f.GraphicControlExtension() &&
        f.GraphicControlExtension()->GetTransparentColorIndex() == index) {
      used = true;
      return;
    }
    const std::uint8_t* p = std::as_const(f).Data();
    for (std::size_t i = 0, n = f.DataSize(); i < n; ++i)
      if (p[i] == index) {
        used = true;
        return;
      }
  });
  return used;
}

namespace {
// Returns the lowest other index holding an equal colour, or -1 when the colour appears only once.
int OtherEntryOfSameColor(const TGIFColorMap& table, int index) {
  const gif::TGIFColor& c = table.Entry(index);
  for (int i = 0; i < table.GetCount(); ++i)
    if (i != index && table.Entry(i) == c) return i;
  return -1;
}
}  // namespace

// An out-of-range index is never required. An entry that has a twin is not required either,
// because its pixels can move to the twin.
bool PaletteEntryRequired(TGIFImage& image, int frameIndex, int index) {
  TGIFColorMap* table = TableOf(image, frameIndex);
  if (!table || index < 0 || index >= table->GetCount()) return false;
  if (OtherEntryOfSameColor(*table, index) >= 0) return false;
  return PaletteEntryUsed(image, frameIndex, index);
}

// Example: deleting entry 3 when entry 5 has the same colour. Entries 4 to 255 shift down by one,
// and 3 maps to 5-1 = 4, the twin's new place. Without a twin, 3 maps to 0.
IndexMap MapAfterDelete(const TGIFColorMap& table, int index) {
  IndexMap map = IdentityIndexMap();
  const int count = table.GetCount();
  if (index < 0 || index >= count) return map;
  const int twin = OtherEntryOfSameColor(table, index);
  for (int i = index + 1; i < 256; ++i) map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i - 1);
  const int target = twin < 0 ? 0 : (twin > index ? twin - 1 : twin);
  map[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(target);
  return map;
}

// ---- PaletteEditSession

PaletteEditSession::PaletteEditSession(TGIFImage* image, int frameIndex) : image_(image), frameIndex_(frameIndex) {
  // A value of -1 marks a slot with no entry, either not yet used or deleted.
  where_.fill(-1);
  origin_.fill(-1);
  if (!image_) return;
  if (TGIFColorMap* table = TableOf(*image_, frameIndex_); table && table->GetCount() > 0) {
    copy_.Assign(*table);
    // Pixels of a frame without its own table follow the global one.
    if (frameIndex_ >= 0 && &image_->GetGlobalColorMap() == table) frameIndex_ = -1;
  }
  // Without a usable table, the copy stays empty and originalCount_ is 0, so no original entry is
  // tracked.
  copy_.Frame = frameIndex_;
  originalCount_ = copy_.GetCount();
  for (int i = 0; i < originalCount_; ++i) {
    where_[static_cast<std::size_t>(i)] = i;
    origin_[static_cast<std::size_t>(i)] = i;
  }
}

PaletteEditSession::PaletteEditSession(const PaletteEditSession& other)
    : image_(other.image_), frameIndex_(other.frameIndex_), originalCount_(other.originalCount_),
      where_(other.where_), origin_(other.origin_), deleted_(other.deleted_) {
  copy_.Assign(other.copy_);
  // Frame is copied on its own, next to the Assign call.
  copy_.Frame = other.copy_.Frame;
}

bool PaletteEditSession::AddColor(gif::TColor color) {
  // A GIF colour table holds at most 256 entries.
  if (copy_.GetCount() >= 256) return false;
  const int index = copy_.Add(color);
  // An added entry has no original, so pixels can never map to it.
  origin_[static_cast<std::size_t>(index)] = -1;
  return true;
}

void PaletteEditSession::SetColor(int index, gif::TColor color) {
  if (index >= 0 && index < copy_.GetCount()) copy_.SetColor(index, color);
}

bool PaletteEditSession::CanDelete(int index) const {
  if (index < 0 || index >= copy_.GetCount()) return false;
  if (OtherEntryOfSameColor(copy_, index) >= 0) return true;
  const int original = origin_[static_cast<std::size_t>(index)];
  // Without a twin, the entry can be deleted if it is new, if there is no image, or if no pixel
  // uses its original index.
  return original < 0 || !image_ || !PaletteEntryUsed(*image_, frameIndex_, original);
}

bool PaletteEditSession::Delete(int index) {
  if (!CanDelete(index)) return false;
  const IndexMap step = MapAfterDelete(copy_, index);
  for (int o = 0; o < originalCount_; ++o) {
    int& w = where_[static_cast<std::size_t>(o)];
    if (w < 0) continue;
    // This checks the twins before copy_ loses the entry. An original whose only colour is going
    // loses its place, and Map sends it to 0.
    if (w == index && OtherEntryOfSameColor(copy_, index) < 0) {
      w = -1;
      continue;
    }
    w = step[static_cast<std::size_t>(w)];
  }
  const int count = copy_.GetCount();
  // origin_ shifts down in step with copy_, and the freed last slot gets -1.
  for (int i = index; i + 1 < count; ++i) origin_[static_cast<std::size_t>(i)] = origin_[static_cast<std::size_t>(i + 1)];
  origin_[static_cast<std::size_t>(count - 1)] = -1;
  copy_.Delete(index);
  deleted_ = true;
  return true;
}

// Gives each original index its current one. Indices that were deleted or never existed map to 0.
IndexMap PaletteEditSession::Map() const {
  IndexMap map{};
  for (int o = 0; o < 256; ++o) {
    const int w = where_[static_cast<std::size_t>(o)];
    map[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(w < 0 ? 0 : w);
  }
  return map;
}

EditResult ApplyGlobalTableEdit(TMDIChild& document, TGIFImage& image, const PaletteEditSession& session,
                                const QString& caption) {
  EditResult out;
  // A deletion changes pixels, so the whole animation is recorded. Otherwise only the global
  // palette is recorded.
  const bool remap = session.DeletedAny();
  if (!Recorded(out, [&] {
        if (remap)
          RecordAnimationChange(document, -1, caption);
        else
          RecordGlobalPaletteChange(document, caption);
      }))
    return out;
  // The pixels are remapped while the old table still decides which frames use it.
  if (remap) RemapTableUsers(image, -1, session.Map());
  image.GetGlobalColorMap().Assign(session.Copy());
  // Each frame's bitmap is freed, because any frame may draw with the changed table.
  for (int i = 0; i < image.Images().GetCount(); ++i) image.Images().GetFrame(i)->FreeBitmap();
  document.SetModified(true);
  out.Outcome = EditOutcome::Applied;
  return out;
}

// ---- A frame's local table

namespace {
TGIFSubImage* FrameOf(TGIFImage& image, int index) {
  if (index < 0 || index >= image.Images().GetCount()) return nullptr;
  return image.Images().GetFrame(index);
}
}  // namespace

EditResult AddLocalTableColor(TMDIChild& document, TGIFImage& image, int frameIndex, gif::TColor color,
                              const QString& caption) {
  EditResult out;
  TGIFSubImage* frame = FrameOf(image, frameIndex);
  // Only frames that already have their own non-empty table with room for one more entry take a
  // colour.
  if (!frame || frame->ColorMap().GetCount() == 0 || frame->ColorMap().GetCount() >= 256) return out;
  // The new entry's index is the current count. It is recorded before the add, so undo removes the
  // last entry.
  const int index = frame->ColorMap().GetCount();
  if (!Recorded(out, [&] { RecordColorAdded(document, frameIndex, index, color, caption); })) return out;
  frame->ColorMap().Add(color);
  frame->FreeBitmap();
  document.SetModified(true);
  out.Outcome = EditOutcome::Applied;
  return out;
}

EditResult ChangeLocalTableColor(TMDIChild& document, TGIFImage& image, int frameIndex, int index,
                                 gif::TColor color, const QString& caption) {
  EditResult out;
  TGIFSubImage* frame = FrameOf(image, frameIndex);
  if (!frame || index < 0 || index >= frame->ColorMap().GetCount()) return out;
  const gif::TColor old = frame->ColorMap().GetColor(index);
  // An unchanged colour records nothing and returns the default outcome.
  if (old == color) return out;
  if (!Recorded(out, [&] { RecordColorChanged(document, frameIndex, index, old, caption); })) return out;
  frame->ColorMap().SetColor(index, color);
  frame->FreeBitmap();
  document.SetModified(true);
  out.Outcome = EditOutcome::Applied;
  return out;
}

EditResult DeleteLocalTableColor(TMDIChild& document, TGIFImage& image, int frameIndex, int index,
                                 const QString& caption) {
  EditResult out;
  TGIFSubImage* frame = FrameOf(image, frameIndex);
  if (!frame || index < 0 || index >= frame->ColorMap().GetCount()) return out;
  TGIFColorMap& table = frame->ColorMap();
  // Refused is set here so that each early return below carries it. The range check above leaves
  // the default outcome.
  out.Outcome = EditOutcome::Refused;
  if (table.GetOptimized()) {
    out.Message = QStringLiteral(
        "The palette is already optimized to the minimum number of colors used. Use the optimization wizard to "
        "remove the local palette.");
    return out;
  }
  // A table of two or fewer entries is never shrunk.
  if (table.GetCount() <= 2 || PaletteEntryRequired(image, frameIndex, index)) {
    out.Message = QStringLiteral("This color is required by the image and cannot be removed.");
    return out;
  }
  // The later entries move down, so the pixels move with them: only the whole animation undoes that.
  if (!Recorded(out, [&] { RecordAnimationChange(document, frameIndex, caption); })) return out;
  const IndexMap map = MapAfterDelete(table, index);
  // The pixels are remapped before the delete, while the map still matches the old indices.
  RemapFrame(*frame, map);
  table.Delete(index);
  frame->FreeBitmap();
  document.SetModified(true);
  out.Outcome = EditOutcome::Applied;
  return out;
}

}  // namespace movinta::editor
