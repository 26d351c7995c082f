// What is slow to give back is given back on a thread of its own: the frames of an animation the
// editor has let go of, a file read whole into memory, the pages of a large file removed. The
// window's thread only hands them over and goes on; a removed file's name is gone at once.
#pragma once

#include "gif/gifimage.h"

#include <QString>

#include <memory>
#include <utility>

namespace movinta::editor {

namespace release_detail {
struct THeld {
  virtual ~THeld() = default;
};
template <class T>
struct THeldObject final : THeld {
  explicit THeldObject(std::unique_ptr<T> object) : Object(std::move(object)) {}
  std::unique_ptr<T> Object;
};
// Destroys what it is given on the release thread, in the order given; where no thread can be
// had, at once.
void Hand(std::unique_ptr<THeld> held) noexcept;
}  // namespace release_detail

// Destroys the object on the release thread. It must touch nothing that another thread uses.
template <class T>
void ReleaseAside(std::unique_ptr<T> object) noexcept {
  if (!object) return;
  std::unique_ptr<release_detail::THeld> held;
  try {
    held = std::make_unique<release_detail::THeldObject<T>>(std::move(object));
  } catch (...) {
    return;  // no memory to hand it over: object is freed here
  }
  release_detail::Hand(std::move(held));
}

// An image the editor has done with: whatever plays it is stopped now, and its frames are freed on
// the release thread. Nothing of the image may be used after.
void ReleaseImageAside(std::unique_ptr<gif::TGIFImage> image) noexcept;

// Removes the file's name now; the file system frees its blocks and cached pages on the release
// thread. False when the name could not be removed.
bool RemoveFileAside(const QString& fileName) noexcept;

// Closes the descriptor on the release thread: it may be the last hold on a removed file.
void CloseFileAside(int descriptor) noexcept;

// Waits until everything handed over before the call has been freed: for whoever counts memory or
// the file system's free space.
void WaitForReleases() noexcept;

}  // namespace movinta::editor
