/*
 * Holds a regular file open by its descriptor and stamps it through fstat with device, inode,
 * length and modification time, so that later reads can tell whether another program wrote to it.
 * Read pairs a full positioned read with Unchanged, so bytes count only when all arrived and the
 * stamp still matches.
 */
#include "gif/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace gif {

bool TFileStamp::Of(int descriptor, TFileStamp& stamp) {
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.Device = st.st_dev;
  stamp.Inode = st.st_ino;
  stamp.Size = st.st_size;
  stamp.Modified = st.st_mtim;
  return true;
}

std::shared_ptr<THeldFile> THeldFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? nullptr : Take(fd);
}

std::shared_ptr<THeldFile> THeldFile::Take(int descriptor) {
  if (descriptor < 0) return nullptr;
  std::shared_ptr<THeldFile> held(new THeldFile(descriptor));
  // When the stamp fails, the only owner goes and the destructor closes the descriptor, as Take
  // promises.
  return TFileStamp::Of(descriptor, held->stamp_) ? held : nullptr;
}

THeldFile::~THeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool THeldFile::SameFileAs(int descriptor) const {
  TFileStamp other;
  return TFileStamp::Of(descriptor, other) && other.SameFile(stamp_);
}

bool THeldFile::Unchanged() const {
  TFileStamp now;
  return TFileStamp::Of(fd_, now) && now == stamp_;
}

ssize_t ReadAt(int descriptor, std::uint64_t offset, std::size_t count, std::uint8_t* to) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(descriptor, to + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool THeldFile::Read(std::uint64_t offset, std::size_t count, std::uint8_t* to) const {
  // Checked after reading, so a write during the read is caught as well.
  return ReadAt(fd_, offset, count, to) == static_cast<ssize_t>(count) && Unchanged();
}

const char* THeldFileChanged::what() const noexcept { return "A file read from was changed by another program"; }

}  // namespace gif
