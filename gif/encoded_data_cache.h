// Frames' encoded image data kept for writing the same animation again and again (the editor
// writes its working copy after every edit). An entry is found only by everything the bytes
// depend on: the encoder, the code size and colour count, interlacing, the frame's size and the
// number that names its pixels (TGIFSubImage::PixelsId), which changes whenever they may have
// changed; so the cache holds no pixels, compares none, and nothing has to be told when a frame
// changes.
// A block is held in memory from its encoding until a write puts it in a file the cache can hold
// (the working copy): from then on the entry names the stretch of that file, and a write to
// another file copies it from there. Blocks read from a file are named so from the start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "gif/held_file.h"
#include "gif/lzw/lzw.h"
#include "gif/stream.h"

namespace gif {

// A frame's encoded image data block: bytes in memory, or `size` bytes of a held file from `offset`.
class TEncodedBlock {
public:
  explicit TEncodedBlock(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}
  TEncodedBlock(std::shared_ptr<THeldFile> file, std::uint64_t offset, std::size_t size)
      : file_(std::move(file)), offset_(offset), size_(size) {}
  std::size_t size() const { return size_; }
  bool InMemory() const { return !file_; }
  // The bytes of a block in memory.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  const std::shared_ptr<THeldFile>& File() const { return file_; }
  std::uint64_t Offset() const { return offset_; }
  // The bytes, from memory or from the file; raises THeldFileChanged when the file changed.
  void ReadInto(std::vector<std::uint8_t>& out) const;
  // Writes the bytes to stream: from memory, or read from the file (see ByteWriter::CopyFrom); a
  // stream making a plan only counts them. Raises THeldFileChanged when the file changed before
  // or while they were read.
  void WriteTo(ByteWriter& stream) const;

private:
  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<THeldFile> file_;
  std::uint64_t offset_ = 0;
  std::size_t size_ = 0;
};

class TGIFEncodedDataCache {
public:
  struct Key {
    int Compression = 0;
    int BitsPerPixel = 0;
    int ColorCount = 0;
    bool Interlaced = false;
    int Width = 0;
    int Height = 0;
    std::uint64_t Pixels = 0;
    bool operator==(const Key&) const = default;
  };

  // Data that stays as it is while anyone holds it, also after its entry is dropped.
  using Data = std::shared_ptr<const TEncodedBlock>;

  // The frame's image data block, as EncodeImageData writes it, taken from the cache when the
  // same pixels were encoded the same way before. Safe to call from several threads at once.
  EncodeStatus Encode(const Key& key, std::span<const std::uint8_t> pixels, Data& out);
  // The cached block for key, as Encode would hand it out, or false when there is none.
  bool Lookup(const Key& key, Data& out);
  // The block for key when its pixels are those named by `base` mapped through `map`: cached,
  // or made from base's cached block without encoding (RemapLZWImageData), which leaves base's
  // entry as unused as it was. False when neither is possible; the caller encodes the pixels.
  bool LookupRemapped(const Key& key, const Key& base, const std::array<std::uint8_t, 256>& map, Data& out);

  // A frame just read from `data` (its image data block, from the code size byte through the
  // terminator), decoded without fault at this size and interlacing, holds the pixels an entry
  // was made from when the entry wrote exactly these bytes for a frame of that shape: their
  // number, or 0 when no entry did.
  // dataHash is HashData(data), worked out ahead where that is cheaper.
  std::uint64_t FindPixels(bool interlaced, int width, int height, std::span<const std::uint8_t> data) const {
    return FindPixels(interlaced, width, height, data, HashData(data));
  }
  std::uint64_t FindPixels(bool interlaced, int width, int height, std::span<const std::uint8_t> data,
                           std::uint64_t dataHash) const;

  // Takes `data` as the block that Encode would write for key: for frames just read back from a
  // file this cache's owner wrote with the same settings, which then need no encoding again.
  void Seed(const Key& key, std::span<const std::uint8_t> data) { Seed(key, data, HashData(data)); }
  void Seed(const Key& key, std::span<const std::uint8_t> data, std::uint64_t dataHash);
  // The same for data that `file` holds from `offset` (it is not copied): a file the data was read
  // from, while it holds what was read.
  void Seed(const Key& key, const std::shared_ptr<THeldFile>& file, std::uint64_t offset, std::size_t size,
            std::uint64_t dataHash);

  // After a write of every block in `written` at its position in `file`, whole and held: the
  // entries of those blocks name them there from now on, and hold their bytes no more.
  void Rebase(const ByteWriter::Placements& written, const std::shared_ptr<THeldFile>& file);
  // Drops the entries whose data lies in a file that another program has written to since it was
  // held: those frames are encoded from their pixels again.
  void DropChangedFiles();
  // The same for the entries whose data lies in the file `stamp` names, however it is held.
  void DropFile(const TFileStamp& stamp);

  // What entries are found by when looking for the pixels of a block.
  static std::uint64_t HashData(std::span<const std::uint8_t> data);

  // What a block cached for key was made from, for TGIFDataNames: false when none is cached.
  bool NameOf(const Key& key, std::uint64_t& dataHash, std::size_t& size) const;

  // A write of a whole image: entries it does not use are dropped when it ends, so the cache
  // holds about one image's worth of data.
  void BeginWrite();
  void EndWrite();

  std::size_t Entries() const;
  // Bytes of encoded data held in memory (blocks named in files not counted).
  std::size_t DataSize() const;
  std::uint64_t Hits() const { return hits_; }
  std::uint64_t Misses() const { return misses_; }

private:
  struct Entry {
    Key key;
    std::uint64_t dataHash = 0;
    Data data;
    bool used = false;
  };
  static std::uint64_t HashKey(const Key& key);
  Entry* Find(const Key& key, std::uint64_t keyHash) const;
  void AddEntry(std::unique_ptr<Entry> entry, std::uint64_t keyHash);
  // Under lock_: drops the entries `drop` picks.
  template <class Pick>
  void DropWhere(const Pick& drop);

  mutable std::mutex lock_;
  std::unordered_multimap<std::uint64_t, std::unique_ptr<Entry>> entries_;  // by key
  std::unordered_multimap<std::uint64_t, Entry*> byData_;
  std::uint64_t hits_ = 0, misses_ = 0;
};

// The pixels that blocks an image's write took from its cache were made from, found by the
// blocks' bytes: kept beside a file the write made (an undo snapshot), so that frames read back
// from it are named as the frames it was written from, after the cache has dropped the blocks.
class TGIFDataNames {
public:
  // Names every block the cache holds for `key`; nothing when it holds none.
  void Add(const TGIFEncodedDataCache& cache, const TGIFEncodedDataCache::Key& key);
  // As TGIFEncodedDataCache::FindPixels, for data of `size` bytes hashed to dataHash: the
  // bytes themselves are not kept, so a block is known by its hash, size and frame shape.
  std::uint64_t FindPixels(bool interlaced, int width, int height, std::size_t size, std::uint64_t dataHash) const;
  bool Empty() const { return byData_.empty(); }

private:
  struct Name {
    std::size_t Size = 0;
    bool Interlaced = false;
    int Width = 0;
    int Height = 0;
    std::uint64_t Pixels = 0;
  };
  std::unordered_multimap<std::uint64_t, Name> byData_;
};

}  // namespace gif
