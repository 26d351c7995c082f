#include "gif/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace gif {

namespace {
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
}  // namespace

std::shared_ptr<THeldFile> THeldFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? nullptr : Take(fd);
}

std::shared_ptr<THeldFile> THeldFile::Take(int descriptor) {
  if (descriptor < 0) return nullptr;
  std::shared_ptr<THeldFile> held(new THeldFile(descriptor));
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  held->device_ = st.st_dev;
  held->inode_ = st.st_ino;
  held->size_ = st.st_size;
  held->modified_ = st.st_mtim;
  return held;
}

THeldFile::~THeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool THeldFile::SameFileAs(int descriptor) const {
  struct stat st {};
  return ::fstat(descriptor, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

bool THeldFile::Unchanged() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && st.st_size == size_ && SameTime(st.st_mtim, modified_);
}

bool THeldFile::Read(std::uint64_t offset, std::size_t count, std::uint8_t* to) const {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, to + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return Unchanged();
}

const char* THeldFileChanged::what() const noexcept { return "A file read from was changed by another program"; }

}  // namespace gif
