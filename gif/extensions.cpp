// Extension blocks and the registries that map labels and application
// identifiers to the classes that read them.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "gif/colormap.h"
#include "gif/extensions.h"
#include "gif/subimage.h"
#include "gif/texts.h"

namespace gif {

namespace {

// Each class record's Create points at one of these, which builds the extension bound to the given
// frame.
template <class T>
TGIFExtension* Make(TGIFSubImage* frame) {
  return new T(frame);
}

// Later entries win: FindExtension and FindAppExtension scan from the back, so a registration for
// a label or identifier already present overrides the built-in one.
struct Registries {
  std::mutex lock;
  std::vector<std::pair<std::uint8_t, const TGIFExtensionClass*>> labels;
  std::vector<std::pair<TGIFApplicationIdentifier, const TGIFExtensionClass*>> applications;
};

// Copies exactly 11 bytes, the length of an application identifier, so text must hold at least
// that many.
TGIFApplicationIdentifier IdentifierOf(const char* text) {
  TGIFApplicationIdentifier id{};
  std::memcpy(id.data(), text, 11);
  return id;
}

Registries& TheRegistries() {
  // Built once, on first use, under the language's guarantee for static locals, and never deleted.
  static Registries* registries = [] {
    auto* r = new Registries;
    r->labels = {{bsPlainTextExtension, &TGIFTextExtension::Class},
                 {bsGraphicControlExtension, &TGIFGraphicControlExtension::Class},
                 {bsCommentExtension, &TGIFCommentExtension::Class},
                 {bsApplicationExtension, &TGIFApplicationExtension::Class}};
    r->applications = {{IdentifierOf("NETSCAPE2.0"), &TGIFAppExtNSLoop::Class},
                       {IdentifierOf("ANIMEXTS1.0"), &TGIFAppExtNSLoop::Class}};
    return r;
  }();
  return *registries;
}

// Called with the stream just past the label; the caller seeks back after every probe, so what is
// read here is only peeked. A missing size byte still picks the base class and leaves the cut-off
// block to that class's own read.
const TGIFExtensionClass* PickApplicationClass(ByteReader& stream) {
  std::uint8_t size = 0;
  if (!stream.Read(size)) return &TGIFApplicationExtension::Class;
  if (size == 11) {
    TGIFApplicationIdentifier id{};
    // An identifier cut short by the end of the stream gives null, which the list reports as a
    // premature end.
    if (stream.Read(id.data(), 11) != 11) return nullptr;
    const TGIFExtensionClass* found = FindAppExtension(id);
    return found ? found : &TGIFUnknownAppExtension::Class;
  }
  // A first block of 10 or of more than 11 bytes cannot be interpreted but can
  // be carried over unchanged; a shorter one is refused by the base class.
  if (size < 10) return &TGIFApplicationExtension::Class;
  // E.g. a 12-byte header with all 12 bytes present is kept as an unknown application block; if
  // fewer remain, null again means a cut-off block.
  return stream.Has(size) ? &TGIFUnknownAppExtension::Class : nullptr;
}

// Every extension's read starts at its introducer: the list seeks back to it before handing the
// stream over.
void ReadHeaderOf(ByteReader& stream, std::uint8_t label) {
  std::uint8_t header[2];
  ReadCheck(stream, header, 2);
  if (header[0] != ExtensionIntroducer) GIFError(texts::InvalidExtensionIntroducer);
  if (header[1] != label) GIFError(texts::ExtensionLabelMismatch);
}

// Sub-blocks up to a 0 size or the end of the stream, each read exactly.
void ReadBlocks(ByteReader& stream, std::vector<TGIFBlock>& blocks) {
  // Emptied first, so the list holds only this read's blocks, up to the point where a read fails.
  blocks.clear();
  std::uint8_t size = 0;
  while (stream.Read(size) && size != 0) {
    TGIFBlock block;
    block.Data.resize(size);
    ReadCheck(stream, block.Data.data(), size);
    blocks.push_back(std::move(block));
  }
}

// Each block's length goes out as one byte before it and a 0 ends the run, so blocks as ReadBlocks
// makes them, at most 255 bytes each, come back unchanged.
void WriteBlocks(ByteWriter& stream, const std::vector<TGIFBlock>& blocks) {
  for (const TGIFBlock& block : blocks) {
    stream.Write(static_cast<std::uint8_t>(block.Data.size()));
    stream.Write(block.Data.data(), block.Data.size());
  }
  stream.Write(0);
}

}  // namespace

const TGIFExtensionClass TGIFGraphicControlExtension::Class{"TGIFGraphicControlExtension",
                                                            &Make<TGIFGraphicControlExtension>, nullptr};
const TGIFExtensionClass TGIFTextExtension::Class{"TGIFTextExtension", &Make<TGIFTextExtension>, nullptr};
const TGIFExtensionClass TGIFCommentExtension::Class{"TGIFCommentExtension", &Make<TGIFCommentExtension>, nullptr};
// Only this class has a picker: an application block is handed on by its identifier to a more
// specific class.
const TGIFExtensionClass TGIFApplicationExtension::Class{"TGIFApplicationExtension",
                                                         &Make<TGIFApplicationExtension>, &PickApplicationClass};
const TGIFExtensionClass TGIFUnknownAppExtension::Class{"TGIFUnknownAppExtension", &Make<TGIFUnknownAppExtension>,
                                                        nullptr};
const TGIFExtensionClass TGIFAppExtNSLoop::Class{"TGIFAppExtNSLoop", &Make<TGIFAppExtNSLoop>, nullptr};
const TGIFExtensionClass TGIFUnknownExtension::Class{"TGIFUnknownExtension", &Make<TGIFUnknownExtension>, nullptr};

void RegisterExtension(std::uint8_t label, const TGIFExtensionClass* extensionClass) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  // Appended rather than replaced; the newest entry shadows older ones at lookup.
  r.labels.emplace_back(label, extensionClass);
}

void RegisterAppExtension(const TGIFApplicationIdentifier& identifier, const TGIFExtensionClass* extensionClass) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  r.applications.emplace_back(identifier, extensionClass);
}

const TGIFExtensionClass* FindExtension(std::uint8_t label) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto it = r.labels.rbegin(); it != r.labels.rend(); ++it)
    if (it->first == label) return it->second;
  return nullptr;
}

const TGIFExtensionClass* FindAppExtension(const TGIFApplicationIdentifier& identifier) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto it = r.applications.rbegin(); it != r.applications.rend(); ++it)
    if (it->first == identifier) return it->second;
  return nullptr;
}

// ---------------------------------------------------------------------------

void TGIFExtensionList::LoadFromStream(ByteReader& stream, TGIFItem* parent) {
  // The cast takes the parent to be the frame these extensions belong to.
  auto* frame = static_cast<TGIFSubImage*>(parent);
  std::uint8_t b = 0;
  if (!stream.Read(b)) return;
  // Extensions run until the image separator or trailer; that byte is stepped back over at the end
  // so the caller reads it again.
  while (b != ImageSeparator && b != Trailer) {
    if (b != ExtensionIntroducer) {
      Warning(GIFSeverityWarning, texts::InvalidExtensionIntroducer);
      // A stray byte ends the list with a warning; the Skip after the loop unreads it as well.
      break;
    }
    // Position of the label, just past the introducer, to return to once classes have been probed.
    const std::size_t labelAt = stream.Position();
    std::uint8_t label = 0;
    const TGIFExtensionClass* cls = nullptr;
    bool unknownLabel = false;
    if (stream.Read(label)) {
      cls = FindExtension(label);
      if (!cls) {
        cls = &TGIFUnknownExtension::Class;
        unknownLabel = true;
      }
      // Each picker peeks at the bytes after the label and may hand on to a more specific class;
      // the stream is put back after every probe. The walk stops when a picker returns its own
      // class, when the class has no picker, or on null. E.g. an application block naming an
      // unregistered identifier goes from TGIFApplicationExtension to TGIFUnknownAppExtension,
      // which has no picker.
      while (cls && cls->GetExtensionClass) {
        const std::size_t at = stream.Position();
        const TGIFExtensionClass* next = cls->GetExtensionClass(stream);
        stream.Seek(at);
        if (next == cls) break;
        cls = next;
      }
    }
    stream.Seek(labelAt);
    if (!cls) {
      // Only a block cut off by the end of the file leaves its kind unknown.
      stream.Seek(stream.Size());
      GIFError(texts::PrematureEnd);
    }
    // A block nobody knows is carried over unchanged; the file stays valid.
    if (unknownLabel) Warning(GIFSeverityWarning, texts::UnknownExtension);
    // Back to the introducer, since each extension's LoadFromStream reads introducer and label
    // itself.
    stream.Skip(-1);
    TGIFExtension* extension = cls->Create(frame);
    // Until Add takes it, the extension belongs to this loop, so a failed read deletes it before
    // passing the error on.
    try {
      extension->LoadFromStream(stream);
    } catch (...) {
      delete extension;
      throw;
    }
    Add(extension);
    // Running out of bytes after an extension ends the list without stepping back.
    if (!stream.Read(b)) return;
  }
  stream.Skip(-1);
}

// ---------------------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage* frame) : TGIFItem(frame ? frame->Image() : nullptr), frame_(frame) {}

TGIFExtension::~TGIFExtension() {
  // Keeps the frame's list from pointing at a deleted extension.
  if (frame_) frame_->Extensions().Remove(this);
}

void TGIFExtension::SaveToStream(ByteWriter& stream) {
  stream.Write(ExtensionIntroducer);
  stream.Write(GetExtensionType());
}

void TGIFExtension::LoadFromStream(ByteReader& stream) { ReadHeaderOf(stream, GetExtensionType()); }

// ---------------------------------------------------------------------------

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* frame) : TGIFExtension(frame) {
  // The first control block made for a frame speaks for it; a later one takes over only when it is
  // read (see LoadFromStream).
  if (frame && !frame->gce_) frame->gce_ = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  TGIFSubImage* frame = SubImage();
  // Only the frame's own extension speaks for its transparency.
  if (frame && frame->gce_ == this) {
    // Only a transparency that this block set is cleared from the frame.
    if (GetTransparent()) frame->transparent_ = false;
    frame->gce_ = nullptr;
  }
}

void TGIFGraphicControlExtension::SetTransparent(bool value) {
  // Bit 0 of packed_ holds the transparency flag; the other bits are kept.
  packed_ = static_cast<std::uint8_t>(value ? packed_ | 0x01 : packed_ & ~0x01);
  if (SubImage() && SubImage()->gce_ == this) {
    SubImage()->transparent_ = value;
    // The cached mask no longer says which pixels are transparent.
    SubImage()->FreeMask();
  }
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
  if (SubImage()) {
    TGIFColorMap& map = SubImage()->GetActiveColorMap();
    // An index outside the active table is replaced by 0 with a warning, e.g. 20 with a 16-colour
    // table; with an empty table any index is kept.
    if ((index < 0 || index >= map.GetCount()) && map.GetCount() > 0) {
      Warning(GIFSeverityWarning, texts::InvalidColorIndex);
      index = 0;
    }
  }
  transparentIndex_ = static_cast<std::uint8_t>(index);
  // The mask is freed for the same reason as in SetTransparent, and only for the frame's own
  // block.
  if (SubImage() && SubImage()->gce_ == this) SubImage()->FreeMask();
}

TColor TGIFGraphicControlExtension::GetTransparentColor() {
  if (!SubImage()) GIFError(texts::EmptyColorTable);
  TGIFColorMap& map = SubImage()->GetActiveColorMap();
  // A frame with no colour table anywhere is drawn with the default one, black throughout.
  if (map.GetCount() == 0) return 0;
  return map.GetColor(transparentIndex_);
}

void TGIFGraphicControlExtension::SetTransparentColor(TColor color) {
  if (!SubImage()) return;
  // The colour's index in the active table, as AddUnique gives it, becomes the transparent index.
  transparentIndex_ = static_cast<std::uint8_t>(SubImage()->GetActiveColorMap().AddUnique(color));
}

void TGIFGraphicControlExtension::SetUserInput(bool value) {
  packed_ = static_cast<std::uint8_t>(value ? packed_ | 0x02 : packed_ & ~0x02);
}

void TGIFGraphicControlExtension::SetDisposal(int method) {
  // Disposal takes bits 2 to 4 of packed_: the method is cut to 3 bits and shifted, so method 2
  // makes 0x08 while the other bits stay.
  packed_ = static_cast<std::uint8_t>((packed_ & ~0x1C) | ((method & 0x07) << 2));
}

void TGIFGraphicControlExtension::SaveToStream(ByteWriter& stream) {
  TGIFExtension::SaveToStream(stream);
  // blockSize_ is 4 after any read, so a block read with another size is written in the standard
  // form.
  stream.Write(blockSize_);
  stream.Write(packed_);
  stream.WriteWord(delay_);
  stream.Write(transparentIndex_);
  stream.Write(terminator_);
}

void TGIFGraphicControlExtension::LoadFromStream(ByteReader& stream) {
  TGIFExtension::LoadFromStream(stream);
  // The block should hold 4 bytes; writers that give it another size still
  // mean the fields at its start. The rest of a longer block, and anything
  // else before the terminator, is skipped.
  std::uint8_t size = 0;
  std::uint8_t data[4] = {};
  // fields is true when the size byte and min(size, 4) field bytes were read; e.g. a size of 2
  // fills data[0] and data[1] and leaves the delay's high byte and the transparent index 0.
  const bool fields = stream.Read(size) && stream.Read(data, std::min<int>(size, 4)) == std::min<std::size_t>(size, 4);
  // whole also needs the size's remaining bytes, e.g. 2 more for a size of 6, and then sub-blocks
  // up to a 0 terminator.
  bool whole = fields && stream.Has(size - std::min<std::size_t>(size, 4));
  if (whole) {
    stream.Skip(size - std::min<int>(size, 4));
    std::uint8_t next = 0;
    whole = false;
    // Extra sub-blocks before the terminator are skipped by their size bytes; running out first
    // leaves whole false.
    while (stream.Read(next)) {
      if (next == 0) {
        whole = true;
        break;
      }
      if (!stream.Has(next)) break;
      stream.Skip(next);
    }
  }
  if (!whole) {
    Warning(GIFSeverityWarning, texts::PrematureEnd);
    // A cut-off block moves the stream to its end; when not even the fields arrived, the old
    // values stay.
    stream.Seek(stream.Size());
    if (!fields) return;
  }
  blockSize_ = 4;
  packed_ = data[0];
  // Little-endian: bytes 0x64 0x00 give a delay of 100.
  delay_ = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  transparentIndex_ = data[3];
  terminator_ = 0;
  // With several control blocks before an image, the last one read speaks for the frame, as
  // every viewer plays it.
  if (TGIFSubImage* frame = SubImage()) {
    // Taking over from another block makes the frame's cached mask stale.
    if (frame->gce_ != this) {
      frame->gce_ = this;
      frame->FreeMask();
    }
    frame->transparent_ = GetTransparent();
  }
}

// ---------------------------------------------------------------------------

TGIFTextExtension::TGIFTextExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}

void TGIFTextExtension::SaveToStream(ByteWriter& stream) {
  TGIFExtension::SaveToStream(stream);
  stream.Write(blockSize_);
  stream.WriteWord(Left);
  stream.WriteWord(Top);
  stream.WriteWord(GridWidth);
  stream.WriteWord(GridHeight);
  stream.Write(CharWidth);
  stream.Write(CharHeight);
  stream.Write(ForegroundColorIndex);
  stream.Write(BackgroundColorIndex);
  WriteStrings(stream, text_);
}

void TGIFTextExtension::LoadFromStream(ByteReader& stream) {
  TGIFExtension::LoadFromStream(stream);
  // The size byte plus 12 bytes of fields, the words little-endian; e.g. d[1] = 0x10 and d[2] =
  // 0x01 give Left = 272.
  std::uint8_t d[13];
  ReadCheck(stream, d, 13);
  blockSize_ = d[0];
  Left = static_cast<std::uint16_t>(d[1] | d[2] << 8);
  Top = static_cast<std::uint16_t>(d[3] | d[4] << 8);
  GridWidth = static_cast<std::uint16_t>(d[5] | d[6] << 8);
  GridHeight = static_cast<std::uint16_t>(d[7] | d[8] << 8);
  CharWidth = d[9];
  CharHeight = d[10];
  ForegroundColorIndex = d[11];
  BackgroundColorIndex = d[12];
  ReadStrings(stream, text_);
}

// ---------------------------------------------------------------------------

void TGIFCommentExtension::SaveToStream(ByteWriter& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteStrings(stream, text_);
}

void TGIFCommentExtension::LoadFromStream(ByteReader& stream) {
  TGIFExtension::LoadFromStream(stream);
  ReadStrings(stream, text_);
}

// ---------------------------------------------------------------------------

std::string TGIFApplicationExtension::GetIdentifierText() const {
  // Every byte of the identifier, zero bytes included, becomes part of the text.
  return std::string(reinterpret_cast<const char*>(identifier_.data()), identifier_.size());
}

void TGIFApplicationExtension::SaveToStream(ByteWriter& stream) {
  TGIFExtension::SaveToStream(stream);
  // Always writes the standard 11-byte header, whatever size was read.
  stream.Write(11);
  stream.Write(identifier_.data(), identifier_.size());
  WriteData(stream);
}

void TGIFApplicationExtension::LoadFromStream(ByteReader& stream) {
  TGIFExtension::LoadFromStream(stream);
  std::uint8_t size = 0;
  ReadCheck(stream, &size, 1);
  // Shorter headers are refused; bytes past the 11th of a longer one are skipped.
  if (size < 10) GIFError(texts::UnsupportedAppExtensionSize);
  ReadCheck(stream, identifier_.data(), 11);
  stream.Skip(static_cast<std::ptrdiff_t>(size) - 11);
  ReadData(stream);
}

void TGIFUnknownAppExtension::SaveToStream(ByteWriter& stream) {
  // A block read with an 11-byte header is written like any application block; an odd header is
  // written back byte for byte.
  if (!hasOddHeader_) return TGIFApplicationExtension::SaveToStream(stream);
  TGIFExtension::SaveToStream(stream);
  stream.Write(static_cast<std::uint8_t>(oddHeader_.size()));
  stream.Write(oddHeader_.data(), oddHeader_.size());
  WriteData(stream);
}

void TGIFUnknownAppExtension::LoadFromStream(ByteReader& stream) {
  TGIFExtension::LoadFromStream(stream);
  std::uint8_t size = 0;
  ReadCheck(stream, &size, 1);
  if (size == 11) {
    hasOddHeader_ = false;
    ReadCheck(stream, identifier_.data(), 11);
  } else {
    hasOddHeader_ = true;
    oddHeader_.resize(size);
    ReadCheck(stream, oddHeader_.data(), size);
    identifier_.fill(0);
    // The identifier shows the header's first bytes, up to 11, zero-filled after a shorter header.
    std::memcpy(identifier_.data(), oddHeader_.data(), std::min<std::size_t>(size, 11));
  }
  ReadData(stream);
}

void TGIFUnknownAppExtension::WriteData(ByteWriter& stream) { WriteBlocks(stream, blocks_); }

void TGIFUnknownAppExtension::ReadData(ByteReader& stream) { ReadBlocks(stream, blocks_); }

// ---------------------------------------------------------------------------

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {
  identifier_ = IdentifierOf("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::WriteData(ByteWriter& stream) {
  // The loop sub-block is always written: size 3, id 1, then the loop count.
  stream.Write(3);
  stream.Write(1);
  stream.WriteWord(loops_);
  // The buffer sub-block goes out only when a size is set: size 5, id 2, then the 32-bit value as
  // two little-endian words.
  if (bufferSize_ != 0) {
    stream.Write(5);
    stream.Write(2);
    stream.WriteWord(static_cast<std::uint16_t>(bufferSize_));
    stream.WriteWord(static_cast<std::uint16_t>(bufferSize_ >> 16));
  }
  // Other sub-blocks kept from reading follow, then the 0 terminator.
  WriteBlocks(stream, others_);
}

void TGIFAppExtNSLoop::ReadData(ByteReader& stream) {
  others_.clear();
  for (;;) {
    std::uint8_t size = 0;
    ReadCheck(stream, &size, 1);
    if (size == 0) return;
    std::uint8_t id = 0;
    ReadCheck(stream, &id, 1);
    std::size_t rest = size - 1u;
    // Only the low 3 bits of the id choose the kind, so ids 1 and 9 both carry a loop count.
    if ((id & 7) == 1) {
      // A size too small for the fields raises rather than reading into the next block.
      if (size < 3) GIFError(texts::InvalidData);
      std::uint8_t b[2];
      ReadCheck(stream, b, 2);
      loops_ = static_cast<std::uint16_t>(b[0] | b[1] << 8);
      rest = size - 3u;
    } else if ((id & 7) == 2) {
      if (size < 5) GIFError(texts::InvalidData);
      std::uint8_t b[4];
      ReadCheck(stream, b, 4);
      // E.g. bytes 00 10 00 00 give 4096.
      bufferSize_ = static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3]) << 24;
      rest = size - 5u;
    } else {
      // Unknown sub-blocks are kept whole, id first, so they are written back unchanged.
      TGIFBlock block;
      block.Data.resize(size);
      block.Data[0] = id;
      ReadCheck(stream, block.Data.data() + 1, rest);
      others_.push_back(std::move(block));
      continue;
    }
    // Bytes after the known fields are skipped once they are known to be there.
    if (!stream.Has(rest)) GIFError(texts::PrematureEnd);
    stream.Skip(static_cast<std::ptrdiff_t>(rest));
  }
}

// ---------------------------------------------------------------------------

void TGIFUnknownExtension::SaveToStream(ByteWriter& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteBlocks(stream, blocks_);
}

// Unlike the other kinds, the label is taken as the block holds it rather than checked, and it is
// kept for writing back.
void TGIFUnknownExtension::LoadFromStream(ByteReader& stream) {
  std::uint8_t header[2];
  ReadCheck(stream, header, 2);
  if (header[0] != ExtensionIntroducer) GIFError(texts::InvalidExtensionIntroducer);
  label_ = header[1];
  ReadBlocks(stream, blocks_);
}

}  // namespace gif
