// File-type codes, temporary files and file-name helpers.
#pragma once

#include "gif/held_file.h"

#include <QString>

#include <cstdint>

namespace movinta::editor {

inline constexpr std::uint8_t kFileTypeGif = 0;
inline constexpr std::uint8_t kFileTypeAvi = 18;
inline constexpr std::uint8_t kFileTypeAll = 19;
inline constexpr std::uint8_t kFileTypeUnknown = 20;

// The extension of the file name (from its last dot, never a dot in a folder name), lowered,
// looked up in the extension table; 20 when none matches.
std::uint8_t GetFileTypeCode(const QString& fileName);

// The filter of the dialogs that choose pictures to add as frames: every readable picture type
// together, then one entry per type.
extern const char* const kImageFilesFilter;

// The system temporary folder (TMPDIR when set), without a trailing separator.
QString GetTempDirectory();
// Creates a new empty file, exclusively and private to the user, in folder with the prefix;
// returns its full name, or an empty string on failure.
QString GetUniqueTempFileName(const QString& folder, const QString& prefix);
// A new "~ZQ" file in the temporary folder.
QString NewWorkingTempFile();
void DeleteTempFile(const QString& name);

// The file now at path as it stands (which file, its length and modification time); false when
// there is none.
bool StampOfFile(const QString& path, gif::TFileStamp& stamp);

// A file of the editor's own in the temporary folder that is the only copy of what it holds (a
// modified document's working copy, an undo snapshot). It is held open from its making on, so a
// cleaner of the folder that removes its name takes nothing with it: the name is made again from
// the open file when it is read. A name another program has put another file at since is that
// program's: it is neither written nor removed.
class TKeptFile {
public:
  TKeptFile() = default;
  ~TKeptFile() { Release(); }
  TKeptFile(const TKeptFile&) = delete;
  TKeptFile& operator=(const TKeptFile&) = delete;

  // Holds the file now named name: after every write, as a write puts a new file in its place.
  void Hold(const QString& name);
  // Lets go of the file; its name, if it has one, is left as it is.
  void Release();
  // Whether name names the held file.
  bool Names(const QString& name) const;
  // Removes name when it names the held file (or when nothing is held: a file just made), and
  // lets go of the file.
  void Remove(const QString& name);
  // The name to read the file by: name while it still names the held file, else a new file made
  // in the temporary folder from the held one (and held from then on). Empty, with the reason in
  // error, when it cannot be made; lost is set when nothing holds what the file held.
  QString ReadableName(const QString& name, QString& error, bool& lost);

private:
  int descriptor_ = -1;
};

// The file name without its extension; folders and dots inside them are kept.
QString StripExtension(const QString& fileName);
// The file name without its folder.
QString FileNameOnly(const QString& path);
QString ExpandFileName(const QString& path);

}  // namespace movinta::editor
