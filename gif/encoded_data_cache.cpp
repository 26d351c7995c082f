/*
 * Caches LZW-encoded image data by the key of pixels and encoding parameters, with each block held
 * either in memory or as a range of a held file. A second index, by hash of the data, answers the
 * reverse question: which pixels these encoded bytes came from. Encode and the lookups mark
 * entries as used, and BeginWrite and EndWrite drop whatever a write did not touch. Encoding runs
 * outside the lock, so several threads can encode at once; each insert checks again for an entry
 * another thread added meanwhile.
 */
#include "gif/encoded_data_cache.h"

#include <algorithm>
#include <cstring>

namespace gif {

void TEncodedBlock::ReadInto(std::vector<std::uint8_t>& out) const {
  if (InMemory()) {
    out.assign(bytes_.begin(), bytes_.end());
    return;
  }
  out.resize(size_);
  // A failed read of the held file is reported as the file having changed, not as short data.
  if (!file_->Read(offset_, size_, out.data())) throw THeldFileChanged();
}

void TEncodedBlock::WriteTo(ByteWriter& stream) const {
  // A planning pass only counts the bytes, without reading or copying anything.
  if (stream.Planning) {
    stream.Plan(size_);
    return;
  }
  if (InMemory()) {
    stream.Write(bytes_.data(), bytes_.size());
    return;
  }
  // Checked after the copy too: a write of the file while it was copied may have reached it.
  if (!file_->Unchanged() || !stream.CopyFrom(file_->Descriptor(), offset_, size_) || !file_->Unchanged())
    throw THeldFileChanged();
}

namespace {
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}
}  // namespace

std::uint64_t TGIFEncodedDataCache::HashKey(const Key& key) {
  std::uint64_t h = Mix(0, static_cast<std::uint64_t>(key.Compression));
  h = Mix(h, static_cast<std::uint64_t>(key.BitsPerPixel));
  h = Mix(h, static_cast<std::uint64_t>(key.ColorCount));
  h = Mix(h, key.Interlaced ? 1u : 0u);
  // Width goes into the high 32 bits and height into the low 32, so the two mix as one value.
  h = Mix(h, static_cast<std::uint64_t>(key.Width) << 32 | static_cast<std::uint32_t>(key.Height));
  return Mix(h, key.Pixels);
}

std::uint64_t TGIFEncodedDataCache::HashData(std::span<const std::uint8_t> data) {
  // Only finds candidates; the bytes are compared in full.
  std::uint64_t h = Mix(0, data.size());
  std::size_t i = 0;
  // Whole 8-byte words are mixed first, copied with memcpy because the data has no alignment. The
  // 0 to 7 bytes left over are then mixed one at a time.
  for (; i + 8 <= data.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, data.data() + i, 8);
    h = Mix(h, v);
  }
  for (; i < data.size(); ++i) h = Mix(h, data[i]);
  return h;
}

TGIFEncodedDataCache::Entry* TGIFEncodedDataCache::Find(const Key& key, std::uint64_t keyHash) const {
  auto [first, last] = entries_.equal_range(keyHash);
  // Different keys can share a hash, so each candidate's whole key is compared.
  for (auto it = first; it != last; ++it)
    if (it->second->key == key) return it->second.get();
  return nullptr;
}

EncodeStatus TGIFEncodedDataCache::Encode(const Key& key, std::span<const std::uint8_t> pixels,
                                          Data& out) {
  const std::uint64_t keyHash = HashKey(key);
  {
    std::lock_guard guard(lock_);
    // A cached entry is returned without encoding; the lock is released before any encoding
    // starts.
    if (Entry* e = Find(key, keyHash)) {
      e->used = true;
      ++hits_;
      out = e->data;
      return EncodeStatus::Ok;
    }
  }
  std::vector<std::uint8_t> bytes;
  const EncodeStatus status = EncodeImageData(key.Compression, bytes, key.BitsPerPixel, key.ColorCount, pixels,
                                              key.Interlaced, key.Height, key.Width);
  const std::uint64_t dataHash = status == EncodeStatus::Ok ? HashData(bytes) : 0;
  // out gets the bytes even when encoding failed, but a failed result is never cached and is not
  // counted as a miss.
  out = std::make_shared<const TEncodedBlock>(std::move(bytes));
  if (status != EncodeStatus::Ok) return status;
  auto entry = std::make_unique<Entry>();
  entry->key = key;
  entry->data = out;
  entry->dataHash = dataHash;
  entry->used = true;
  std::lock_guard guard(lock_);
  ++misses_;
  // Another thread may have encoded the same pixels meanwhile.
  if (Entry* e = Find(key, keyHash)) {
    e->used = true;
    return status;
  }
  AddEntry(std::move(entry), keyHash);
  return status;
}

void TGIFEncodedDataCache::AddEntry(std::unique_ptr<Entry> entry, std::uint64_t keyHash) {
  // Both indexes point at the same Entry; entries_ owns it, and byData_ only refers to it.
  byData_.emplace(entry->dataHash, entry.get());
  entries_.emplace(keyHash, std::move(entry));
}

bool TGIFEncodedDataCache::Lookup(const Key& key, Data& out) {
  std::lock_guard guard(lock_);
  Entry* e = Find(key, HashKey(key));
  if (!e) return false;
  e->used = true;
  ++hits_;
  out = e->data;
  return true;
}

bool TGIFEncodedDataCache::LookupRemapped(const Key& key, const Key& base, const std::array<std::uint8_t, 256>& map,
                                          Data& out) {
  // Single-pixel codes are the pixels only where the data is LZW of the same shape.
  if (key.Compression == 1 || base.Compression != key.Compression || base.Interlaced != key.Interlaced ||
      base.Width != key.Width || base.Height != key.Height)
    return Lookup(key, out);
  Data from;
  {
    std::lock_guard guard(lock_);
    if (Entry* e = Find(key, HashKey(key))) {
      e->used = true;
      ++hits_;
      out = e->data;
      return true;
    }
    Entry* b = Find(base, HashKey(base));
    // Without data for the base pixels, there is nothing to rewrite and the lookup fails.
    if (!b) return false;
    from = b->data;
  }
  // A block in memory is remapped where it is; only one in a file is read first.
  std::vector<std::uint8_t> unmapped, bytes;
  if (!from->InMemory()) {
    try {
      // If the file changed, remapping fails rather than rewriting stale data.
      from->ReadInto(unmapped);
    } catch (const THeldFileChanged&) {
      return false;
    }
  }
  const std::span<const std::uint8_t> source = from->InMemory() ? from->Bytes() : unmapped;
  // If the base data cannot be rewritten through the map, false is returned and nothing is cached.
  if (!RemapLZWImageData(source, map, key.BitsPerPixel, key.ColorCount, bytes)) return false;
  auto entry = std::make_unique<Entry>();
  entry->key = key;
  entry->dataHash = HashData(bytes);
  entry->data = std::make_shared<const TEncodedBlock>(std::move(bytes));
  entry->used = true;
  out = entry->data;
  const std::uint64_t keyHash = HashKey(key);
  std::lock_guard guard(lock_);
  // A rewrite counts as a hit, since nothing was encoded.
  ++hits_;
  if (Entry* e = Find(key, keyHash)) {
    e->used = true;
    return true;
  }
  AddEntry(std::move(entry), keyHash);
  return true;
}

std::uint64_t TGIFEncodedDataCache::FindPixels(bool interlaced, int width, int height,
                                               std::span<const std::uint8_t> data, std::uint64_t dataHash) const {
  std::vector<Data> candidates;
  std::vector<std::uint64_t> pixels;
  {
    std::lock_guard guard(lock_);
    auto [first, last] = byData_.equal_range(dataHash);
    for (auto it = first; it != last; ++it) {
      const Entry& e = *it->second;
      if (e.key.Interlaced != interlaced || e.key.Width != width || e.key.Height != height ||
          e.data->size() != data.size())
        continue;
      if (e.data->InMemory()) {
        // Blocks in memory are compared in full under the lock. A match returns its pixels id at
        // once, and 0 means no match.
        if (std::ranges::equal(e.data->Bytes(), data)) return e.key.Pixels;
      } else {
        candidates.push_back(e.data);
        pixels.push_back(e.key.Pixels);
      }
    }
  }
  // Blocks in files are compared outside the lock, read back a part at a time.
  std::vector<std::uint8_t> part(std::min<std::size_t>(data.size(), std::size_t{1} << 20));
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const TEncodedBlock& block = *candidates[c];
    bool same = true;
    for (std::size_t at = 0; same && at < data.size(); at += part.size()) {
      const std::size_t n = std::min(part.size(), data.size() - at);
      // A failed read counts as a mismatch. Parts of up to 1 MiB are compared, so a large block is
      // never read whole.
      same = block.File()->Read(block.Offset() + at, n, part.data()) &&
             std::memcmp(part.data(), data.data() + at, n) == 0;
    }
    if (same) return pixels[c];
  }
  return 0;
}

void TGIFEncodedDataCache::Seed(const Key& key, std::span<const std::uint8_t> data, std::uint64_t dataHash) {
  const std::uint64_t keyHash = HashKey(key);
  {
    // A frame whose pixels came from a frame already written keeps its block; none is copied.
    std::lock_guard guard(lock_);
    // Checked before copying the bytes, so an existing entry costs no copy. Checked again after
    // the copy, because another thread may have added one meanwhile.
    if (Find(key, keyHash)) return;
  }
  auto entry = std::make_unique<Entry>();
  entry->key = key;
  entry->data = std::make_shared<const TEncodedBlock>(std::vector<std::uint8_t>(data.begin(), data.end()));
  entry->dataHash = dataHash;
  std::lock_guard guard(lock_);
  if (Find(key, keyHash)) return;
  AddEntry(std::move(entry), keyHash);
}

void TGIFEncodedDataCache::Seed(const Key& key, const std::shared_ptr<THeldFile>& file, std::uint64_t offset,
                                std::size_t size, std::uint64_t dataHash) {
  const std::uint64_t keyHash = HashKey(key);
  auto entry = std::make_unique<Entry>();
  entry->key = key;
  entry->data = std::make_shared<const TEncodedBlock>(file, offset, size);
  entry->dataHash = dataHash;
  std::lock_guard guard(lock_);
  if (Find(key, keyHash)) return;
  AddEntry(std::move(entry), keyHash);
}

void TGIFEncodedDataCache::Rebase(const ByteWriter::Placements& written, const std::shared_ptr<THeldFile>& file) {
  if (!file) return;
  std::unordered_map<const TEncodedBlock*, std::uint64_t> at;
  // Blocks are matched by pointer. Each entry whose block the write just placed is switched to the
  // same bytes read from file at that position.
  for (const auto& [block, position] : written) at.emplace(block.get(), position);
  std::lock_guard guard(lock_);
  for (auto& [hash, entry] : entries_)
    if (auto found = at.find(entry->data.get()); found != at.end())
      entry->data = std::make_shared<const TEncodedBlock>(file, found->second, entry->data->size());
}

template <class Pick>
void TGIFEncodedDataCache::DropWhere(const Pick& drop) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry* e = it->second.get();
    if (!drop(*e)) {
      ++it;
      continue;
    }
    auto [first, last] = byData_.equal_range(e->dataHash);
    for (auto d = first; d != last; ++d)
      if (d->second == e) {
        byData_.erase(d);
        break;
      }
    it = entries_.erase(it);
  }
}

void TGIFEncodedDataCache::DropChangedFiles() {
  std::lock_guard guard(lock_);
  std::unordered_map<const THeldFile*, bool> changed;  // each file looked at once
  DropWhere([&](const Entry& e) {
    const THeldFile* file = e.data->File().get();
    if (!file) return false;
    // Each file's Unchanged() is asked once, and its answer is reused for every block in that
    // file.
    auto [it, added] = changed.try_emplace(file, false);
    if (added) it->second = !file->Unchanged();
    return it->second;
  });
}

void TGIFEncodedDataCache::DropFile(const TFileStamp& stamp) {
  std::lock_guard guard(lock_);
  DropWhere([&](const Entry& e) { return e.data->File() && e.data->File()->Stamp().SameFile(stamp); });
}

bool TGIFEncodedDataCache::NameOf(const Key& key, std::uint64_t& dataHash, std::size_t& size) const {
  std::lock_guard guard(lock_);
  const Entry* e = Find(key, HashKey(key));
  if (!e) return false;
  dataHash = e->dataHash;
  size = e->data->size();
  return true;
}

void TGIFDataNames::Add(const TGIFEncodedDataCache& cache, const TGIFEncodedDataCache::Key& key) {
  std::uint64_t hash = 0;
  std::size_t size = 0;
  // Records only what the cache holds: a key with no entry adds no name.
  if (cache.NameOf(key, hash, size)) byData_.emplace(hash, Name{size, key.Interlaced, key.Width, key.Height, key.Pixels});
}

std::uint64_t TGIFDataNames::FindPixels(bool interlaced, int width, int height, std::size_t size,
                                        std::uint64_t dataHash) const {
  auto [first, last] = byData_.equal_range(dataHash);
  for (auto it = first; it != last; ++it) {
    const Name& n = it->second;
    // Matches on hash, size and shape only; unlike the cache's own FindPixels, no bytes are
    // compared.
    if (n.Size == size && n.Interlaced == interlaced && n.Width == width && n.Height == height) return n.Pixels;
  }
  return 0;
}

void TGIFEncodedDataCache::BeginWrite() {
  std::lock_guard guard(lock_);
  // Marks every entry unused; entries that a lookup, rewrite or encode does not mark again before
  // EndWrite are dropped there.
  for (auto& [hash, entry] : entries_) entry->used = false;
}

void TGIFEncodedDataCache::EndWrite() {
  std::lock_guard guard(lock_);
  DropWhere([](const Entry& e) { return !e.used; });
}

std::size_t TGIFEncodedDataCache::Entries() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::size_t TGIFEncodedDataCache::DataSize() const {
  std::lock_guard guard(lock_);
  std::size_t bytes = 0;
  for (const auto& [hash, entry] : entries_) bytes += entry->data->Bytes().size();
  return bytes;
}

}  // namespace gif
