#include "editor/model/working_image.h"

#include "editor/model/files.h"
#include "editor/model/registry.h"
#include "editor/model/release_aside.h"
#include "editor/model/settings.h"
#include "editor/model/superseded_write.h"
#include "editor/model/string_tables.h"
#include "gif/encoded_data_cache.h"
#include "gif/optimize/optimize.h"
#include "gif/texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <system_error>
#include <future>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <fcntl.h>
#include <unistd.h>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace movinta::editor {

using gif::TGIFAppExtNSLoop;
using gif::TGIFCommentExtension;
using gif::TGIFExtension;
using gif::TGIFGraphicControlExtension;

namespace {
std::unique_ptr<TGIFImage> g_shared;

TGIFSubImage* FrameAt(TGIFImage& image, int index) {
  if (index < 0 || index >= image.Images().GetCount()) return nullptr;
  return image.Images().GetFrame(index);
}

QString Native(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

namespace {
// The library's long operations report to the program's progress sink.
void RouteProgress(TGIFImage& image) {
  image.OnProgress = [](const void*, gif::TProgressStage stage, int percent, bool, const std::string& message) {
    // Without a measure the library only says the work goes on: nothing for the bar to show.
    if (stage == gif::TProgressStage::psRunning && percent < 0) {
      BusyScope::KeepPainted();
      return;
    }
    if (IProgress* sink = ProgressSink()) sink->Progress(static_cast<int>(stage), percent, Native(message));
  };
}
}  // namespace

TGIFImage* SharedImage(int free) {
  if (free == 1) {
    g_shared.reset();
    return nullptr;
  }
  if (!g_shared) {
    g_shared = std::make_unique<TGIFImage>();
    RouteProgress(*g_shared);
  }
  return g_shared.get();
}

void ReplaceSharedImage(std::unique_ptr<TGIFImage> image) {
  if (image) {
    if (g_shared) {
      image->OnWarning = g_shared->OnWarning;
      image->OnProgress = g_shared->OnProgress;
    } else {
      RouteProgress(*image);
    }
  }
  std::swap(g_shared, image);
  ReleaseImageAside(std::move(image));
}

void ReplaceFrames(TGIFImage& image, std::unique_ptr<TGIFImage> from) {
  // The frames image held move to an image of their own, which is freed aside; image then takes
  // from's as Assign takes them.
  auto replaced = std::make_unique<TGIFImage>();
  replaced->Assign(std::move(image));
  image.Assign(std::move(*from));
  ReleaseImageAside(std::move(replaced));
}

void RunAsideOn(TGIFImage& image, const std::function<void()>& work, const QString& message) {
  QCoreApplication* app = QCoreApplication::instance();
  const gif::TGIFWarningEvent warning = image.OnWarning;
  const gif::TProgressEvent progress = std::exchange(image.OnProgress, nullptr);
  if (warning) {
    // The handler asks the user: it runs on the GUI thread, and the worker waits for its answer.
    image.OnWarning = [app, &warning](const void* sender, int severity, const std::string& text) {
      if (!app || QThread::currentThread() == app->thread()) {
        warning(sender, severity, text);
        return;
      }
      std::exception_ptr failure;
      QMetaObject::invokeMethod(
          app,
          [&] {
            try {
              warning(sender, severity, text);
            } catch (...) {
              failure = std::current_exception();
            }
          },
          Qt::BlockingQueuedConnection);
      if (failure) std::rethrow_exception(failure);
    };
  }
  struct Restore {
    TGIFImage& Image;
    const gif::TGIFWarningEvent& Warning;
    const gif::TProgressEvent& Progress;
    ~Restore() {
      Image.OnWarning = Warning;
      Image.OnProgress = Progress;
    }
  } restore{image, warning, progress};
  BusyScope::RunAside(work, message);
}

bool TCmdColorMap::CanRemoveColor(int colorIndex, int frameIndex) const {
  if (colorIndex < 0 || colorIndex >= GetCount()) return false;
  const gif::TGIFColor& c = Entry(colorIndex);
  for (int i = 0; i < GetCount(); ++i)
    if (i != colorIndex && Entry(i) == c) return true;
  TGIFImage& image = *SharedImage();
  auto frameUses = [colorIndex](const TGIFSubImage& f) {
    const std::uint8_t* p = f.Data();
    for (std::size_t i = 0; i < f.DataSize(); ++i)
      if (p[i] == colorIndex) return true;
    return false;
  };
  if (frameIndex >= 0) {
    TGIFSubImage* f = FrameAt(image, frameIndex);
    return !f || !frameUses(*f);
  }
  // Every frame drawn with the global table counts, not just the first.
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    TGIFSubImage* f = image.Images().GetFrame(i);
    if (f->ColorMap().GetCount() == 0 && frameUses(*f)) return false;
  }
  return true;
}

TGifRead ReadGifAside(const QString& fileName, gif::TGIFWarningEvent warning) {
  TGifRead read;
  read.Image = std::make_unique<TGIFImage>();
  TGIFImage& image = *read.Image;
  image.OnWarning = std::move(warning);
  // The file's data blocks, held where they are, are what the first working copy copies for the
  // frames no edit has changed: nothing is encoded again, nor kept in memory.
  image.EncodedDataCache = std::make_shared<gif::TGIFEncodedDataCache>();
  gif::TGIFLoadOptions options;
  options.SeedEncodedData = true;
  options.SeedFromFile = true;
  const std::string name = QFile::encodeName(fileName).toStdString();
  read.Result = TGifRead::Outcome::Read;
  RunAsideOn(
      image,
      [&] {
        try {
          // Held before a byte is read: its stamp is the file the read began on.
          options.SeedFile = gif::THeldFile::Open(name);
          if (options.SeedFile) {
            read.Stamp = options.SeedFile->Stamp();
            read.Stamped = true;
          }
          image.LoadFromFile(name, options);
        } catch (const std::exception& e) {
          const std::string_view what(e.what());
          if (what.starts_with(gif::texts::CannotOpenFile))
            read.Result = TGifRead::Outcome::Unreadable;
          else if (dynamic_cast<const std::bad_alloc*>(&e) || what == gif::texts::MemoryBudgetExceeded)
            read.Result = TGifRead::Outcome::TooLarge;  // a valid file too large for the memory is not a corrupt one
          else
            read.Result = TGifRead::Outcome::Invalid;
        }
      },
      Tr(gif::texts::Loading));
  image.OnWarning = nullptr;
  image.OnProgress = nullptr;
  if (read.Result != TGifRead::Outcome::Read) read.Image.reset();
  return read;
}

TOwnFile::TOwnFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    error_ = file.errorString();
    return;
  }
  const qint64 size = file.size();
  if (size <= 0) {
    error_ = Tr(texts::kErrorLoading).arg(fileName);
    return;
  }
  held_ = gif::THeldFile::Take(::dup(file.handle()));
  if (!held_) {
    error_ = Tr(texts::kErrorLoading).arg(fileName);
    return;
  }
  size_ = static_cast<std::uint64_t>(size);
}

std::unique_ptr<TGIFImage> ReadOwnGifFile(const TOwnFile& file, TGIFImage& like, bool replacing, QString* error,
                                          const gif::TGIFDataNames* names) {
  if (!file.IsOpen()) {
    if (error) *error = file.Error();
    return nullptr;
  }
  auto image = std::make_unique<TGIFImage>();
  image->Compression = like.Compression;
  image->EncodedDataCache = like.EncodedDataCache;
  gif::TGIFLoadOptions options;
  options.SeedEncodedData = like.EncodedDataCache != nullptr;
  options.SeedFile = file.Held();
  options.SeedFromFile = true;
  if (replacing) {
    options.PixelsDonor = &like;
    options.DataNames = names;
  }
  // The held file itself, by its descriptor: not whatever has its name by now. A file changed
  // while it was read has none of its data named, and the frames are encoded again.
  const std::string path = "/proc/self/fd/" + std::to_string(file.Held()->Descriptor());
  try {
    image->LoadFromFile(path, options);
  } catch (const std::exception& e) {
    if (error) *error = Native(e.what());
    return nullptr;
  }
  return image;
}

bool LoadGifFile(TGIFImage& image, const QString& fileName) {
  BusyScope busy;
  std::unique_ptr<TGIFImage> loaded;
  if (QFileInfo::exists(fileName)) {
    loaded = ReadGifAside(fileName).Image;
    if (!loaded) MessageBeep();
  }
  if (!loaded) {
    ShowMessage(Tr(texts::kErrorLoading).arg(fileName), MessageType::Warning, kOk);
    return false;
  }
  image.Assign(std::move(*loaded));
  return true;
}

namespace {
// Writes the image through `file`, opened, in blocks as it is encoded: frames whose encoded data
// is cached go straight from the cache to the file, and no copy of the whole file is made.
// Saves the image through stream; false with the reason in error when it fails.
bool SaveThrough(TGIFImage& graphic, gif::ByteWriter& stream, QString* error) {
  try {
    graphic.SaveToStream(stream);
    stream.Flush();
  } catch (const gif::THeldFileChanged&) {
    throw;  // the write is made again without that file's data
  } catch (const std::exception& e) {
    if (error) *error = Native(e.what());
    return false;
  }
  return true;
}

bool WriteImageTo(TGIFImage& graphic, QFileDevice& file, QString* error) {
  gif::ByteWriter stream([&file](std::span<const std::uint8_t> bytes) {
    const qint64 size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size)
      throw std::runtime_error(file.errorString().toStdString());
  });
  if (!SaveThrough(graphic, stream, error)) return false;
  if (!file.flush()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

[[noreturn]] void ThrowSystemError(int code) { throw std::runtime_error(std::strerror(code)); }

void WriteAt(int to, const std::uint8_t* bytes, std::size_t count, std::uint64_t position) {
  while (count > 0) {
    const ssize_t n = ::pwrite(to, bytes, count, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowSystemError(n < 0 ? errno : ENOSPC);
    bytes += n;
    position += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

// Copies count bytes of `from` at offset to `to` at position: inside the kernel where the two files
// allow it, read and written here where they do not (another file system).
void CopyAt(int from, std::uint64_t offset, int to, std::uint64_t position, std::size_t count) {
  auto in = static_cast<off_t>(offset), out = static_cast<off_t>(position);
  while (count > 0) {
    const ssize_t n = ::copy_file_range(from, &in, to, &out, count, 0);
    if (n > 0) {
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) throw gif::THeldFileChanged();  // shorter than it was
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) ThrowSystemError(errno);
    std::vector<std::uint8_t> part(std::min<std::size_t>(count, std::size_t{1} << 20));
    while (count > 0) {
      const ssize_t got = ::pread(from, part.data(), std::min(part.size(), count), in);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ThrowSystemError(errno);
      if (got == 0) throw gif::THeldFileChanged();
      WriteAt(to, part.data(), static_cast<std::size_t>(got), static_cast<std::uint64_t>(out));
      in += got;
      out += got;
      count -= static_cast<std::size_t>(got);
    }
  }
}

// A write of the image worked out before a byte of it is written: the runs of bytes between the
// frames' blocks of data, and each block with its position. A file that holds most of them in
// their places already then needs only the rest.
struct TWritePlan {
  struct Run {
    std::uint64_t At;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<Run> Runs;
  gif::ByteWriter::Placements Blocks;
  std::uint64_t Size = 0;
};

// placed, when given, is called as the plan grows: the blocks placed since its last call are at
// the end of plan.Blocks (the last one is seen only by whoever reads the whole plan).
bool PlanWrite(TGIFImage& graphic, TWritePlan& plan, QString* error, const std::function<void()>& placed = {}) {
  gif::ByteWriter planner([&](std::span<const std::uint8_t> bytes) {
    plan.Runs.push_back({plan.Size, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    plan.Size += bytes.size();
    if (placed) placed();
  });
  planner.Planning = [&](std::size_t count) { plan.Size += count; };
  planner.Placed = &plan.Blocks;
  return SaveThrough(graphic, planner, error);
}

// Puts the plan into the file open as `to`. With `over` (the file as it stands), only what differs
// from what the file holds is written, and blocks already in their place in it are left alone.
// With supersedable, a superseded write (TSupersedableWrite) stops between blocks.
// Blocks whose position is in done are in the file already.
void ApplyPlan(const TWritePlan& plan, int to, const gif::TFileStamp* over, bool supersedable = false,
               const std::unordered_set<std::uint64_t>* done = nullptr) {
  // In file order, on this thread: the file system takes one write into a file at a time, and
  // copies from more threads at once were measured slower.
  std::vector<std::uint8_t> old;
  for (const TWritePlan::Run& run : plan.Runs) {
    if (over) {
      old.resize(run.Bytes.size());
      if (::pread(to, old.data(), old.size(), static_cast<off_t>(run.At)) == static_cast<ssize_t>(old.size()) &&
          old == run.Bytes)
        continue;
    }
    WriteAt(to, run.Bytes.data(), run.Bytes.size(), run.At);
  }
  for (const auto& [block, position] : plan.Blocks) {
    if (supersedable && TSupersedableWrite::Superseded()) throw std::runtime_error("superseded");
    if (done && done->contains(position)) continue;
    if (block->InMemory()) {
      WriteAt(to, block->Bytes().data(), block->size(), position);
      continue;
    }
    const gif::THeldFile& from = *block->File();
    // The file written is checked once, before: this write changes it.
    const bool same = over && from.Stamp().SameFile(*over);
    if (same && block->Offset() == position) continue;
    // Checked after the copy too: a write of the file while it was copied may have reached it.
    if (!same && !from.Unchanged()) throw gif::THeldFileChanged();
    CopyAt(from.Descriptor(), block->Offset(), to, position, block->size());
    if (!same && !from.Unchanged()) throw gif::THeldFileChanged();
  }
}

// Where the last writes of the program's own files put their frames' data, by file name: a write
// of the same name whose frames keep their places changes only the bytes that differ, in place (a
// delay or a disposal changes a few bytes of a file of hundreds of megabytes). Only what names the
// file is kept, not the file: one removed meanwhile is not held on to.
struct TWrittenLayout {
  QString Name;
  gif::TFileStamp Stamp;                                     // the file as the write left it
  std::vector<std::pair<std::uint64_t, std::size_t>> Blocks;  // position, length
};
std::mutex g_layoutsLock;
std::vector<TWrittenLayout> g_layouts;  // the latest last
constexpr std::size_t kLayoutsKept = 8;

std::optional<TWrittenLayout> PeekLayout(const QString& name) {
  std::lock_guard guard(g_layoutsLock);
  const auto it = std::find_if(g_layouts.begin(), g_layouts.end(), [&](const TWrittenLayout& l) { return l.Name == name; });
  if (it == g_layouts.end()) return std::nullopt;
  return *it;
}

std::optional<TWrittenLayout> TakeLayout(const QString& name) {
  std::lock_guard guard(g_layoutsLock);
  const auto it = std::find_if(g_layouts.begin(), g_layouts.end(), [&](const TWrittenLayout& l) { return l.Name == name; });
  if (it == g_layouts.end()) return std::nullopt;
  TWrittenLayout layout = std::move(*it);
  g_layouts.erase(it);
  return layout;
}

void KeepLayout(const QString& name, int descriptor, const gif::ByteWriter::Placements& placed) {
  TWrittenLayout layout;
  layout.Name = name;
  if (!gif::TFileStamp::Of(descriptor, layout.Stamp)) return;
  for (const auto& [block, position] : placed) layout.Blocks.emplace_back(position, block->size());
  std::lock_guard guard(g_layoutsLock);
  std::erase_if(g_layouts, [&](const TWrittenLayout& l) { return l.Name == name; });
  if (g_layouts.size() >= kLayoutsKept) g_layouts.erase(g_layouts.begin());
  g_layouts.push_back(std::move(layout));
}

struct TDescriptor {
  int Fd = -1;
  ~TDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

enum class TPatch { NotPossible, Done, Failed };

// Writes the plan over the file `name` in place when it is the file the last write of that name
// left there and every block of frame data keeps its place and length: only the bytes that differ
// are written, and the blocks already there stay. NotPossible leaves the file untouched; Failed
// means it was touched and is to be written whole. On Done, held is the file.
TPatch PatchInPlace(const TWritePlan& plan, const QString& name, std::shared_ptr<gif::THeldFile>& held) {
  const std::optional<TWrittenLayout> layout = TakeLayout(name);
  if (!layout) return TPatch::NotPossible;
  TDescriptor file{::open(QFile::encodeName(name).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
  gif::TFileStamp now;
  if (file.Fd < 0 || !gif::TFileStamp::Of(file.Fd, now) || !(now == layout->Stamp)) return TPatch::NotPossible;
  if (plan.Size != static_cast<std::uint64_t>(now.Size) || plan.Blocks.size() != layout->Blocks.size())
    return TPatch::NotPossible;
  const auto inPlace = [&](const gif::TEncodedBlock& block, std::uint64_t position) {
    return !block.InMemory() && block.File()->Stamp().SameFile(now) && block.Offset() == position;
  };
  std::unordered_set<std::uint64_t> written;  // the places of the blocks that go in anew
  for (std::size_t i = 0; i < plan.Blocks.size(); ++i) {
    const auto& [block, position] = plan.Blocks[i];
    if (position != layout->Blocks[i].first || block->size() != layout->Blocks[i].second) return TPatch::NotPossible;
    if (!inPlace(*block, position)) written.insert(position);
  }
  // A block copied from elsewhere in this file (frames of the same pixels share one block) must be
  // copied from a place that stays as it is.
  for (const auto& [block, position] : plan.Blocks)
    if (!block->InMemory() && block->File()->Stamp().SameFile(now) && block->Offset() != position &&
        written.contains(block->Offset()))
      return TPatch::NotPossible;
  // A snapshot still being copied from this file would copy what this write changes.
  WaitForCopiesAside();
  try {
    ApplyPlan(plan, file.Fd, &now);
  } catch (const std::exception&) {
    return TPatch::Failed;
  }
  KeepLayout(name, file.Fd, plan.Blocks);
  held = gif::THeldFile::Take(std::exchange(file.Fd, -1));
  return held ? TPatch::Done : TPatch::Failed;
}

// Writes the newly encoded blocks of a plan into the new file on a thread of its own while the plan
// is still being made (the frames after them encoded meanwhile), for a write that cannot be made
// in place. The plan's last pass (ApplyPlan) then writes only the rest: the bytes between blocks,
// the blocks taken from files, and whatever this did not write (it stops at its first failure, and
// when an edit supersedes the write).
class TEarlyBlockWriter {
public:
  explicit TEarlyBlockWriter(int to) : to_(to), thread_([this] { Run(); }) {}
  ~TEarlyBlockWriter() { Finish(); }
  TEarlyBlockWriter(const TEarlyBlockWriter&) = delete;
  TEarlyBlockWriter& operator=(const TEarlyBlockWriter&) = delete;

  void Add(const std::shared_ptr<const gif::TEncodedBlock>& block, std::uint64_t position) {
    if (!block->InMemory()) return;
    {
      std::lock_guard guard(lock_);
      queue_.emplace_back(block, position);
    }
    wake_.notify_one();
  }
  // Waits for what was added; the positions of the blocks written.
  const std::unordered_set<std::uint64_t>& Finish() {
    {
      std::lock_guard guard(lock_);
      closing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return written_;
  }

private:
  void Run() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const auto [block, position] = std::move(queue_.front());
      queue_.pop_front();
      if (failed_ || TSupersedableWrite::Superseded()) continue;
      guard.unlock();
      bool ok = true;
      try {
        WriteAt(to_, block->Bytes().data(), block->size(), position);
      } catch (const std::exception&) {
        ok = false;  // written again by the last pass, which reports it
      }
      guard.lock();
      if (ok) written_.insert(position);
      failed_ = failed_ || !ok;
    }
  }

  const int to_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::pair<std::shared_ptr<const gif::TEncodedBlock>, std::uint64_t>> queue_;
  std::unordered_set<std::uint64_t> written_;
  bool closing_ = false;
  bool failed_ = false;
  std::thread thread_;
};

// The program's own temporary files (working copies, undo states): written beside the file and
// renamed over it, so that a failed write leaves the previous content; they are not the user's
// documents and only this run reads them, so they are not forced to the disk first. The new file
// is held from then on: the image's cache names the blocks written there and keeps none of them in
// memory, and the next write copies them from there, or leaves them where they are when it writes
// over the same file in place (PatchInPlace: a failure there has the file written whole).
bool WritePrivateFile(TGIFImage& graphic, const QString& fileName, QString* error) {
  // The file the name holds now, the program's own: a file another program puts there meanwhile is
  // not replaced.
  gif::TFileStamp own;
  const gif::TFileStamp* expected = StampOfFile(fileName, own) ? &own : nullptr;
  gif::TGIFEncodedDataCache* cache = graphic.EncodedDataCache.get();
  if (!cache) {
    // Nothing to copy or keep: the frames are encoded and written a few at a time, as they go.
    QTemporaryFile file(fileName + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
      if (error) *error = file.errorString();
      return false;
    }
    if (!WriteImageTo(graphic, file, error)) return false;
    file.close();
    if (!ReplacePrivateFile(file.fileName(), fileName, error, expected)) return false;
    file.setAutoRemove(false);
    return true;
  }
  TWritePlan plan;
  QTemporaryFile file(fileName + QStringLiteral(".XXXXXX"));
  // Once a block leaves its place in the file as last written, the write cannot be made in place:
  // the new file is opened then, and the blocks encoded from there on go into it as they come.
  std::optional<TEarlyBlockWriter> early;  // ends before the file closes
  const std::optional<TWrittenLayout> layout = PeekLayout(fileName);
  std::size_t seen = 0;
  const auto placed = [&] {
    for (; seen < plan.Blocks.size(); ++seen) {
      const auto& [block, position] = plan.Blocks[seen];
      if (!early) {
        if (layout && seen < layout->Blocks.size() && layout->Blocks[seen].first == position &&
            layout->Blocks[seen].second == block->size())
          continue;
        if (!file.isOpen() && !file.open()) return;  // the last pass says why it cannot
        try {
          early.emplace(file.handle());
        } catch (const std::system_error&) {
          return;  // no thread: the last pass writes everything
        }
      }
      early->Add(block, position);
    }
  };
  if (!PlanWrite(graphic, plan, error, placed)) return false;
  if (early) TakeLayout(fileName);  // not in place: its blocks moved
  if (!early) {
    std::shared_ptr<gif::THeldFile> held;
    switch (PatchInPlace(plan, fileName, held)) {
      case TPatch::Done:
        cache->Rebase(plan.Blocks, held);
        return true;
      case TPatch::Failed:
        // What the cache names in the file touched may be gone.
        if (TDescriptor touched{::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC)}; touched.Fd >= 0) {
          gif::TFileStamp stamp;
          if (gif::TFileStamp::Of(touched.Fd, stamp)) cache->DropFile(stamp);
        }
        return WritePrivateFile(graphic, fileName, error);  // planned again without it
      case TPatch::NotPossible:
        break;
    }
  }
  if (!file.isOpen() && !file.open()) {  // exclusive, private to the user
    if (error) *error = file.errorString();
    return false;
  }
  // The file's room taken in one step (what was written early stays): the copies then fill it
  // faster, and a folder without room for it says so.
  if (::fallocate(file.handle(), 0, 0, static_cast<off_t>(plan.Size)) != 0 && (errno == ENOSPC || errno == EFBIG)) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  try {
    // A new file, removed when the write stops: an edit may supersede it.
    ApplyPlan(plan, file.handle(), nullptr, true, early ? &early->Finish() : nullptr);
  } catch (const gif::THeldFileChanged&) {
    throw;  // the write is made again without that file's data
  } catch (const std::exception& e) {
    if (error) *error = Native(e.what());
    return false;  // the temporary file removes itself
  }
  TDescriptor kept{::dup(file.handle())};
  file.close();
  if (!ReplacePrivateFile(file.fileName(), fileName, error, expected)) return false;
  file.setAutoRemove(false);
  if (kept.Fd >= 0) {
    KeepLayout(fileName, kept.Fd, plan.Blocks);
    cache->Rebase(plan.Blocks, gif::THeldFile::Take(std::exchange(kept.Fd, -1)));
  }
  return true;
}

// Runs write() with the cache's blocks from files that are as they were when held; when another
// program writes to one of them during the write, once more without that file's.
template <class Write>
bool WithUnchangedFiles(gif::TGIFEncodedDataCache& cache, const Write& write) {
  cache.DropChangedFiles();
  try {
    return write();
  } catch (const gif::THeldFileChanged&) {
    cache.DropChangedFiles();
  }
  try {
    return write();
  } catch (const gif::THeldFileChanged& e) {
    throw std::runtime_error(e.what());
  }
}

// The copies WritePrivateFileAside has going: each says when it is done.
std::mutex g_copiesAsideLock;
std::vector<std::shared_future<bool>> g_copiesAside;

}  // namespace

void WaitForCopiesAside() {
  std::vector<std::shared_future<bool>> going;
  {
    std::lock_guard guard(g_copiesAsideLock);
    going.swap(g_copiesAside);
  }
  for (const std::shared_future<bool>& copy : going) copy.wait();
}

std::shared_future<bool> WritePrivateFileAside(TGIFImage& graphic, const QString& fileName, QString* error) {
  auto plan = std::make_shared<TWritePlan>();
  try {
    EncodedDataOf(graphic).DropChangedFiles();
    if (!PlanWrite(graphic, *plan, error)) return {};
  } catch (const std::exception& e) {
    if (error) *error = Native(e.what());
    return {};
  }
  TDescriptor file{::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW)};
  // Its room taken here: a folder without room for it says so before the call returns.
  if (file.Fd < 0 || (::fallocate(file.Fd, 0, 0, static_cast<off_t>(plan->Size)) != 0 && (errno == ENOSPC || errno == EFBIG))) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return {};
  }
  auto result = std::make_shared<std::promise<bool>>();
  std::shared_future<bool> copied = result->get_future().share();
  const auto copy = [plan, result, fd = file.Fd] {
    bool ok = true;
    try {
      ApplyPlan(*plan, fd, nullptr);
    } catch (const std::exception&) {
      ok = false;  // a source file written to meanwhile, or the disk refused: the undo says so
    }
    ::close(fd);
    result->set_value(ok);
  };
  {
    std::lock_guard guard(g_copiesAsideLock);
    std::erase_if(g_copiesAside, [](const std::shared_future<bool>& c) {
      return c.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    g_copiesAside.push_back(copied);
  }
  try {
    std::thread(copy).detach();
  } catch (const std::system_error&) {
    copy();  // the system refuses a thread: copied here
  }
  file.Fd = -1;  // closed by the copy
  return copied;
}

namespace {

// Writes the working image as it stands through write(), which leaves it as it was. Working copies
// are written after every edit; frames the edit left alone keep their encoded data from the last
// write.
// A working copy is written after every edit without a progress bar of its own; a long one (a
// whole animation recoloured) keeps the window painted as its frames go out, and one that an edit
// supersedes stops at its next frame.
void KeepPaintedWhileWriting(const void*, gif::TProgressStage, int, bool, const std::string&) {
  if (TSupersedableWrite::Superseded()) throw std::runtime_error("superseded");
  BusyScope::KeepPainted();
}

template <class Write>
bool WriteAsItStands(TGIFImage& graphic, const Write& write) {
  const gif::TProgressEvent progress = std::exchange(graphic.OnProgress, KeepPaintedWhileWriting);
  EncodedDataOf(graphic).BeginWrite();
  bool ok = false;
  try {
    ok = write();
  } catch (...) {
    graphic.OnProgress = progress;
    throw;
  }
  graphic.OnProgress = progress;
  // A superseded write reached only some frames: the others keep their data for the next.
  if (!TSupersedableWrite::Superseded()) graphic.EncodedDataCache->EndWrite();
  return ok;
}
}  // namespace

gif::TGIFEncodedDataCache& EncodedDataOf(TGIFImage& graphic) {
  if (!graphic.EncodedDataCache) graphic.EncodedDataCache = std::make_shared<gif::TGIFEncodedDataCache>();
  return *graphic.EncodedDataCache;
}

bool ReplacePrivateFile(const QString& from, const QString& to, QString* error, const gif::TFileStamp* expected) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  const auto taken = [&] {
    if (error) *error = Tr(texts::kNameTaken).arg(to);
    return false;
  };
  // Whether `at` holds what `to` held when the write began (or nothing).
  const auto ours = [&](const QString& at) {
    gif::TFileStamp now;
    return !expected || !StampOfFile(at, now) || now.SameFile(*expected);
  };
  // The two files trade names in one step, then the old one goes; a rename over the old file
  // would make the file system write the new one out first.
  if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
    if (!ours(from)) {
      // Another program's file took the name meanwhile: it gets its name back, untouched.
      renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
      return taken();
    }
    RemoveFileAside(from);
    return true;
  }
  if (!ours(to)) return taken();
  if (std::rename(source.constData(), target.constData()) != 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

bool WritesAsWorkingCopy(TGIFImage& graphic, const TOwnFile& file) {
  if (!file.IsOpen() || graphic.IsEmpty() || PrepareForSave(graphic, true, false)) return false;
  const gif::THeldFile& held = *file.Held();
  const std::uint64_t size = file.Size();
  std::uint64_t at = 0;
  // The file is read in parts beside the write, never whole.
  std::vector<std::uint8_t> part;
  constexpr std::size_t kPart = std::size_t{1} << 20;
  try {
    // Compared as it is written: the first byte that differs ends the write.
    gif::ByteWriter stream([&](std::span<const std::uint8_t> bytes) {
      if (bytes.size() > size - at) throw std::runtime_error("differs");
      while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), kPart);
        part.resize(count);
        if (!held.Read(at, count, part.data()) || std::memcmp(part.data(), bytes.data(), count) != 0)
          throw std::runtime_error("differs");
        at += count;
        bytes = bytes.subspan(count);
      }
    });
    WriteAsItStands(graphic, [&] {
      graphic.SaveToStream(stream);
      stream.Flush();
      return true;
    });
  } catch (const std::exception&) {
    return false;
  }
  return at == size;
}

namespace {
// A user's file: replaced only once the new one is whole and on the disk.
bool WriteUserFile(TGIFImage& graphic, const QString& fileName, QString* error) {
  QSaveFile file(fileName);
  // Unbuffered, so that a failing write (a full disk) is seen by the save file and its commit
  // refuses to replace the old file; a buffered flush failure goes unnoticed by commit().
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (!WriteImageTo(graphic, file, error)) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
}  // namespace

bool WriteGifFile(TGIFImage& graphic, const QString& fileName, bool privateFile, QString* error) {
  const auto write = [&] {
    try {
      const auto once = [&] {
        return privateFile ? WritePrivateFile(graphic, fileName, error) : WriteUserFile(graphic, fileName, error);
      };
      return graphic.EncodedDataCache ? WithUnchangedFiles(*graphic.EncodedDataCache, once) : once();
    } catch (const std::exception& e) {
      if (error) *error = Native(e.what());
      return false;
    }
  };
  if (privateFile) return write();
  // Encoded, written and forced to the disk on a thread of its own while the window stays painted
  // (long work keeps the image from changing meanwhile).
  bool ok = false;
  RunAsideOn(graphic, [&] { ok = write(); }, Tr(gif::texts::Saving));
  return ok;
}

bool WriteWorkingCopy(TGIFImage& graphic, const QString& fileName, QString* error) {
  bool ok = false;
  try {
    if (!PrepareForSave(graphic, true, false)) {
      // A working copy is written after every edit: the window stays painted while it is.
      RunAsideOn(
          graphic, [&] { ok = WriteAsItStands(graphic, [&] { return WriteGifFile(graphic, fileName, true, error); }); },
          Tr(gif::texts::Saving));
    } else {
      // A working copy is written from a prepared copy, so that the edited image in memory keeps
      // every extension the undo history may still point at.
      RunAsideOn(
          graphic,
          [&] {
            TGIFImage copy;
            copy.Assign(graphic);
            copy.OnProgress = KeepPaintedWhileWriting;
            PrepareForSave(copy, true);
            EncodedDataOf(graphic);
            copy.EncodedDataCache = graphic.EncodedDataCache;
            copy.EncodedDataCache->BeginWrite();
            ok = WriteGifFile(copy, fileName, true, error);
            if (!TSupersedableWrite::Superseded()) copy.EncodedDataCache->EndWrite();
          },
          Tr(gif::texts::Saving));
    }
  } catch (const std::exception& e) {
    if (error) *error = Native(e.what());
    ok = false;
  }
  return ok;
}

bool SaveGraphicToFile(TGIFImage& graphic, const QString& fileName, bool keepExisting, bool force) {
  bool ok = false;
  if (force || QFileInfo::exists(fileName)) {
    if (!keepExisting) {
      ok = WriteWorkingCopy(graphic, fileName, nullptr);
    } else {
      try {
        PrepareForSave(graphic, false);
        ok = WriteGifFile(graphic, fileName, false, nullptr);
      } catch (const std::exception&) {
        ok = false;
      }
    }
  }
  if (!ok) ShowMessage(Tr(texts::kErrorSaving).arg(fileName), MessageType::Warning, kOk);
  return ok;
}

namespace {
std::atomic<int> g_supersedable{0};
std::atomic<bool> g_superseded{false};
}  // namespace

TSupersedableWrite::TSupersedableWrite() {
  g_superseded = false;
  ++g_supersedable;
}

TSupersedableWrite::~TSupersedableWrite() {
  if (--g_supersedable == 0) g_superseded = false;
}

bool TSupersedableWrite::Superseded() { return g_superseded; }

void TSupersedableWrite::Supersede() {
  if (g_supersedable > 0) g_superseded = true;
}

bool HasSeveralFrames(const TGIFImage& image) {
  int filled = 0;
  for (int i = 0; i < image.Images().GetCount(); ++i)
    if (!image.Images().GetFrame(i)->IsEmpty() && ++filled >= 2) return true;
  return false;
}

int ShownFrameCount(const TGIFImage& image) {
  int shown = 0;
  for (int i = 0; i < image.Images().GetCount(); ++i) shown += image.Images().GetFrame(i)->IsEmpty() ? 0 : 1;
  return shown;
}

bool IsAnimationFile(const QString& fileName) {
  if (GetFileTypeCode(fileName) != kFileTypeGif) return false;
  TGIFImage scratch;
  return LoadGifFile(scratch, fileName) && HasSeveralFrames(scratch);
}

int GetFrameDelay(TGIFImage& image, int frameIndex) {
  TGIFSubImage* f = FrameAt(image, frameIndex);
  if (!f || !f->GraphicControlExtension()) return 0;
  return f->GraphicControlExtension()->GetDelay();
}

void SetFrameDelay(TGIFSubImage& frame, int delay) {
  TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  if (!gce) {
    gce = new TGIFGraphicControlExtension(&frame);
    frame.Extensions().Add(gce);
  }
  gce->SetDelay(static_cast<std::uint16_t>(delay));
}

void AddCommentExtension(TGIFSubImage& frame, const QString& text) {
  auto* comment = new TGIFCommentExtension(&frame);
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (const QString& line : lines) comment->Text().push_back(line.toStdString());
  frame.Extensions().Add(comment);
}

TGIFAppExtNSLoop* FindLoopExtension(TGIFSubImage& frame) {
  for (int i = 0; i < frame.Extensions().GetCount(); ++i)
    if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(frame.Extensions().GetExtension(i))) return loop;
  return nullptr;
}

bool HasLoopExtension(TGIFImage& image) {
  TGIFSubImage* f = FrameAt(image, 0);
  return f && FindLoopExtension(*f);
}

int GetLoopCount(TGIFImage& image) {
  TGIFSubImage* f = FrameAt(image, 0);
  TGIFAppExtNSLoop* loop = f ? FindLoopExtension(*f) : nullptr;
  if (!loop) return 1;
  const int stored = loop->GetLoops();
  return (stored == 0 || stored == 65535) ? 0 : stored + 1;
}

namespace {
void PutLoopAtHead(TGIFSubImage& frame, std::uint16_t stored) {
  auto* loop = new TGIFAppExtNSLoop(&frame);
  loop->SetLoops(stored);
  if (frame.Extensions().GetCount() == 0)
    frame.Extensions().Add(loop);
  else
    frame.Extensions().Insert(0, loop);
}

std::uint16_t StoredLoops(int plays) { return static_cast<std::uint16_t>(plays >= 2 ? plays - 1 : 0); }
}  // namespace

void AddLoopExtension(TGIFImage& image, int frameIndex, int plays) {
  if (plays == 1) return;
  TGIFSubImage* f = FrameAt(image, frameIndex);
  if (!f) return;
  PutLoopAtHead(*f, StoredLoops(plays));
}

bool SetLoopCount(TGIFImage& image, int plays) {
  if (plays == 1 || image.Images().GetCount() == 0) return false;
  TGIFSubImage* f = FrameAt(image, 0);
  if (TGIFAppExtNSLoop* loop = FindLoopExtension(*f)) {
    loop->SetLoops(StoredLoops(plays));
    return true;
  }
  AddLoopExtension(image, 0, plays);
  return false;
}

void FillWebSafe(gif::TGIFColorMap& map) {
  map.Clear();
  std::vector<gif::TGIFColor> cube(256);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        cube[static_cast<std::size_t>(36 * r + 6 * g + b)] = {static_cast<std::uint8_t>(51 * r),
                                                              static_cast<std::uint8_t>(51 * g),
                                                              static_cast<std::uint8_t>(51 * b)};
  map.ImportRGB(cube.data(), 216);
}

void PrepareNewFrame(TGIFImage& image, TGIFSubImage& frame, int loopCount, int delay) {
  if (!HasLoopExtension(image)) AddLoopExtension(image, 0, loopCount);
  SetFrameDelay(frame, delay);
  if (frame.ColorMap().GetCount() > 0) frame.ColorMap().DoOptimize();
  gif::TGIFGlobalColorMap& global = image.GetGlobalColorMap();
  if (global.GetCount() == 0) {
    if (frame.ColorMap().GetCount() > 0)
      global.Assign(frame.ColorMap());
    else
      FillWebSafe(global);
  }
}

void MoveFrameTo(TGIFImage& image, int from, int to) {
  if (from == -1) return;
  const int count = image.Images().GetCount();
  bool moved = false;
  std::uint16_t stored = 0;
  if ((from == 0 || to == 0) && count > 0) {
    TGIFSubImage* first = image.Images().GetFrame(0);
    if (TGIFAppExtNSLoop* loop = FindLoopExtension(*first)) {
      stored = loop->GetLoops();
      delete loop;
      moved = true;
    }
  }
  if (from >= 0 && from < count && to >= 0 && to < count) image.Images().Move(from, to);
  if (moved && count > 0) PutLoopAtHead(*image.Images().GetFrame(0), stored);
  EditorView()->SetSelectedFrame(to);
}

void MoveLoopBlock(TGIFImage& image, int from, int to) {
  TGIFSubImage* source = FrameAt(image, from);
  TGIFSubImage* target = FrameAt(image, to);
  TGIFAppExtNSLoop* loop = source && target && source != target ? FindLoopExtension(*source) : nullptr;
  if (!loop) return;
  const std::uint16_t stored = loop->GetLoops();
  delete loop;
  delete FindLoopExtension(*target);
  PutLoopAtHead(*target, stored);
}

bool DeleteFrameAt(TGIFImage& image, int index) {
  bool ok = false;
  if (index >= 0 && index < image.Images().GetCount()) {
    // The animation's loop count stays with the animation when its first frame goes.
    if (index == 0 && image.Images().GetCount() > 1) MoveLoopBlock(image, 0, 1);
    image.Images().Delete(index);
    ok = true;
    EditorView()->FrameCountChanged(image.Images().GetCount());
    EditorView()->SetSelectedFrame(index == 0 ? 0 : index - 1);
  }
  EditorView()->ShowFrame(EditorView()->SelectedFrame());
  return ok;
}

bool RestoreFrameFromFile(TGIFImage& image, const QString& fileName, int index, int fileIndex) {
  BusyScope busy;
  std::unique_ptr<TGIFImage> scratch = ReadGifAside(fileName).Image;
  if (!scratch) return false;
  TGIFSubImage* source = FrameAt(*scratch, fileIndex < 0 ? index : fileIndex);
  if (!source || source->IsEmpty() || index > image.Images().GetCount()) return false;
  auto frame = std::make_unique<TGIFSubImage>(&image);
  try {
    frame->Assign(*source);
  } catch (const std::exception&) {
    return false;
  }
  TGIFSubImage* restored = frame.get();
  image.Images().Insert(index, frame.release());
  // A first frame that comes back with its loop block takes it back from the frame that held it.
  if (index == 0 && FindLoopExtension(*restored) && image.Images().GetCount() > 1)
    delete FindLoopExtension(*image.Images().GetFrame(1));
  EditorView()->FrameCountChanged(image.Images().GetCount());
  EditorView()->SetSelectedFrame(index);
  return true;
}

int GetRunningTime(const TGIFImage& image) {
  int total = 0;
  for (int i = 0; i < image.Images().GetCount(); ++i)
    if (auto* gce = image.Images().GetFrame(i)->GraphicControlExtension()) total += gce->GetDelay();
  return total;
}

std::size_t GetEncodedSize(TGIFImage& image) {
  try {
    return image.SaveToMemory().size();
  } catch (const std::exception&) {
    return 0;
  }
}

gif::TColor GetBottomLeftColor(TGIFSubImage& frame) {
  try {
    gif::TGIFColorMap& map = frame.GetActiveColorMap();
    if (map.GetCount() == 0 || frame.IsEmpty()) return 0xFFFFFF;
    return map.GetColor(frame.GetPixel(0, frame.GetHeight() - 1));
  } catch (const std::exception&) {
    return 0xFFFFFF;
  }
}

IndexMap IdentityIndexMap() {
  IndexMap map{};
  for (int i = 0; i < 256; ++i) map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return map;
}

bool IsIdentity(const IndexMap& map, int count) {
  for (int i = 0; i < count && i < 256; ++i)
    if (map[static_cast<std::size_t>(i)] != i) return false;
  return true;
}

void RemapFrame(TGIFSubImage& frame, const IndexMap& map) {
  std::uint8_t* p = frame.Data();
  const std::size_t n = frame.DataSize();
  for (std::size_t i = 0; i < n; ++i) p[i] = map[p[i]];
  if (auto* gce = frame.GraphicControlExtension()) {
    const bool transparent = gce->GetTransparent();
    gce->SetTransparentColorIndex(map[gce->GetTransparentColorIndex()]);
    gce->SetTransparent(transparent);
  }
  frame.FreeBitmap();
  frame.FreeMask();
}

bool MapLocalToGlobal(TGIFSubImage& frame, IndexMap& map) {
  map = IdentityIndexMap();
  gif::TGIFColorMap& local = frame.ColorMap();
  TGIFImage* image = frame.Image();
  if (!image) return false;
  gif::TGIFColorMap& global = image->GetGlobalColorMap();
  std::array<bool, 256> used{};
  const std::uint8_t* p = std::as_const(frame).Data();
  for (std::size_t i = 0, n = frame.DataSize(); i < n; ++i) used[p[i]] = true;
  if (frame.Transparent() && frame.GraphicControlExtension())
    used[frame.GraphicControlExtension()->GetTransparentColorIndex()] = true;
  for (int i = 0; i < 256; ++i) {
    if (!used[static_cast<std::size_t>(i)]) continue;
    if (i >= local.GetCount()) return false;
    // Prefer the same position, so an unchanged copy of the global table needs no rewrite.
    const gif::TGIFColor& c = local.Entry(i);
    int target = (i < global.GetCount() && global.Entry(i) == c) ? i : -1;
    if (target < 0) {
      for (int g = 0; g < global.GetCount(); ++g)
        if (global.Entry(g) == c) {
          target = g;
          break;
        }
    }
    if (target < 0) return false;
    map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(target);
  }
  // A shown colour that lands on the transparent entry would vanish.
  if (frame.Transparent() && frame.GraphicControlExtension()) {
    const int t = frame.GraphicControlExtension()->GetTransparentColorIndex();
    for (int i = 0; i < 256; ++i)
      if (i != t && used[static_cast<std::size_t>(i)] && map[static_cast<std::size_t>(i)] == map[static_cast<std::size_t>(t)])
        return false;
  }
  return true;
}

gif::Bitmap CroppedBitmap(const gif::Bitmap& bitmap, int width, int height) {
  width = std::clamp(width, 0, bitmap.Width());
  height = std::clamp(height, 0, bitmap.Height());
  gif::Bitmap cropped(width, height, bitmap.Format());
  cropped.SetColors(bitmap.Colors());
  const int bpp = bitmap.BitsPerPixel();
  for (int y = 0; y < cropped.Height(); ++y) {
    if (bpp >= 8) {
      std::copy_n(bitmap.Scanline(y), static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp / 8),
                  cropped.Scanline(y));
    } else {
      for (int x = 0; x < width; ++x) cropped.SetPixelIndex(x, y, bitmap.PixelIndex(x, y));
    }
  }
  return cropped;
}

void CropBitmap(gif::Bitmap& bitmap, int width, int height) {
  if (width >= bitmap.Width() && height >= bitmap.Height()) return;
  bitmap = CroppedBitmap(bitmap, width, height);
}

void FitImageToBitmap(TGIFImage& image, const gif::Bitmap& bitmap) {
  if (image.Images().GetCount() == 0) return;
  const int bw = bitmap.Width();
  const int bh = bitmap.Height();
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    TGIFSubImage& f = *image.Images().GetFrame(i);
    if (f.GetLeft() + f.GetWidth() <= bw && f.GetTop() + f.GetHeight() <= bh) continue;
    // Cut the pixels in place: reassigning the frame from a bitmap would drop its extensions.
    const int left = std::min<int>(f.GetLeft(), bw);
    const int top = std::min<int>(f.GetTop(), bh);
    const int w = std::clamp(bw - left, 0, static_cast<int>(f.GetWidth()));
    const int h = std::clamp(bh - top, 0, static_cast<int>(f.GetHeight()));
    const int oldWidth = f.GetWidth();
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h && !f.IsEmpty(); ++y)
      std::copy_n(f.Data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(oldWidth), w,
                  kept.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
    f.SetBounds(left, top, w, h);
    if (f.DataSize() == kept.size()) std::copy(kept.begin(), kept.end(), f.Data());
  }
  image.SetWidth(bw);
  image.SetHeight(bh);
}

namespace {
bool CarriesNothing(const TGIFGraphicControlExtension& gce) {
  return gce.GetDelay() == 0 && !gce.GetTransparent() && gce.GetDisposal() == 0 && !gce.GetUserInput();
}

// The entries of the default table that frames without a table of their own index (at least 2), or
// 0 when every frame has its own.
int DefaultTableLength(const TGIFImage& image) {
  int largest = -1;
  bool any = false;
  for (int f = 0; f < image.Images().GetCount(); ++f) {
    const TGIFSubImage& frame = *image.Images().GetFrame(f);
    if (frame.IsEmpty() || frame.ColorMap().GetCount() > 0) continue;
    any = true;
    const std::array<std::uint64_t, 256>& counts = frame.IndexCounts();
    for (int i = 255; i > largest; --i)
      if (counts[static_cast<std::size_t>(i)] > 0) {
        largest = i;
        break;
      }
    if (const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension(); gce && gce->GetTransparent())
      largest = std::max<int>(largest, gce->GetTransparentColorIndex());
  }
  return any ? std::max(2, largest + 1) : 0;
}
}  // namespace

bool PrepareForSave(TGIFImage& image, bool adjustBackground, bool apply) {
  const int count = image.Images().GetCount();
  if (count == 0) return false;
  std::optional<BusyScope> busy;
  if (apply) busy.emplace();
  bool changed = false;
  // Without apply, the first change that would be made ends the look.
  auto change = [&changed, apply] {
    changed = true;
    return !apply;
  };
  if (image.GetGlobalColorMap().GetCount() == 0) {
    if (change()) return true;
    // Frames without a table of their own are shown with the default table, black throughout: the
    // file gets that table, so that it looks as it was shown. Otherwise the web-safe colours.
    const int shownBlack = DefaultTableLength(image);
    if (shownBlack > 0) {
      const std::vector<gif::TGIFColor> black(256, gif::TGIFColor{0, 0, 0});
      image.GetGlobalColorMap().ImportRGB(black.data(), shownBlack);
    } else {
      FillWebSafe(image.GetGlobalColorMap());
    }
  }

  TGIFSubImage* first = image.Images().GetFrame(0);
  // A full global table without the colour keeps its background: the colour cannot be added.
  gif::TGIFColorMap& global = image.GetGlobalColorMap();
  const gif::TColor background = Settings().FrameBackColor;
  if (adjustBackground && image.IsTransparent() &&
      (first->GetHeight() < image.GetHeight() || first->GetWidth() < image.GetWidth()) &&
      (global.GetCount() < 256 || global.IndexOf(background) >= 0)) {
    if (change()) return true;
    image.Header().SetBackgroundColor(background);
  }

  bool loopMoved = false;
  std::uint16_t movedLoops = 0;
  for (int f = count - 1; f >= 0; --f) {
    TGIFSubImage* frame = image.Images().GetFrame(f);
    TGIFGraphicControlExtension* own = frame->GraphicControlExtension();
    for (int e = frame->Extensions().GetCount() - 1; e >= 0; --e) {
      TGIFExtension* ext = frame->Extensions().GetExtension(e);
      if (f > 0) {
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext)) {
          if (change()) return true;
          // Frames are visited last to first, so the earliest frame's count wins.
          movedLoops = loop->GetLoops();
          loopMoved = true;
          delete loop;
          continue;
        }
      }
      if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(ext)) {
        // The frame's own extension is the one it is drawn with; duplicates of it go.
        const bool duplicate = own && gce != own;
        if (duplicate || CarriesNothing(*gce)) {
          if (change()) return true;
          if (gce == own) own = nullptr;
          delete gce;
        }
      }
    }
    // Freeing a transparent duplicate may clear the frame's transparency; its own extension decides.
    if (apply && own && own->GetTransparent()) own->SetTransparent(true);
  }
  if (loopMoved && !FindLoopExtension(*first)) PutLoopAtHead(*first, movedLoops);
  return changed;
}

bool ApplyPaletteDefaults(TGIFImage& image) {
  const SettingsStore store;
  const QString section = QString::fromLatin1(sections::kSettings);
  const int type = ReadRegInt(store, section, QStringLiteral("PaletteType"), 0);
  if (type == 0 || type == 2) {
    image.ColorReduction = 7;
    switch (ReadRegInt(store, section, QStringLiteral("MaxColorCount"), 256)) {
      case 8: image.SetColorReductionBits(3); break;
      case 16: image.SetColorReductionBits(4); break;
      case 32: image.SetColorReductionBits(5); break;
      case 64: image.SetColorReductionBits(6); break;
      case 128: image.SetColorReductionBits(7); break;
      case 256: image.SetColorReductionBits(8); break;
      default: break;
    }
  } else if (type == 1) {
    image.ColorReduction = 6;
    image.SetColorReductionBits(8);
  }
  const int dither = ReadRegInt(store, section, QStringLiteral("DitherMethod"), 0);
  if (dither == 0 || dither == 1) image.DitherMode = dither;
  return type == 0 || type == 1;
}

namespace {
// Every frame's pixels as the last merge left them, by frame: the merge counts every frame, and
// frames whose pixels still carry the same number keep those counts, so the next merge counts
// only the others.
std::unordered_map<std::uint64_t, std::uint64_t> g_countedPixels;
std::mutex g_countedPixelsLock;  // a merge runs on whichever thread asks for it

// Pixels the next merge of image has to count.
std::uint64_t UncountedPixels(const TGIFImage& image) {
  const std::lock_guard guard(g_countedPixelsLock);
  std::uint64_t pixels = 0;
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    const TGIFSubImage& f = *image.Images().GetFrame(i);
    const auto it = g_countedPixels.find(f.Serial());
    if (it == g_countedPixels.end() || it->second != f.PixelsId())
      pixels += static_cast<std::uint64_t>(f.GetWidth()) * f.GetHeight();
  }
  return pixels;
}
}  // namespace

bool ApplyStandardPalette(TGIFImage& image) {
  const auto merge = [&image] {
    image.CountIndices();
    image.Optimize(gif::ooColorMap, 0, 0, 8);
    image.OptimizeColorMaps();
  };
  // A merge that has a frame or two to count takes a few milliseconds, less than handing it to
  // another thread and waiting for it costs on a busy machine (a paste merges after every frame);
  // the library says as it goes that the work goes on, and the window is kept painted there.
  // Counting a whole animation takes long: every frame's pixels are read.
  constexpr std::uint64_t kCountedHere = 1u << 22;
  if (UncountedPixels(image) <= kCountedHere)
    merge();
  else
    RunAsideOn(image, merge, Tr(gif::texts::Optimizing));
  const std::lock_guard guard(g_countedPixelsLock);
  g_countedPixels.clear();
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    const TGIFSubImage& f = *image.Images().GetFrame(i);
    g_countedPixels.emplace(f.Serial(), f.PixelsId());
  }
  return true;
}

}  // namespace movinta::editor
