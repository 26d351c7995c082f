// A file held open by its descriptor so that stretches of it can be copied or read later: encoded
// image data the cache refers to instead of keeping it in memory (the file an animation was read
// from, the working copy it was last written to). Another program may write the file meanwhile;
// Unchanged tells whether anything was, and a reader of the file's bytes checks it. Reading and
// hashing the whole file again at every use would cost what holding it saves: a write is known by
// the file's length and modification time, which every write sets (and which renaming, linking,
// removing or a change of permissions leave alone: the file's bytes are the same after them).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace gif {

// Which file a descriptor names, and its length and modification time.
struct TFileStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  // False when the descriptor names no regular file.
  static bool Of(int descriptor, TFileStamp& stamp);
  bool SameFile(const TFileStamp& other) const { return Device == other.Device && Inode == other.Inode; }
  bool operator==(const TFileStamp& other) const {
    return SameFile(other) && Size == other.Size && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
  }
};

// Reads into `to` from `offset` until `count` bytes or the end of the file, going on after
// interrupted reads; returns the bytes read, or -1 with errno set.
ssize_t ReadAt(int descriptor, std::uint64_t offset, std::size_t count, std::uint8_t* to);

class THeldFile {
public:
  // The regular file at path, held as it stands now; null when it cannot be opened.
  static std::shared_ptr<THeldFile> Open(const std::string& path);
  // Takes the descriptor (closed with the hold) of a regular file, held as it stands now; null
  // (the descriptor closed) when it is not one.
  static std::shared_ptr<THeldFile> Take(int descriptor);
  ~THeldFile();
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;

  int Descriptor() const { return fd_; }
  // The file as it was held.
  const TFileStamp& Stamp() const { return stamp_; }
  // Whether the descriptor names the same file as this one.
  bool SameFileAs(int descriptor) const;
  // True while nothing has written to the file since it was held: its length and modification
  // time are what they were.
  bool Unchanged() const;
  // Reads `count` bytes from `offset` into `to`: false when the file gives fewer or changed.
  bool Read(std::uint64_t offset, std::size_t count, std::uint8_t* to) const;

private:
  explicit THeldFile(int descriptor) : fd_(descriptor) {}
  int fd_ = -1;
  TFileStamp stamp_;
};

// Thrown when a held file's bytes are wanted after another program wrote to the file.
struct THeldFileChanged : std::exception {
  const char* what() const noexcept override;
};

}  // namespace gif
