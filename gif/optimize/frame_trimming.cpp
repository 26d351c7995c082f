// The frame edits the optimiser builds on: cutting a transparent frame's transparent borders away,
// and making a frame's pixels transparent where they repeat the frame before it, where that
// makes the frame smaller.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "gif/extensions.h"
#include "gif/image.h"
#include "gif/subimage.h"
#include "gif/threads.h"

namespace gif {

void TGIFSubImage::Crop() {
  if (!transparent_ || !gce_ || IsEmpty()) return;
  Materialize();
  const std::uint8_t t = gce_->GetTransparentColorIndex();
  const int w = width_, h = height_;
  auto opaque = [&](int x, int y) { return pixels_[static_cast<std::size_t>(y) * w + x] != t; };
  int first = -1, last = -1;
  for (int x = 0; x < w && first < 0; ++x)
    for (int y = 0; y < h; ++y)
      if (opaque(x, y)) {
        first = x;
        break;
      }
  if (first < 0) {
    Clear();
    return;
  }
  for (int x = w - 1; x >= first && last < 0; --x)
    for (int y = 0; y < h; ++y)
      if (opaque(x, y)) {
        last = x;
        break;
      }
  int top = -1, bottom = -1;
  for (int y = 0; y < h && top < 0; ++y)
    for (int x = first; x <= last; ++x)
      if (opaque(x, y)) {
        top = y;
        break;
      }
  for (int y = h - 1; y >= top && bottom < 0; --y)
    for (int x = first; x <= last; ++x)
      if (opaque(x, y)) {
        bottom = y;
        break;
      }
  const int nw = last - first + 1, nh = bottom - top + 1;
  if (nw == w && nh == h) return;
  PixelBytes cut(static_cast<std::size_t>(nw) * nh);
  for (int y = 0; y < nh; ++y)
    std::memcpy(cut.data() + static_cast<std::size_t>(y) * nw, pixels_.data() + static_cast<std::size_t>(y + top) * w + first,
                static_cast<std::size_t>(nw));
  left_ = static_cast<std::uint16_t>(left_ + first);
  top_ = static_cast<std::uint16_t>(top_ + top);
  width_ = static_cast<std::uint16_t>(nw);
  height_ = static_cast<std::uint16_t>(nh);
  pixels_ = std::move(cut);
  NewPixels();
  FreeBitmap();
}

void TGIFSubImage::Merge(TGIFSubImage* previous) {
  if (!previous || previous == this || IsEmpty() || previous->IsEmpty()) return;
  if (previous->gce_ && (previous->gce_->GetDisposal() == dmBackground || previous->gce_->GetDisposal() == dmPrevious))
    return;
  Materialize();
  previous->Materialize();
  TGIFImage* image = Image();
  TColor reference = 0x808080;
  if (image && image->Images().GetCount() > 0) {
    TGIFSubImage* first = image->Images().GetFrame(0);
    if (!first->IsEmpty() && first->GetWidth() > 1) {
      const Bitmap& bm = first->GetBitmap();
      reference = RgbToColor(bm.Colors()[bm.Scanline(first->GetHeight() - 1)[1]]);
    }
  }
  const TRect a = GetBoundsRect(), b = previous->GetBoundsRect();
  const TRect both{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom)};
  if (both.IsEmpty()) return;

  const bool wasTransparent = transparent_ && gce_;
  TGIFColorMap& mine = GetActiveColorMap();
  TGIFColorMap& theirs = previous->GetActiveColorMap();
  if (!wasTransparent && !(mine.GetCount() >= 1 && mine.GetCount() <= 255)) return;
  const bool prevTransparent = previous->transparent_ && previous->gce_;
  const int prevIndex = prevTransparent ? previous->gce_->GetTransparentColorIndex() : -1;
  const int tindex = wasTransparent ? gce_->GetTransparentColorIndex() : -1;
  // Each index's colour, 0 past the table's end; the frame's own transparent index and the one
  // below it take values no 24-bit colour has, so that pixels of either never repeat.
  std::array<TColor, 256> mineColour{}, theirColour{};
  for (int i = 0; i < 256; ++i) {
    mineColour[static_cast<std::size_t>(i)] = i < mine.GetCount() ? TGIFColorMap::RGBToColor(mine.Entry(i)) : 0u;
    theirColour[static_cast<std::size_t>(i)] = i < theirs.GetCount() ? TGIFColorMap::RGBToColor(theirs.Entry(i)) : 0u;
  }
  if (tindex >= 0) mineColour[static_cast<std::size_t>(tindex)] = 0xFFFFFFFFu;
  if (prevIndex >= 0) theirColour[static_cast<std::size_t>(prevIndex)] = 0xFFFFFFFEu;

  // Which pixels repeat what lies below them.
  std::vector<std::uint8_t> repeats(pixels_.size(), 0);
  bool any = false;
  const std::size_t across = static_cast<std::size_t>(both.Right - both.Left);
  for (int y = both.Top; y < both.Bottom; ++y) {
    const std::size_t at = static_cast<std::size_t>(y - top_) * width_ + static_cast<std::size_t>(both.Left - left_);
    const std::uint8_t* mineRow = pixels_.data() + at;
    const std::uint8_t* theirRow = previous->pixels_.data() +
                                   static_cast<std::size_t>(y - previous->top_) * previous->width_ +
                                   static_cast<std::size_t>(both.Left - previous->left_);
    std::uint8_t* repeatRow = repeats.data() + at;
    std::uint8_t rowAny = 0;
    for (std::size_t x = 0; x < across; ++x) {
      const std::uint8_t same = mineColour[mineRow[x]] == theirColour[theirRow[x]];
      repeatRow[x] = same;
      rowAny |= same;
    }
    any = any || rowAny != 0;
  }
  if (!any) return;

  int index = tindex;
  if (index < 0) {
    // The transparent index must be one that no remaining pixel shows, or those
    // pixels would vanish too.
    std::array<bool, 256> used{};
    for (std::size_t i = 0; i < pixels_.size(); ++i)
      if (!repeats[i]) used[pixels_[i]] = true;
    const int preferred = mine.IndexOf(reference);
    if (preferred >= 0 && !used[static_cast<std::size_t>(preferred)]) {
      index = preferred;
    } else {
      for (int i = 0; i < mine.GetCount(); ++i)
        if (!used[static_cast<std::size_t>(i)]) {
          index = i;
          break;
        }
      if (index < 0) index = mine.Add(reference);
    }
  }
  NewPixels();
  for (std::size_t i = 0; i < pixels_.size(); ++i)
    if (repeats[i]) pixels_[i] = static_cast<std::uint8_t>(index);
  if (!wasTransparent) {
    TGIFGraphicControlExtension* gce = gce_;
    if (!gce) {
      gce = new TGIFGraphicControlExtension(this);
      extensions_.Add(gce);
    }
    gce->SetTransparentColorIndex(index);
    gce->SetTransparent(true);
  }
  FreeBitmap();
}

// What a merge may change, to go back to exactly, and the frame's data on either side.
struct TGIFSubImage::MergeTrial {
  TGIFSubImage* frame = nullptr;
  TGIFSubImage* previous = nullptr;
  PreparedData unmerged, merged;
  std::size_t without = 0;
  enum { Waiting, Unchanged, Weigh } state = Waiting;
  std::uint64_t id = 0;
  std::uint16_t left = 0, top = 0, width = 0, height = 0;
  TGIFColorMap* table = nullptr;
  int tableCount = 0;
  bool tableSorted = false;
  bool tableGrew = false;
  bool hadControl = false, wasTransparent = false;
  int oldIndex = 0;
  PixelBytes kept;
};

namespace {
// Frames cut and weighed ahead of their merge, for each encoding thread.
constexpr std::size_t kTrialsPerThread = 4;
}  // namespace

void TGIFSubImage::UndoMerge(MergeTrial& t) {
  left_ = t.left;
  top_ = t.top;
  width_ = t.width;
  height_ = t.height;
  pixels_ = std::move(t.kept);
  pixelsId_ = t.id;
  // Only a colour this merge added goes; frames merged after it may have added their own.
  if (t.tableGrew) {
    while (t.table->GetCount() > t.tableCount) t.table->Delete(t.table->GetCount() - 1);
    t.table->SetOptimized(t.tableSorted);
  }
  if (!t.hadControl) {
    if (gce_) extensions_.Delete(extensions_.IndexOf(gce_));
  } else if (!t.wasTransparent && gce_) {
    gce_->SetTransparent(false);
    if (t.oldIndex < t.tableCount || t.tableCount == 0) gce_->SetTransparentColorIndex(t.oldIndex);
  }
  FreeBitmap();
}

void TGIFSubImage::MergeIfSmaller(std::span<const MergePair> pairs, const std::function<void(TGIFSubImage&)>& trim,
                                  const std::function<void()>& done) {
  if (pairs.empty()) return;
  TGIFImage* image = pairs.front().Frame->Image();
  const int threads = image ? std::max(1, image->Images().EncodingThreads()) : 1;
  const std::size_t window = static_cast<std::size_t>(threads) * kTrialsPerThread;
  // Encodes the data of the trials' frames as they are now, side by side; what fails here is
  // encoded again by WrittenSize, which reports it.
  auto prepare = [threads](const std::vector<MergeTrial*>& trials, PreparedData MergeTrial::*side) {
    const int count = static_cast<int>(trials.size());
    RunOnThreads(count, std::min(threads, count), [&](int k) {
      MergeTrial& t = *trials[static_cast<std::size_t>(k)];
      try {
        if (t.frame->WritesPixels()) t.frame->PrepareData(t.*side);
      } catch (...) {
        (t.*side).Ready = false;
      }
    });
  };
  // Frames cut and weighed as they are, in order, whose merge has not been decided.
  std::deque<MergeTrial> pending;
  std::size_t next = 0;
  std::vector<MergeTrial*> work;
  while (next < pairs.size() || !pending.empty()) {
    // Cutting a frame before the frame above it is merged against it changes nothing there:
    // the cut takes away only transparent pixels, which the merge leaves alone.
    work.clear();
    while (pending.size() < window && next < pairs.size()) {
      const MergePair& pair = pairs[next++];
      if (trim) trim(*pair.Frame);
      if (pair.Frame->IsEmpty()) {
        if (done) done();
        continue;
      }
      pair.Frame->Materialize();
      MergeTrial& t = pending.emplace_back();
      t.frame = pair.Frame;
      t.previous = pair.Previous;
      work.push_back(&t);
    }
    prepare(work, &MergeTrial::unmerged);
    for (MergeTrial* t : work) t->without = t->frame->WrittenSize(t->unmerged);

    // The merges in turn. One that adds a colour to the table the frames share decides the
    // merges after it (they may take that colour): they wait until it is weighed.
    work.clear();
    std::size_t merged = 0;
    while (merged < pending.size()) {
      MergeTrial& t = pending[merged++];
      TGIFSubImage& f = *t.frame;
      t.id = f.pixelsId_;
      t.left = f.left_, t.top = f.top_, t.width = f.width_, t.height = f.height_;
      t.table = &f.GetActiveColorMap();
      t.tableCount = t.table->GetCount();
      t.tableSorted = t.table->GetOptimized();
      t.hadControl = f.gce_ != nullptr;
      t.wasTransparent = f.transparent_;
      t.oldIndex = f.gce_ ? f.gce_->GetTransparentColorIndex() : 0;
      t.kept = f.pixels_;
      f.Merge(t.previous);
      if (f.pixelsId_ == t.id) {  // nothing repeated
        t.state = MergeTrial::Unchanged;
        t.kept = PixelBytes();
        continue;
      }
      if (trim) trim(f);
      t.tableGrew = t.table->GetCount() > t.tableCount;
      const bool shared = t.table != &f.colorMap_;
      if (shared && ColorsToBits(t.table->GetCount()) > ColorsToBits(t.tableCount)) {
        f.UndoMerge(t);
        t.state = MergeTrial::Unchanged;
        continue;
      }
      t.state = MergeTrial::Weigh;
      work.push_back(&t);
      if (shared && t.tableGrew) break;
    }
    prepare(work, &MergeTrial::merged);
    for (; merged > 0; --merged) {
      MergeTrial& t = pending.front();
      TGIFSubImage& f = *t.frame;
      if (t.state == MergeTrial::Weigh && f.WrittenSize(t.merged) < t.without) {
        f.HoldData(t.merged);
      } else {
        if (t.state == MergeTrial::Weigh) f.UndoMerge(t);
        f.HoldData(t.unmerged);
      }
      pending.pop_front();
      if (done) done();
    }
  }
}

}  // namespace gif
