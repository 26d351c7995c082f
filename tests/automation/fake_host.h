// A stand-in for the main window under the automation objects: the model is real (documents,
// working image, undo history, frame commands), the window's side answers plainly.
#pragma once

#include "automation/automation_host.h"
#include "editor/commands/frame_commands.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace movinta::automation::testing {

using editor::SharedImage;
using editor::TMDIChild;

// The editor view the model talks to: the strip's selection.
class StripView : public editor::IEditorView {
public:
  // Installs itself as the editor view and keeps the one it replaced; the destructor puts that one
  // back, so StripViews must be destroyed in the reverse order they were built.
  StripView() { previous_ = editor::SetEditorView(this); }
  ~StripView() override { editor::SetEditorView(previous_); }
  int SelectedFrame() const override { return selected; }
  void SetSelectedFrame(int i) override { selected = i; }
  // Showing a frame also moves the selection, so model code that shows a frame changes what
  // SelectedFrame reports afterwards.
  void ShowFrame(int i) override { selected = i; }
  int selected = 0;

private:
  editor::IEditorView* previous_;
};

// The model side (documents, frame commands) is real; the window side returns fixed answers or
// only counts calls in the public fields, which tests read and set directly.
class FakeHost : public IAutomationHost {
public:
  // The commands are built over documents, which is declared before them and so is constructed
  // first.
  FakeHost() : commands(documents) {}
  editor::TDocuments& Documents() override { return documents; }
  // Working implies Busy: setting only working makes both report true.
  bool Busy() const override { return busy || working; }
  bool Working() const override { return working; }
  bool Playing() const override { return playing; }
  QRect WindowRect() const override { return rect; }
  editor::FrameRoom WindowRoom() const override { return room; }
  void SetWindowRect(const QRect& r) override { rect = r; }
  int WindowState() const override { return state; }
  void SetWindowState(int s) override { state = s; }
  qulonglong WindowId() const override { return 0; }
  void BringToFront() override {}
  void SendToBack() override {}
  void Quit() override {}
  void ShowProgress() override {}
  void HideProgress() override {}
  void SetProgress(int) override {}
  void SetStatusText(const QString&) override {}
  // Answers every prompt with its default, as if the user accepted it unchanged.
  QString InputBox(const QString&, const QString&, const QString& d) override { return d; }
  int MessageBox(const QString&, const QString&, int) override {
    // An int is thrown, so a caller's handler for std::exception does not catch it; when not
    // throwing, each box is counted and answered with 1.
    if (messageBoxThrows) throw 42;  // not even a std::exception
    ++boxes;
    return 1;
  }
  void NewDocument() override { documents.NewDocument(); }
  bool OpenFile(const QString& path) override { return documents.OpenDocument(path) != nullptr; }
  // Brings the document forward as the main window does: the working image switches to it.
  bool IsFileOpen(const QString& path) override {
    const int index = documents.FindOpenDocument(path);
    if (index >= 0) documents.Activate(documents.At(index));
    return index >= 0;
  }
  bool CloseAll() override { return documents.CloseAll(); }
  bool SaveAll() override { return true; }
  void NextDocument() override { Step(1); }
  void PreviousDocument() override { Step(-1); }
  bool ActivateDocument(TMDIChild* d) override { return documents.Activate(d); }
  int DocumentIndex() const override { return documents.IndexOf(documents.Active()); }
  void SetDocumentIndex(int i) override { documents.Activate(documents.At(i)); }
  int TabIndexForFile(const QString& f) const override { return documents.FindOpenDocument(f); }
  void Cascade() override {}
  void TileHorizontal() override {}
  void TileVertical() override {}
  QString CurrentFolder() const override { return {}; }
  void SetCurrentFolder(const QString&) override { ++scans; }
  bool ThumbnailsShowing() const override { return false; }
  void SetThumbnailsShowing(bool) override { ++scans; }
  bool ExplorerShowing() const override { return false; }
  void SetExplorerShowing(bool) override { ++scans; }
  void LoadThumbnails(const QString&) override { ++scans; }
  QString ThumbnailFileName() const override { return {}; }
  // Counts as a scan, writes 7 into both w and h, and still reports failure, so callers must not
  // trust the sizes on false.
  bool ImageSize(const QString&, int& w, int& h) override {
    ++scans;
    w = h = 7;
    return false;
  }
  bool ShellExecute(const QString&) override { return false; }
  QList<QAction*> MenuItems() const override { return menus; }
  // Needs an active document.
  void Undo() override { documents.Active()->Undo(); }
  // Only checks the index against the working image's frame count; neither the view's selection
  // nor the document changes.
  bool ShowFrame(int index) override { return index >= 0 && index < SharedImage()->Images().GetCount(); }
  // A fresh 2 by 2 RGB32 image on every call.
  QImage CurrentBitmap() override { return QImage(2, 2, QImage::Format_RGB32); }
  bool CloseActive() override { return documents.Close(documents.Active()); }
  void PlayAnimation() override { playing = true; }
  void StopAnimation() override { playing = false; }
  int InsertBitmapFrame(const gif::Bitmap& b, int p, const QString& c) override { return commands.InsertBitmapFrame(b, p, c); }
  bool AddFrameNoPrompts(const gif::Bitmap& b, int d) override { return commands.InsertBitmapAt(*SharedImage(), b, d); }
  // A count of 0 passes true as the first argument; any other count passes false, with the count
  // itself as the second.
  void SetLoopCount(int plays) override { commands.ApplyLoopChange(plays == 0, plays); }
  void DeleteFrame(int index) override { documents.Active()->DeleteFrame(index); }
  void FramesChanged() override { ++framesChanged; }
  bool ExportToAvi() override { return false; }
  bool ImportFromAvi(const QString&) override { return false; }

  // Must stay declared before commands, which takes a reference to it in the constructor.
  editor::TDocuments documents;
  editor::TFrameCommands commands;
  QList<QAction*> menus;
  QRect rect{10, 20, 300, 200};
  editor::FrameRoom room{{0, 0, 800, 600}, editor::kSmallestWindow};
  int state = 0;
  bool busy = false;
  bool messageBoxThrows = false;
  bool working = false;
  bool playing = false;
  int framesChanged = 0;
  // Scans, folder changes and picture reads the browser or imaging control would run.
  int scans = 0;
  int boxes = 0;

private:
  // Wraps around: with 3 documents and the first active, Step(-1) gives (0 - 1 + 3) % 3 = 2, the
  // last. With fewer than two documents nothing changes.
  void Step(int by) {
    const int count = documents.Count();
    if (count > 1) documents.Activate(documents.At((documents.IndexOf(documents.Active()) + by + count) % count));
  }
};

}  // namespace movinta::automation::testing
