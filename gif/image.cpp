// The animation: settings, whole-stream loading and saving, copying, the still
// picture and drawing.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "gif/address_space.h"
#include "gif/color/palettes.h"
#include "gif/extensions.h"
#include "gif/held_file.h"
#include "gif/image.h"
#include "gif/texts.h"
#include "gif/threads.h"

namespace gif {

namespace {

// Zero marks a quantity that could not be measured; MemoryBudgetFor treats any argument equal to
// it as absent rather than as a real zero.
constexpr std::uint64_t kUnknown = 0;

// Total memory as page count times page size; sysconf returns -1 on failure, so any non-positive
// answer gives kUnknown.
std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return kUnknown;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Reads "key value" pairs from /proc/meminfo and discards the rest of each line (the unit), until
// MemAvailable:, whose value is in kilobytes: 2048000 becomes 2097152000 bytes. An unreadable file
// or a missing key gives kUnknown.
std::uint64_t AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  while (meminfo >> key >> kilobytes) {
    if (key == "MemAvailable:") return kilobytes * 1024;
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return kUnknown;
}

// What the process maps now: libraries, stacks, heap arenas and data alike count against RLIMIT_AS.
std::uint64_t MappedNow() {
  // The first statm field is the process size in pages; a failed read gives 0, so only
  // AddressSpaceReserve is taken off the limit.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (!(statm >> pages) || pageSize <= 0) return 0;
  return pages * static_cast<std::uint64_t>(pageSize);
}

// Bytes held by every live TGIFMemoryCharge across all images and threads; constructors add to it
// with compare-exchange and Release subtracts.
std::atomic<std::uint64_t> chargesHeld{0};

}  // namespace

// Starts unbounded and narrows term by term. Example: 16 GiB physical and 3 GiB available give
// min(4, 3) = 3 GiB; a 2 GiB limit with 1 GiB mapped then gives 2 GiB - 1.25 GiB = 768 MiB. A
// limit at or below mapped plus the reserve gives 0.
std::uint64_t TGIFImage::MemoryBudgetFor(std::uint64_t physical, std::uint64_t available, std::uint64_t limit,
                                         std::uint64_t mapped) {
  std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
  if (physical != kUnknown) budget = physical / 4;
  if (available != kUnknown) budget = std::min(budget, available);
  if (limit != kUnknown) {
    const std::uint64_t taken = mapped + AddressSpaceReserve;
    budget = std::min(budget, limit > taken ? limit - taken : 0);
  }
  // Only when no term was known does the budget stay at the maximum, and 1 GiB is used instead; a
  // known term that leaves 0 stays 0.
  return budget == std::numeric_limits<std::uint64_t>::max() ? 1ull << 30 : budget;
}

namespace {

// Measures the machine once; the other TGIFDefaults fields keep their declared values.
TGIFDefaults MachineDefaults() {
  TGIFDefaults defaults;
  defaults.MemoryBudget =
      TGIFImage::MemoryBudgetFor(PhysicalMemory(), AvailableMemory(), AddressSpaceLimit(), MappedNow());
  return defaults;
}

}  // namespace

// The function-local static is built on the first call, from whichever thread makes it. The
// constructor copies from it, so editing the returned reference affects only images constructed
// later.
TGIFDefaults& GIFDefaults() {
  static TGIFDefaults defaults = MachineDefaults();
  return defaults;
}

namespace {
// Taken during static start-up, as the machine is before the program maps anything of its own.
[[maybe_unused]] const bool defaultsTaken = (GIFDefaults(), true);
}  // namespace

// With no address-space limit there is no bound, so a load's min with MemoryBudget leaves
// MemoryBudget. Otherwise only the limit term counts, with the mapping measured now rather than at
// start-up.
std::uint64_t TGIFImage::AddressSpaceBudgetNow() {
  const std::uint64_t limit = AddressSpaceLimit();
  return limit == kUnknown ? std::numeric_limits<std::uint64_t>::max() : MemoryBudgetFor(kUnknown, kUnknown, limit, MappedNow());
}

// The still picture is counted at no more than MaxFramePixels pixels, since GetBitmap refuses a
// larger one. Example: a 100x100 screen with one 100x100 frame costs 40000 + 21300 = 61300 bytes.
std::uint64_t TGIFImage::MemoryCost() const {
  std::uint64_t cost = std::min(ScreenMemoryCost(GetWidth(), GetHeight()), ScreenMemoryCost(1, 1) * MaxFramePixels);
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* frame = images_.GetFrame(i);
    cost += FrameMemoryCost(frame->GetWidth(), frame->GetHeight());
  }
  return cost;
}

// Reserves bytes atomically against the shared total. The tests run in an order that keeps every
// subtraction from wrapping: cost first, then bytes, then held. A failed exchange reloads held and
// reruns the test. Example: budget 100 MiB, cost 60, held 30 and bytes 20 are refused, since 30 >
// 100 - 60 - 20.
TGIFMemoryCharge::TGIFMemoryCharge(const TGIFImage& image, std::uint64_t bytes) {
  const std::uint64_t budget = image.MemoryBudget, cost = image.MemoryCost();
  std::uint64_t held = chargesHeld.load();
  do {
    if (cost > budget || bytes > budget - cost || held > budget - cost - bytes) GIFError(texts::MemoryBudgetExceeded);
  } while (!chargesHeld.compare_exchange_weak(held, held + bytes));
  // Set only after the exchange succeeds, so a refused charge has nothing to give back.
  bytes_ = bytes;
}

// Turns a refusal into a message naming the screen size, the bytes asked for rounded up to whole
// MiB, and what is left rounded down. Example: 5 MiB + 1 byte reports 6. The amount left is read
// again, so it may differ from what the refused attempt saw.
TGIFMemoryCharge TGIFMemoryCharge::ForScreen(const TGIFImage& image, std::uint64_t bytes) {
  try {
    return TGIFMemoryCharge(image, bytes);
  } catch (const GIFException&) {
    const std::uint64_t budget = image.MemoryBudget, taken = image.MemoryCost() + chargesHeld.load();
    const std::uint64_t left = budget > taken ? budget - taken : 0;
    char message[256];
    std::snprintf(message, sizeof message, texts::ScreenMemoryExceeded, image.GetWidth(), image.GetHeight(),
                  static_cast<unsigned long long>((bytes + (1 << 20) - 1) >> 20),
                  static_cast<unsigned long long>(left >> 20));
    GIFError(message);
  }
}

// Zeroes the source, so exactly one object gives the bytes back.
TGIFMemoryCharge::TGIFMemoryCharge(TGIFMemoryCharge&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}

// Gives back its own bytes before taking the other's; a self-move changes nothing.
TGIFMemoryCharge& TGIFMemoryCharge::operator=(TGIFMemoryCharge&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

TGIFMemoryCharge::~TGIFMemoryCharge() { Release(); }

// The exchange zeroes bytes_, so a second Release or the later destructor subtracts 0.
void TGIFMemoryCharge::Release() noexcept { chargesHeld -= std::exchange(bytes_, 0); }

std::uint64_t TGIFMemoryCharge::Held() noexcept { return chargesHeld.load(); }

// Negative sizes count as 0, which also keeps the unsigned casts from wrapping.
std::uint64_t TGIFImage::ScreenMemoryCost(int width, int height) {
  // The still picture: 32 bits per pixel.
  return static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0)) * 4;
}

// Mask rows round up to whole bytes. Example: 10x3 gives 2*30 + 2*3 = 66.
std::uint64_t TGIFImage::FrameMemoryCost(int width, int height) {
  // Pixels, the rendered 8-bit bitmap and its 1-bit mask.
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 0)), h = static_cast<std::uint64_t>(std::max(height, 0));
  return 2 * w * h + (w + 7) / 8 * h;
}

// The limit is the smaller of MemoryBudget and the address-space budget taken when the load began;
// the bytes stay added even when this raises.
void TGIFImage::ChargeLoad(std::uint64_t bytes) {
  loadCharged_ += bytes;
  if (loadCharged_ > std::min(MemoryBudget, loadBudget_)) GIFError(texts::MemoryBudgetExceeded);
}

// Copies the current defaults. header_ is built in the initialiser list, before Clear, which uses
// it.
TGIFImage::TGIFImage()
    : MaxFramePixels(GIFDefaults().MaxFramePixels), MemoryBudget(GIFDefaults().MemoryBudget), images_(this), header_(std::make_unique<TGIFHeader>(this)) {
  Clear();
}

// The observer is told first, so a reader lets go before the frames, and then the header, are
// freed.
TGIFImage::~TGIFImage() {
  FramesGoing();
  images_.Clear();
  header_.reset();
}

// Resets to an empty 0x0 image with no global colour table. SetPalette({}) leaves hasPalette_
// false, because an empty palette means none.
void TGIFImage::Clear() {
  FramesGoing();
  FreeDrawState();
  images_.Clear();
  header_->ColorMap().Clear();
  header_->SetWidth(0);
  header_->SetHeight(0);
  header_->Prepare();
  SetPalette({});
}

// The cached still picture is dropped, because the new frame may be the first one it was made
// from.
int TGIFImage::Add(TGIFSubImage* frame) {
  const int index = images_.Add(frame);
  FreeDrawState();
  Changed();
  return index;
}

// The frame is deleted here if Assign throws, because Add has not yet taken ownership.
int TGIFImage::Add(const Bitmap& source) {
  auto* frame = new TGIFSubImage(this);
  try {
    frame->Assign(source);
  } catch (...) {
    delete frame;
    throw;
  }
  return Add(frame);
}

// Frames are checked against the unclamped value first. Example: a frame whose right edge is 120
// refuses 100, while 70000 passes and is stored as 65535. An unchanged width raises no change
// event.
void TGIFImage::SetWidth(int value) {
  for (int i = 0; i < images_.GetCount(); ++i)
    if (value < images_.GetFrame(i)->GetBoundsRect().Right) GIFError(texts::WidthTooSmall);
  value = std::clamp(value, 0, 0xFFFF);
  if (value == header_->GetWidth()) return;
  header_->SetWidth(static_cast<std::uint16_t>(value));
  FreeDrawState();
  Changed();
}

// The same as SetWidth, with the frames' bottom edges.
void TGIFImage::SetHeight(int value) {
  for (int i = 0; i < images_.GetCount(); ++i)
    if (value < images_.GetFrame(i)->GetBoundsRect().Bottom) GIFError(texts::HeightTooSmall);
  value = std::clamp(value, 0, 0xFFFF);
  if (value == header_->GetHeight()) return;
  header_->SetHeight(static_cast<std::uint16_t>(value));
  FreeDrawState();
  Changed();
}

// Returns gvUnknown without frames; scanning stops as soon as the running maximum reaches gv89a.
int TGIFImage::GetVersion() const {
  int version = gvUnknown;
  for (int i = 0; i < images_.GetCount() && version != gv89a; ++i)
    version = std::max(version, images_.GetFrame(i)->GetVersion());
  return version;
}

// True as soon as any frame has a graphic control extension with transparency set.
bool TGIFImage::IsTransparent() const {
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFGraphicControlExtension* gce = images_.GetFrame(i)->GraphicControlExtension();
    if (gce && gce->GetTransparent()) return true;
  }
  return false;
}

// Rendered bitmaps and palettes depend on these options, so a real change flushes them.
void TGIFImage::SetDrawOptions(std::uint16_t options) {
  if (options == drawOptions_) return;
  drawOptions_ = options;
  FlushRenderState();
  Changed();
}

// A value outside 3..8 raises and leaves the old setting.
void TGIFImage::SetColorReductionBits(int bits) {
  if (bits < 3 || bits > 8) GIFError(texts::InvalidBitsPerPixel);
  colorReductionBits_ = bits;
}

// goAutoDither would need a palette device, which is never the case here. The defaults (0x060F)
// set both goDither and goAutoDither, so an image with default options does not dither.
bool TGIFImage::ShouldDither() const {
  // Displays here are never palette devices, so "dither only on palette
  // displays" never dithers.
  constexpr bool paletteDevice = false;
  return (drawOptions_ & goDither) && (!(drawOptions_ & goAutoDither) || paletteDevice);
}

// Drops every cached rendering and palette. Then, for a lone frame with no global table, the
// frame's local table becomes the global one and the local table is emptied.
void TGIFImage::FlushRenderState() {
  FreeDrawState();
  SetPalette({});
  for (int i = 0; i < images_.GetCount(); ++i) {
    TGIFSubImage* frame = images_.GetFrame(i);
    frame->FreeBitmap();
    frame->SetPalette({});
  }
  // For a single frame only, and only while the global table is still empty.
  if (header_->ColorMap().GetCount() == 0 && images_.GetCount() == 1) {
    TGIFSubImage* frame = images_.GetFrame(0);
    header_->ColorMap().Assign(frame->ColorMap());
    frame->ColorMap().Clear();
  }
}

// While a load holds warnings back, they queue in arrival order with their sender and severity.
void TGIFImage::Warning(const void* sender, int severity, const std::string& message) {
  if (heldWarnings_) {
    heldWarnings_->push_back({sender, severity, message});
    return;
  }
  if (OnWarning) OnWarning(sender, severity, message);
}

void TGIFImage::Progress(const void* sender, TProgressStage stage, int percent, bool redrawNow,
                         const std::string& message) {
  if (OnProgress) OnProgress(sender, stage, percent, redrawNow, message);
}

void TGIFImage::Changed() {
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// Streams

void TGIFImage::ReadStream(ByteReader& stream, const TGIFLoadOptions& options, TGIFImageList::Donations& donations) {
  // Every path reports psEnding: 0 when the read fails, before the exception is rethrown, and 100
  // when it succeeds.
  Progress(this, TProgressStage::psStarting, 0, false, texts::Loading);
  try {
    Clear();
    header_->LoadFromStream(stream);
    // The header is read before anything is charged, because the screen size it gives sets the
    // still picture's charge; the tally restarts for each load.
    loadCharged_ = 0;
    // Under an address-space limit, what the program maps already (more since start-up: windows,
    // threads, other documents) is not there for the frames.
    loadBudget_ = AddressSpaceBudgetNow();
    // A still picture larger than the frame limit is never made (GetBitmap).
    ChargeLoad(std::min(ScreenMemoryCost(GetWidth(), GetHeight()), ScreenMemoryCost(1, 1) * MaxFramePixels));
    // Collects in donations the frames whose pixels come from another; they are handed over only
    // after the whole read succeeds.
    images_.LoadFrames(stream, options, donations);
    // With a positive FrameLimit that was reached, reading stops after the last frame. Example:
    // FrameLimit 3 with 3 frames loaded reads no trailer.
    if (options.FrameLimit <= 0 || images_.GetCount() < options.FrameLimit) {
      TGIFTrailer trailer(this);
      trailer.LoadFromStream(stream);
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, true, texts::Loading);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, true, texts::Loading);
}

// The first frame naming a donor takes the donor's pixels by swap, and the donor is emptied. Every
// later frame naming that donor copies from that first taker, since the donor no longer holds
// them.
void TGIFImage::TakeDonatedPixels(const TGIFImageList::Donations& donations) {
  // A donor frame gives its pixels to the first frame that names them; later ones copy them.
  std::unordered_map<const TGIFSubImage*, const TGIFSubImage*> taken;
  for (const auto& [frame, donor] : donations) {
    const auto [at, first] = taken.try_emplace(donor, frame);
    const TGIFSubImage& from = first ? *donor : *at->second;
    // Read before the swap, while the source still holds its pixels and their largest index.
    frame->largest_ = from.HeldLargestIndex();
    if (first) {
      frame->pixels_.swap(donor->pixels_);
      donor->HoldNothing(0);
    } else {
      frame->pixels_ = from.pixels_;
    }
    // The largest-index record now describes the frame's own complete pixels.
    frame->largestOf_ = frame->pixelsId_;
    frame->largestSize_ = frame->pixels_.size();
    frame->largestPartial_ = false;
  }
}

// Exchanges frames and headers only; settings, events, budget and observer stay with each object.
// Every back-pointer is then aimed at the new owner: the header, each frame, its extension list
// and each extension. Otherwise a frame would still reach the image it left.
void TGIFImage::Swap(TGIFImage& other) {
  std::swap(images_.items_, other.images_.items_);
  std::swap(header_, other.header_);
  for (TGIFImage* image : {this, &other}) {
    image->header_->image_ = image;
    for (TGIFItem* item : image->images_.items_) {
      auto* frame = static_cast<TGIFSubImage*>(item);
      frame->image_ = image;
      frame->extensions_.image_ = image;
      for (TGIFItem* extension : frame->extensions_.items_) extension->image_ = image;
    }
  }
}

// Kept so the stream can be put back where it was when the read fails.
void TGIFImage::LoadFromStream(ByteReader& stream, const TGIFLoadOptions& options) {
  const std::size_t start = stream.Position();
  // Parsed apart and swapped in whole, so a damaged file leaves this image as it was.
  TGIFImage fresh;
  // The fresh image loads under this image's limits.
  fresh.MaxFramePixels = MaxFramePixels;
  fresh.MemoryBudget = MemoryBudget;
  // Frames read back from data the cache wrote keep their entries.
  fresh.EncodedDataCache = EncodedDataCache;
  fresh.Compression = Compression;
  // The handlers see this image's events while fresh loads; capturing this is sound because fresh
  // dies before this call returns.
  fresh.OnWarning = [this](const void* sender, int severity, const std::string& message) {
    Warning(sender, severity, message);
  };
  fresh.OnProgress = [this](const void* sender, TProgressStage stage, int percent, bool redrawNow,
                            const std::string& message) { Progress(sender, stage, percent, redrawNow, message); };
  TGIFImageList::Donations donations;
  try {
    fresh.ReadStream(stream, options, donations);
  } catch (...) {
    stream.Seek(start);
    throw;
  }
  // Done before the swap, only once the whole read has succeeded.
  fresh.TakeDonatedPixels(donations);
  // The frames a painter is playing go away with fresh.
  FramesGoing();
  FreeDrawState();
  // The old frames end up in fresh and are freed when it leaves scope.
  Swap(fresh);
  SetPalette({});
  Changed();
}

// Writes the header, the frames and the trailer, in that order.
void TGIFImage::SaveToStream(ByteWriter& stream) {
  Progress(this, TProgressStage::psStarting, 0, false, texts::Saving);
  try {
    header_->SaveToStream(stream);
    images_.SaveToStream(stream);
    TGIFTrailer trailer(this);
    trailer.SaveToStream(stream);
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, true, texts::Saving);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, true, texts::Saving);
}

void TGIFImage::LoadFromMemory(std::span<const std::uint8_t> data, const TGIFLoadOptions& options) {
  ByteReader stream(data);
  LoadFromStream(stream, options);
}

std::vector<std::uint8_t> TGIFImage::SaveToMemory() {
  ByteWriter stream;
  SaveToStream(stream);
  return stream.Take();
}

void TGIFImage::LoadFromFile(const std::string& name, const TGIFLoadOptions& options) {
  // Works on a copy, so the caller's options are never changed.
  TGIFLoadOptions own = options;
  // Held before a byte is read, so that any write after the read began shows.
  if (own.SeedEncodedData && own.SeedFromFile && !own.SeedFile) own.SeedFile = THeldFile::Open(name);
  // The frames are walked and decoded while the rest of the file is still being read.
  ArrivingFile file(name, options.EffectiveDecodeThreads());
  // A held seed file that is not the same file as the one being read is dropped, for example when
  // the name was replaced between the two opens.
  if (own.SeedFile && own.SeedFromFile && !own.SeedFile->SameFileAs(file.Descriptor())) own.SeedFile.reset();
  // The data is not copied to be kept: without the file to name it in, none is.
  if (own.SeedFromFile && !own.SeedFile) own.SeedEncodedData = false;
  // Reads from the arriving file, so parsing runs while later bytes are still being read.
  ByteReader stream(file);
  LoadFromStream(stream, own);
  // If the held file changed during or after the read, the cache entries stamped with it are
  // dropped.
  if (own.SeedFile && EncodedDataCache && !own.SeedFile->Unchanged()) EncodedDataCache->DropFile(own.SeedFile->Stamp());
}

void TGIFImage::SaveToFile(const std::string& name) {
  // The whole file is encoded into memory first, so an encoding failure never touches the file.
  const std::vector<std::uint8_t> bytes = SaveToMemory();
  WriteFileAtomically(name, bytes);
}

// ---------------------------------------------------------------------------
// Copying

void TGIFImage::AssignSettings(const TGIFImage& source) {
  // colorReductionBits_, Compression, AnimationSpeed, the limits, the cache and the events are not
  // copied.
  ThreadPriority = source.ThreadPriority;
  BackgroundColor = source.BackgroundColor;
  drawOptions_ = source.drawOptions_;
  ColorReduction = source.ColorReduction;
  DitherMode = source.DitherMode;
}

// After the swap, source holds this image's cleared header and frames; its observer is told first,
// because its frames leave it. Clearing source again resets that header.
void TGIFImage::Assign(TGIFImage&& source) {
  if (&source == this) return;
  Clear();
  source.FramesGoing();
  source.FreeDrawState();
  Swap(source);
  AssignSettings(source);
  source.Clear();
  Changed();
}

// Clears first, so a failure partway leaves the frames copied so far.
void TGIFImage::Assign(const TGIFImage& source) {
  if (&source == this) return;
  Clear();
  Progress(this, TProgressStage::psStarting, 0, false, texts::Copying);
  try {
    header_->Assign(source.Header());
    AssignSettings(source);
    const int count = source.images_.GetCount();
    for (int i = 0; i < count; ++i) {
      auto* frame = new TGIFSubImage(this);
      try {
        frame->Assign(*source.images_.GetFrame(i));
      } catch (...) {
        delete frame;
        throw;
      }
      Add(frame);
      // Example: 3 frames report 33, 66 and 100; with no frames the loop never divides.
      Progress(this, TProgressStage::psRunning, (i + 1) * 100 / count, false, texts::Copying);
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, false, texts::Copying);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, false, texts::Copying);
}

// If Add throws, the image stays cleared.
void TGIFImage::Assign(const Bitmap& source) {
  Clear();
  Add(source);
}

// An empty image yields a default Bitmap.
void TGIFImage::AssignTo(Bitmap& destination) {
  const Bitmap* bitmap = GetBitmap();
  destination = bitmap ? *bitmap : Bitmap();
}

// ---------------------------------------------------------------------------
// The still picture

const Bitmap* TGIFImage::GetBitmap() {
  // Cached until FreeDrawState. When the first frame covers the whole screen its own bitmap is
  // used; otherwise the frame is drawn onto a screen-sized canvas.
  if (IsEmpty()) return nullptr;
  if (!hasBitmap_) {
    TGIFSubImage* first = images_.GetFrame(0);
    if (first->GetLeft() == 0 && first->GetTop() == 0 && first->GetWidth() == GetWidth() &&
        first->GetHeight() == GetHeight()) {
      bitmap_ = first->GetBitmap();
    } else {
      // The screen size comes from the file: a tiny frame on a forged
      // 65535 x 65535 screen must not take gigabytes.
      if (static_cast<std::uint64_t>(GetWidth()) * GetHeight() > MaxFramePixels) GIFError(texts::FrameTooLarge);
      // Each pixel takes 4 bytes; the loop sets only byte 3, the alpha, to opaque, and the frame
      // is then drawn with transparency and tiling off.
      Bitmap canvas(GetWidth(), GetHeight(), PixelFormat::pf32bit);
      for (int y = 0; y < canvas.Height(); ++y) {
        std::uint8_t* row = canvas.Scanline(y);
        for (int x = 0; x < canvas.Width(); ++x) row[x * 4 + 3] = 255;
      }
      first->Draw(canvas, TRect{0, 0, GetWidth(), GetHeight()}, false, false);
      bitmap_ = std::move(canvas);
    }
    // Set only after the picture is built, so a throw leaves no cache.
    hasBitmap_ = true;
  }
  return &bitmap_;
}

// Tries, in order: the cached picture's colours, the stored palette, the web-safe palette when
// dithering, the global table, and the first frame's palette, which is not stored.
// paletteInProgress_ makes a re-entrant call raise, and Reset clears it on every return or throw.
TGIFPalette TGIFImage::GetPalette() {
  if (paletteInProgress_) GIFError(texts::NoColorTable);
  if (hasBitmap_ && !bitmap_.Colors().empty()) return bitmap_.Colors();
  if (hasPalette_) return palette_;
  paletteInProgress_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{paletteInProgress_};
  if (ShouldDither()) {
    palette_ = CreateWebSafePalette();
    hasPalette_ = true;
    return palette_;
  }
  if (header_->ColorMap().GetCount() > 0) {
    palette_ = header_->ColorMap().ExportPalette();
    hasPalette_ = true;
    return palette_;
  }
  if (images_.GetCount() > 0) return images_.GetFrame(0)->GetPalette();
  return {};
}

// A palette equal to the stored one changes nothing. A cached picture with different colours is
// dropped, and the change is flagged and reported.
void TGIFImage::SetPalette(const TGIFPalette& palette) {
  if (hasPalette_ && palette == palette_) return;
  palette_ = palette;
  hasPalette_ = !palette.empty();
  if (hasBitmap_ && !bitmap_.Colors().empty() && bitmap_.Colors() != palette) {
    FreeDrawState();
    PaletteModified = true;
    Changed();
  }
}

void TGIFImage::CountIndices() {
  // Only frames not counted since their pixels last changed: a merge after every added frame
  // counts the new one, and starts no threads for it unless it is big.
  std::vector<const TGIFSubImage*> uncounted;
  std::uint64_t pixels = 0;
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* f = images_.GetFrame(i);
    if (f->countsOf_ == f->pixelsId_) continue;
    uncounted.push_back(f);
    pixels += static_cast<std::uint64_t>(f->GetWidth()) * f->GetHeight();
  }
  // hardware_concurrency may return 0, so cores is clamped to 1..8. One thread per whole MiB of
  // uncounted pixels plus one: 3 Mi pixels give 4 threads, 100 K pixels give 1.
  const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  const int threads = static_cast<int>(std::min<std::uint64_t>(cores, pixels / (1u << 20) + 1));
  // Frames count independently; a failure here is swallowed.
  RunOnThreads(static_cast<int>(uncounted.size()), threads, [&uncounted](int i) {
    try {
      uncounted[static_cast<std::size_t>(i)]->IndexCounts();
    } catch (...) {
      // counted, and reported, where the counts are needed
    }
  });
}

void TGIFImage::DropOthersEncodedData() {
  // Without a cache there is nothing to drop.
  if (!EncodedDataCache) return;
  // Each pixel-writing frame's data is prepared between BeginWrite and EndWrite, as a write does,
  // and the prepared data is discarded; frames that write no pixels are skipped.
  EncodedDataCache->BeginWrite();
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* frame = images_.GetFrame(i);
    if (!frame->WritesPixels()) continue;
    TGIFSubImage::PreparedData data;
    frame->PrepareData(data, true);  // found is kept
  }
  EncodedDataCache->EndWrite();
}

TGIFDataNames TGIFImage::NameEncodedData() const {
  TGIFDataNames names;
  // Empty without a cache; otherwise one name per pixel-writing frame.
  if (!EncodedDataCache) return names;
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* frame = images_.GetFrame(i);
    // The key the write took: pixels waiting for a map were mapped for it unless their counts are known.
    if (frame->WritesPixels()) names.Add(*EncodedDataCache, frame->EncodingKey(frame->LargestIndex()));
  }
  return names;
}

void TGIFImage::FreeDrawState() {
  // Drops only the still picture; palette_ stays.
  bitmap_ = Bitmap();
  hasBitmap_ = false;
}

void TGIFImage::Draw(Bitmap& canvas, const TRect& rect) {
  // drawing_ stops re-entry, and Reset clears it even on a throw. Only the first frame is drawn,
  // with transparency and tiling taken from the draw options.
  if (drawing_ || IsEmpty() || rect.IsEmpty()) return;
  drawing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{drawing_};
  images_.GetFrame(0)->Draw(canvas, rect, (drawOptions_ & goTransparent) != 0, (drawOptions_ & goTile) != 0);
}

}  // namespace gif
