// A working copy written because the edits paused gives way to an edit that comes meanwhile.
#pragma once

namespace movinta::editor {

// While one lives, the working copies written may be superseded by an edit that comes meanwhile
// (Supersede, from any thread): the write then stops at its next frame and fails without a
// message, what it encoded kept for the next write, and Superseded() says so. A file written over
// in place is never left half changed.
class TSupersedableWrite {
public:
  TSupersedableWrite();
  ~TSupersedableWrite();
  TSupersedableWrite(const TSupersedableWrite&) = delete;
  TSupersedableWrite& operator=(const TSupersedableWrite&) = delete;
  static bool Superseded();
  // Does nothing while none lives.
  static void Supersede();
};

}  // namespace movinta::editor
