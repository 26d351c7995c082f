// Reading a frame's image block and decoding its pixels, and writing them back: the encoded
// data is taken from the cache when the pixels it holds are the frame's.
#include <algorithm>
#include <limits>

#include "gif/encoded_data_cache.h"
#include "gif/extensions.h"
#include "gif/image.h"
#include "gif/lzw/lzw.h"
#include "gif/subimage.h"
#include "gif/texts.h"

namespace gif {

void TGIFSubImage::LoadFromStream(ByteReader& stream) {
  PendingDecode pending;
  if (!ReadBlocks(stream, pending)) return;
  Decode(pending);
  FinishDecode(pending);
}

bool TGIFSubImage::ReadBlocks(ByteReader& stream, PendingDecode& pending) {
  Clear();
  extensions_.LoadFromStream(stream, this);
  std::uint8_t b = 0;
  if (!stream.Read(b)) return false;
  stream.Skip(-1);
  // Anything but an image separator ends the frame without an image; the block
  // loop then says what it found.
  if (b != ImageSeparator) return false;

  std::uint8_t d[10];
  ReadCheck(stream, d, 10);
  left_ = static_cast<std::uint16_t>(d[1] | d[2] << 8);
  top_ = static_cast<std::uint16_t>(d[3] | d[4] << 8);
  width_ = static_cast<std::uint16_t>(d[5] | d[6] << 8);
  height_ = static_cast<std::uint16_t>(d[7] | d[8] << 8);
  packed_ = d[9];
  TGIFImage* image = Image();
  if (width_ == 0 || height_ == 0) {
    // An image of no size draws nothing and is written back as it came;
    // some writers give it no colour table and no image data at all.
    Warning(GIFSeverityWarning, texts::ExceedsScreen);
    zeroSize_ = true;
    const std::uint8_t next = stream.AtEnd() ? Trailer : stream.Peek(1)[0];
    zeroSizeBare_ = next == Trailer || next == ExtensionIntroducer || next == ImageSeparator;
    if (zeroSizeBare_) return false;
  }
  const std::uint64_t limit = image ? image->MaxFramePixels : GIFDefaults().MaxFramePixels;
  if (static_cast<std::uint64_t>(width_) * height_ > limit) GIFError(texts::FrameTooLarge);
  if (image) image->ChargeLoad(TGIFImage::FrameMemoryCost(width_, height_));

  if (packed_ & 0x80) {
    const int count = 2 << (packed_ & 7);
    if (count < 2 || count > 256) GIFError(texts::InvalidImageColors);
    colorMap_.LoadFromStream(stream, count);
  }

  pending.Fill = transparent_ && gce_ ? gce_->GetTransparentColorIndex() : 0;
  // Colour codes past 255 read as an index past the frame's table, as any index past it does.
  const int colours = GetActiveColorMap().GetCount();
  pending.Beyond = static_cast<std::uint8_t>(colours > 0 && colours < 256 ? colours : kBeyondByte);
  pending.Total = static_cast<std::size_t>(width_) * height_;
  // Where the next block starts is known from the sub-blocks alone; the decode may come later.
  pending.Size = stream.ImageDataSize();
  pending.Offset = stream.Position();
  pending.Data = stream.Peek(pending.Size);
  stream.Skip(static_cast<std::ptrdiff_t>(pending.Size));
  return true;
}

void TGIFSubImage::Decode(PendingDecode& pending) {
  // The donor's frames are only read here; they give their pixels up once the load has succeeded.
  TGIFImage* image = Image();
  if (pending.Donors && image && image->EncodedDataCache) {
    const std::span<const std::uint8_t> data = pending.Data.first(pending.Size);
    pending.DataHash = TGIFEncodedDataCache::HashData(data);
    std::uint64_t id = image->EncodedDataCache->FindPixels(GetInterlaced(), width_, height_, data, pending.DataHash);
    if (!id && pending.Names)
      id = pending.Names->FindPixels(GetInterlaced(), width_, height_, data.size(), pending.DataHash);
    const auto donor = id ? pending.Donors->find(id) : pending.Donors->end();
    if (donor != pending.Donors->end() && donor->second.Frame->width_ == width_ &&
        donor->second.Frame->height_ == height_) {
      pending.Donor = donor->second.Frame;
      pending.DonorPixels = id;
      pending.DonorLargest = donor->second.Largest;
      pending.Result = LZWDecodeResult{};
      pending.Result.consumed = data.size();
      pending.Result.decoded = pending.Total;
      // The data goes to the cache here, beside the other frames' (a cache that has dropped it
      // since it was written gets it back; one that holds it copies nothing).
      if (pending.Seed && pending.DonorLargest >= 0) {
        pixelsId_ = id;
        SeedData(pending, data, pending.DataHash, pending.DonorLargest);
        pending.Seeded = true;
      }
      return;
    }
  }
  // Data too short for the frame it declares is decoded into what it can
  // give; the rest of the frame is made only when it is used.
  const std::size_t bound = LZWPixelBound(pending.Data);
  pending.Partial = bound < pending.Total;
  // Left unfilled: the decoder writes every byte, the fill where its data does not reach.
  remapPending_ = false;
  pixels_.clear();
  pixels_.resize(pending.Partial ? bound + 1 : pending.Total);
  pending.Result = pending.Partial ? DecodeLZWStream(pending.Data, pixels_, pending.Total, pending.Beyond)
                                   : DecodeLZW(pending.Data, pixels_, width_, height_, GetInterlaced(), pending.Fill,
                                               pending.Beyond);
  const LZWDecodeResult& result = pending.Result;
  if (pending.Partial) {
    pixels_.resize(result.decoded);
    pixels_.shrink_to_fit();
    partial_ = true;
    partialInterlaced_ = GetInterlaced();
    fill_ = pending.Fill;
  }
  // The scans over the whole frame are done here, where frames decode side by side.
  LargestIndex();
  // A hash taken above for the donors holds when the decode consumed the same data.
  if (image && image->EncodedDataCache && !partial_ && result.status == LZWStatus::Ok &&
      !(pending.Donors && result.consumed == pending.Size))
    pending.DataHash = TGIFEncodedDataCache::HashData(pending.Data.first(result.consumed));
}

void TGIFSubImage::FinishDecode(PendingDecode& pending) {
  const LZWDecodeResult& result = pending.Result;
  // Data this image's cache wrote for the same pixels (a working copy read back) keeps its entry.
  TGIFImage* image = Image();
  if (pending.Donor) {
    pixelsId_ = pending.DonorPixels;
    const int largest = pending.DonorLargest >= 0 ? pending.DonorLargest : pending.Donor->HeldLargestIndex();
    if (pending.Seed && !pending.Seeded) SeedData(pending, pending.Data.first(pending.Size), pending.DataHash, largest);
    const int count = GetActiveColorMap().GetCount();
    if (count > 0 && largest >= count) Warning(GIFSeverityWarning, texts::ColorNotInTable);
    return;
  }
  if (image && image->EncodedDataCache && !partial_ && result.status == LZWStatus::Ok) {
    const std::span<const std::uint8_t> data = pending.Data.first(result.consumed);
    if (const std::uint64_t id =
            image->EncodedDataCache->FindPixels(GetInterlaced(), width_, height_, data, pending.DataHash)) {
      // The same pixels under another name: what LargestIndex found for them holds.
      if (largestOf_ == pixelsId_) largestOf_ = id;
      pixelsId_ = id;
    } else if (pending.Seed) {
      SeedData(pending, data, pending.DataHash, LargestIndex());
    }
  }
  if (result.status == LZWStatus::BadCodeSize) {
    refusedCodeSize_ = pending.Data[0];
    Warning(GIFSeverityWarning, texts::RefusedCodeSize);
  } else if (const char* text = LZWStatusText(result.status)) {
    Warning(GIFSeverityWarning, text);
  }

  const int count = GetActiveColorMap().GetCount();
  if ((count > 0 && LargestIndex() >= count) || result.beyondByte) Warning(GIFSeverityWarning, texts::ColorNotInTable);
}

void TGIFSubImage::SeedData(const PendingDecode& pending, std::span<const std::uint8_t> data, std::uint64_t dataHash,
                            int largest) const {
  TGIFImage* image = Image();
  if (!image || !image->EncodedDataCache) return;
  const TGIFEncodedDataCache::Key key = EncodingKey(largest);
  // Data of another code size is not what the encoder writes for these pixels.
  if (data[0] != std::max(2, key.BitsPerPixel)) return;
  if (!pending.File || !*pending.File) {
    image->EncodedDataCache->Seed(key, data, dataHash);
  } else if (data.size() == pending.Size) {
    // Only a block read whole, through its terminator, is written again as it stands in the file.
    image->EncodedDataCache->Seed(key, *pending.File, pending.Offset, data.size(), dataHash);
  }
}

void TGIFSubImage::SaveToStream(ByteWriter& stream) { SaveToStream(stream, nullptr); }

bool TGIFSubImage::WritesPixels() const { return !(zeroSize_ && (width_ == 0 || height_ == 0)) && !IsEmpty(); }

TGIFEncodedDataCache::Key TGIFSubImage::EncodingKey(int largest) const {
  const TGIFColorMap& active = GetActiveColorMap();
  // The table as written covers the largest index (padded); without any table
  // every byte value is allowed.
  const int colors = active.GetCount() > 0 ? 1 << ColorsToBits(std::max(active.GetCount(), largest + 1)) : 256;
  const int bits = std::max(1, ColorsToBits(active.GetCount() > 0 ? colors : largest + 1));
  const int compression = Image() ? Image()->Compression : gcLZW;
  return {compression, bits, colors, GetInterlaced(), width_, height_, pixelsId_};
}

void TGIFSubImage::PrepareData(PreparedData& prepared, bool cachedOnly) const {
  prepared.Ready = false;
  prepared.Bytes.reset();
  // Pixels still waiting for a map stay so, also when they are encoded (see PixelsToEncode);
  // their counts name the largest index without them.
  if (countsOf_ != pixelsId_) Materialize();
  prepared.Largest = LargestIndex();
  const TGIFEncodedDataCache::Key key = EncodingKey(prepared.Largest);
  const int compression = key.Compression, bits = key.BitsPerPixel, colors = key.ColorCount;
  TGIFEncodedDataCache* cache = Image() ? Image()->EncodedDataCache.get() : nullptr;
  EncodeStatus status;
  if (held_ && heldKey_ == key) {
    prepared.Bytes = held_;
    status = EncodeStatus::Ok;
  } else if (cachedOnly) {
    if (!cache || !cache->Lookup(key, prepared.Bytes)) return;
    status = EncodeStatus::Ok;
  } else if (cache && remappedFor_ == pixelsId_ && cache->LookupRemapped(key, baseKey_, baseMap_, prepared.Bytes)) {
    // Recoloured pixels whose data before the recolouring is at hand: nothing to encode.
    status = EncodeStatus::Ok;
  } else if (cache && remapPending_ && cache->Lookup(key, prepared.Bytes)) {
    // Encoded ahead: pixels waiting for a map need not be mapped to find their data.
    status = EncodeStatus::Ok;
  } else {
    PixelBytes mapped;
    const std::span<const std::uint8_t> pixels = PixelsToEncode(mapped);
    if (cache) {
      status = cache->Encode(key, pixels, prepared.Bytes);
    } else {
      std::vector<std::uint8_t> bytes;
      status = EncodeImageData(compression, bytes, bits, colors, pixels, GetInterlaced(), height_, width_);
      prepared.Bytes = std::make_shared<const TEncodedBlock>(std::move(bytes));
    }
  }
  prepared.Ok = status == EncodeStatus::Ok;
  prepared.Ready = true;
}

std::span<const std::uint8_t> TGIFSubImage::PixelsToEncode(PixelBytes& mapped) const {
  if (!remapPending_) {
    Materialize();
    return pixels_;
  }
  // Mapped aside, the pixels stay held as they were, under the name their data was written with:
  // an undo of the recolouring takes them back rather than decoding them (a map that joins
  // indices cannot be undone from the mapped pixels).
  CopyWholePixels(mapped);
  return mapped;
}

void TGIFSubImage::CopyWholePixels(PixelBytes& to) const {
  to.resize(pixels_.size());
  if (remapPending_)
    std::transform(pixels_.begin(), pixels_.end(), to.begin(), [this](std::uint8_t p) { return pendingMap_[p]; });
  else
    std::copy(pixels_.begin(), pixels_.end(), to.begin());
}

void TGIFSubImage::SaveToStream(ByteWriter& stream, const PreparedData* prepared) {
  extensions_.SaveToStream(stream);
  if (zeroSize_ && (width_ == 0 || height_ == 0)) {
    SaveZeroSize(stream);
    return;
  }
  if (IsEmpty()) return;
  PreparedData here;
  if (!prepared || !prepared->Ready) {
    PrepareData(here);
    prepared = &here;
  }
  const int largest = prepared->Largest;
  if (colorMap_.GetCount() == 0) {
    packed_ &= static_cast<std::uint8_t>(~(0x80 | 0x20 | 0x07));
  } else {
    // Pad the table over every index in use, so what loaded can be written.
    const int bits = ColorsToBits(std::max(colorMap_.GetCount(), largest + 1));
    packed_ = static_cast<std::uint8_t>((packed_ & 0x58) | 0x80 | (colorMap_.GetOptimized() ? 0x20 : 0) |
                                        ((bits - 1) & 0x07));
  }
  stream.Write(ImageSeparator);
  stream.WriteWord(left_);
  stream.WriteWord(top_);
  stream.WriteWord(width_);
  stream.WriteWord(height_);
  stream.Write(packed_);
  colorMap_.SaveToStreamCovering(stream, largest + 1);
  // What a failed encoding produced is written too, as the encoder would have written it.
  const std::uint64_t at = stream.Position();
  prepared->Bytes->WriteTo(stream);
  if (!prepared->Ok) GIFError(texts::ColorNotInTable);
  if (stream.Placed) stream.Placed->emplace_back(prepared->Bytes, at);
}

std::size_t TGIFSubImage::WrittenSize(PreparedData& data) {
  if (WritesPixels()) {
    if (!data.Ready) PrepareData(data);
    if (!data.Ok) return std::numeric_limits<std::size_t>::max();
  }
  ByteWriter counted([](std::span<const std::uint8_t>) {});
  // Planned, the data's length is counted and its bytes not read: a file that holds them and was
  // written since is no reason to fail a weighing that never needs them.
  counted.Planning = [](std::size_t) {};
  SaveToStream(counted, &data);
  return counted.Position();
}

void TGIFSubImage::HoldData(const PreparedData& data) {
  if (!data.Ready || !data.Ok || (Image() && Image()->EncodedDataCache)) return;
  held_ = data.Bytes;
  heldKey_ = EncodingKey(data.Largest);
}

void TGIFSubImage::SaveZeroSize(ByteWriter& stream) {
  stream.Write(ImageSeparator);
  stream.WriteWord(left_);
  stream.WriteWord(top_);
  stream.WriteWord(width_);
  stream.WriteWord(height_);
  if (zeroSizeBare_) {
    stream.Write(packed_);
    return;
  }
  const int bits = colorMap_.GetCount() > 0 ? ColorsToBits(colorMap_.GetCount()) : 0;
  packed_ = static_cast<std::uint8_t>(
      bits ? (packed_ & 0x58) | 0x80 | (colorMap_.GetOptimized() ? 0x20 : 0) | ((bits - 1) & 0x07) : packed_ & 0x58);
  stream.Write(packed_);
  colorMap_.SaveToStreamCovering(stream, 0);
  // The minimum code size, then a clear and an end code and the terminator.
  const int codeSize = std::max(2, bits);
  const int clear = 1 << codeSize;
  const std::uint32_t codes = static_cast<std::uint32_t>(clear) | static_cast<std::uint32_t>(clear + 1) << (codeSize + 1);
  const int used = (2 * (codeSize + 1) + 7) / 8;
  stream.Write(static_cast<std::uint8_t>(codeSize));
  stream.Write(static_cast<std::uint8_t>(used));
  for (int i = 0; i < used; ++i) stream.Write(static_cast<std::uint8_t>(codes >> (8 * i)));
  stream.Write(0);
}

}  // namespace gif
