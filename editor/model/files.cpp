#include "editor/model/files.h"

#include "editor/model/release_aside.h"
#include "editor/model/string_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace movinta::editor {

namespace {
int LastDotOfName(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  return dot > slash ? dot : -1;
}
}  // namespace

const char* const kImageFilesFilter =
    "Image Files|*.gif;*.jpg;*.jpeg;*.bmp;*.jif;*.dcx;*.ico;*.pbm;*.pcx;*.ljp;*.pgm;*.pic;*.png;*.ppm;*.rle;"
    "*.tga;*.tif;*.tiff;*.wmf;*.wpg|GIF Images (*.gif)|*.gif|JPEG Images (*.jpg;*.jpeg;*.jif)|*.jpg;*.jpeg;*.jif|"
    "Bitmap Images (*.bmp;*.rle)|*.bmp;*.rle|DCX Images (*.dcx)|*.dcx|Icons (*.ico)|*.ico|"
    "Portable Bitmaps (*.pbm)|*.pbm|PCX Images (*.pcx)|*.pcx|Lossless JPEG Images (*.ljp)|*.ljp|"
    "Portable Graymaps (*.pgm)|*.pgm|PIC Images (*.pic)|*.pic|PNG Images (*.png)|*.png|"
    "Portable Pixmaps (*.ppm)|*.ppm|Targa Images (*.tga)|*.tga|TIFF Images (*.tif;*.tiff)|*.tif;*.tiff|"
    "Windows Metafiles (*.wmf)|*.wmf|WordPerfect Graphics (*.wpg)|*.wpg|All Files (*.*)|*.*";

std::uint8_t GetFileTypeCode(const QString& fileName) {
  const int dot = LastDotOfName(fileName);
  if (dot < 0) return kFileTypeUnknown;
  const QString ext = fileName.mid(dot).toLower();
  for (std::uint8_t code = 0; code <= kFileTypeAvi; ++code)
    if (ext == QLatin1String(kExtensions[code])) return code;
  return kFileTypeUnknown;
}

QString GetTempDirectory() {
  // TMPDIR as given: a folder that does not exist must fail the file creation rather than send
  // private files somewhere else (Qt's own lookup falls back to the working folder then).
  QString dir = qEnvironmentVariable("TMPDIR");
  if (dir.isEmpty()) dir = QStringLiteral("/tmp");
  dir = QDir::cleanPath(dir);
  return QDir::isAbsolutePath(dir) ? dir : QDir(dir).absolutePath();
}

namespace {
// Created with O_EXCL and mode 0600.
bool OpenUniqueTempFile(QTemporaryFile& file, const QString& folder, const QString& prefix) {
  file.setFileTemplate(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX.tmp")));
  return file.open();
}

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool CopyWholeFile(int from, int to, QString& error) {
  off_t offset = 0;
  for (;;) {
    const ssize_t copied = ::sendfile(to, from, &offset, std::size_t{1} << 30);
    if (copied == 0) return true;
    if (copied < 0 && errno != EINTR) {
      error = SystemError(errno);
      return false;
    }
  }
}
}  // namespace

QString GetUniqueTempFileName(const QString& folder, const QString& prefix) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
  QTemporaryFile file;
  file.setAutoRemove(false);
  if (!OpenUniqueTempFile(file, folder, prefix)) return {};
  file.close();
  return file.fileName();
}

QString NewWorkingTempFile() { return GetUniqueTempFileName(GetTempDirectory(), Tr(texts::kTempPrefix)); }

void DeleteTempFile(const QString& name) {
  // A snapshot or working copy of a big animation is large: the file system frees it aside.
  RemoveFileAside(name);
}

bool StampOfFile(const QString& path, gif::TFileStamp& stamp) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.Device = st.st_dev;
  stamp.Inode = st.st_ino;
  stamp.Size = st.st_size;
  stamp.Modified = st.st_mtim;
  return true;
}

void TKeptFile::Hold(const QString& name) {
  Release();
  descriptor_ = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

void TKeptFile::Release() {
  // Once its name went, this is the last hold on the file: freeing its blocks takes a while.
  CloseFileAside(std::exchange(descriptor_, -1));
}

bool TKeptFile::Names(const QString& name) const {
  struct stat named {}, held {};
  return descriptor_ >= 0 && !name.isEmpty() && ::stat(QFile::encodeName(name).constData(), &named) == 0 &&
         ::fstat(descriptor_, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void TKeptFile::Remove(const QString& name) {
  if (!name.isEmpty() && (descriptor_ < 0 || Names(name))) DeleteTempFile(name);
  Release();
}

QString TKeptFile::ReadableName(const QString& name, QString& error, bool& lost) {
  lost = false;
  struct stat named {};
  const bool hasName = ::stat(QFile::encodeName(name).constData(), &named) == 0;
  struct stat held {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &held) != 0) {
    // Never held (no descriptor could be had): the name is all there is.
    if (hasName) return name;
    lost = true;
    error = SystemError(ENOENT);
    return {};
  }
  if (hasName && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return name;
  // The name went, or now names a file that is not this one: the held file gets a new name.
  QTemporaryFile file;
  if (!OpenUniqueTempFile(file, GetTempDirectory(), Tr(texts::kTempPrefix))) {
    error = file.errorString();
    return {};
  }
  if (!CopyWholeFile(descriptor_, file.handle(), error)) return {};  // the half-made file goes with file
  file.setAutoRemove(false);
  const QString made = file.fileName();
  file.close();
  Hold(made);
  return made;
}

QString StripExtension(const QString& fileName) {
  const int dot = LastDotOfName(fileName);
  return dot < 0 ? fileName : fileName.left(dot);
}

QString FileNameOnly(const QString& path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExpandFileName(const QString& path) {
  if (path.isEmpty()) return path;
  return QFileInfo(path).absoluteFilePath();
}

}  // namespace movinta::editor
