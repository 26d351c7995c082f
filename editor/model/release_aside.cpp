#include "editor/model/release_aside.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace movinta::editor {

namespace {
using release_detail::THeld;

// One thread that frees what it is handed, started on first use. At the program's end it frees
// what is left before it goes, so nothing handed over is lost to a leak check or left open.
class TReleaser {
public:
  ~TReleaser() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Hand(std::unique_ptr<THeld> held) noexcept {
    {
      std::lock_guard lock(mutex_);
      try {
        if (!thread_.joinable() && !stopping_) thread_ = std::thread([this] { Run(); });
        if (thread_.joinable()) {
          queue_.push_back(std::move(held));
          ++handed_;
        }
      } catch (...) {
        // No thread or no room to queue it: it stays with held.
      }
    }
    if (held) {
      held.reset();  // freed here: slower, but freed
      return;
    }
    wake_.notify_one();
  }

  void Wait() noexcept {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = handed_;
    done_.wait(lock, [&] { return released_ >= target; });
  }

private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::unique_ptr<THeld> held = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      held.reset();
      lock.lock();
      ++released_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::unique_ptr<THeld>> queue_;
  std::uint64_t handed_ = 0;
  std::uint64_t released_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// Set once the releaser has gone at the program's end: what comes later is freed at once.
std::atomic<bool> g_releaserGone{false};

struct TReleaserHolder {
  TReleaser Releaser;
  ~TReleaserHolder() { g_releaserGone = true; }
};

TReleaser* Releaser() {
  if (g_releaserGone) return nullptr;
  static TReleaserHolder holder;
  return &holder.Releaser;
}

// A descriptor that keeps a removed file's blocks until it is closed.
struct TRemovedFile {
  explicit TRemovedFile(int descriptor) : Descriptor(descriptor) {}
  ~TRemovedFile() { ::close(Descriptor); }
  TRemovedFile(const TRemovedFile&) = delete;
  TRemovedFile& operator=(const TRemovedFile&) = delete;
  int Descriptor;
};
}  // namespace

void release_detail::Hand(std::unique_ptr<THeld> held) noexcept {
  if (TReleaser* releaser = Releaser())
    releaser->Hand(std::move(held));
  else
    held.reset();
}

void ReleaseImageAside(std::unique_ptr<gif::TGIFImage> image) noexcept {
  if (!image) return;
  // Whatever reads the frames from elsewhere lets go of them here, on the thread that owns the
  // image; the release thread then only frees memory.
  if (const std::shared_ptr<gif::TGIFImage::TFramesObserver> observer = image->FramesObserver()) {
    observer->FramesGoing(*image);
    image->SetFramesObserver(nullptr);
  }
  image->OnChange = nullptr;
  image->OnProgress = nullptr;
  image->OnWarning = nullptr;
  ReleaseAside(std::move(image));
}

bool RemoveFileAside(const QString& fileName) noexcept {
  if (fileName.isEmpty()) return false;
  const QByteArray name = QFile::encodeName(fileName);
  // The descriptor holds the file once its name is gone; the file system gives its blocks and
  // cached pages back when the last one closes, which is the slow part for a large file.
  const int descriptor = ::open(name.constData(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
  if (::unlink(name.constData()) != 0) {
    if (descriptor >= 0) ::close(descriptor);
    return false;
  }
  CloseFileAside(descriptor);
  return true;
}

void CloseFileAside(int descriptor) noexcept {
  if (descriptor < 0) return;
  std::unique_ptr<TRemovedFile> removed;
  try {
    removed = std::make_unique<TRemovedFile>(descriptor);
  } catch (...) {
    ::close(descriptor);
    return;
  }
  ReleaseAside(std::move(removed));
}

void WaitForReleases() noexcept {
  if (TReleaser* releaser = Releaser()) releaser->Wait();
}

}  // namespace movinta::editor
