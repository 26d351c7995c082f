// The running editor as the automation objects see it: the main window's commands, dialogs,
// status bar and document windows behind the host interface, and its Plug-ins menu as the add-in
// loader sees it.
#pragma once

#include "automation/automation_host.h"
#include "editor/main_window.h"

#include <QPointer>

namespace movinta::wiring {

using automation::IAutomationHost;
using automation::IPlugInHost;

// One object answers both interfaces, and the window pointer is its only state.
class MainWindowHost : public IAutomationHost, public IPlugInHost {
public:
  // Holds the window through a guarded pointer, so the host may outlive the window it was made
  // for.
  explicit MainWindowHost(editor::TfrmMain& main) : main_(&main) {}

  editor::TDocuments& Documents() override;
  // True while work runs, a modal dialog or popup menu is open, or the main window is disabled; it
  // never throws.
  bool Busy() const override;
  bool Working() const override;
  bool Playing() const override;
  QRect WindowRect() const override;
  editor::FrameRoom WindowRoom() const override;
  void SetWindowRect(const QRect& rect) override;
  int WindowState() const override;
  void SetWindowState(int state) override;
  qulonglong WindowId() const override;
  void BringToFront() override;
  void SendToBack() override;
  void Quit() override;
  void ShowProgress() override;
  void HideProgress() override;
  void SetProgress(int position) override;
  void SetStatusText(const QString& text) override;
  QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText) override;
  // flags carries the buttons in bits 0 to 3 and the icon in bits 4 to 7; returns the Windows
  // result number of the button chosen.
  int MessageBox(const QString& text, const QString& caption, int flags) override;
  void NewDocument() override;
  // True when a new document became active or frames were added; what was opened is not reported.
  bool OpenFile(const QString& path) override;
  bool IsFileOpen(const QString& path) override;
  bool CloseAll() override;
  bool SaveAll() override;
  void NextDocument() override;
  void PreviousDocument() override;
  bool ActivateDocument(editor::TMDIChild* document) override;
  int DocumentIndex() const override;
  void SetDocumentIndex(int index) override;
  int TabIndexForFile(const QString& fileName) const override;
  void Cascade() override;
  void TileHorizontal() override;
  void TileVertical() override;
  QString CurrentFolder() const override;
  void SetCurrentFolder(const QString& folder) override;
  bool ThumbnailsShowing() const override;
  void SetThumbnailsShowing(bool showing) override;
  bool ExplorerShowing() const override;
  void SetExplorerShowing(bool showing) override;
  void LoadThumbnails(const QString& folder) override;
  QString ThumbnailFileName() const override;
  bool ImageSize(const QString& file, int& width, int& height) override;
  bool ShellExecute(const QString& file) override;
  QList<QAction*> MenuItems() const override;
  void UpdatePendingActions() override;
  void Undo() override;
  bool ShowFrame(int index) override;
  QImage CurrentBitmap() override;
  // True only when the active document is gone from the list after the close command.
  bool CloseActive() override;
  void PlayAnimation() override;
  void StopAnimation() override;
  int InsertBitmapFrame(const gif::Bitmap& bitmap, int position, const QString& caption) override;
  bool AddFrameNoPrompts(const gif::Bitmap& bitmap, int delay) override;
  void SetLoopCount(int plays) override;
  void DeleteFrame(int index) override;
  void FramesChanged() override;
  bool ExportToAvi() override;
  bool ImportFromAvi(const QString& file) override;

  void SetWindowEnabled(bool enabled) override;
  QMenu* PluginsMenu() const override;
  QAction* PluginInfoItem() const override;
  void UpdateDocumentMenus() override;

private:
  // Throws AutomationError with kErrorFailed once main_ is null; most overrides reach the window
  // through it.
  editor::TfrmMain& Main() const;
  // QPointer sets itself to null when the window is destroyed, which Main() and the quiet methods
  // test.
  QPointer<editor::TfrmMain> main_;
};

}  // namespace movinta::wiring
