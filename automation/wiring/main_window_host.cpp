/*
 * Answers the automation and add-in host interfaces by passing each call on to the main window,
 * held through a guarded pointer. Most methods reach the window through Main(), so once the window
 * has closed they fail with an automation error. Busy, Playing and SetWindowEnabled test the
 * pointer themselves and answer quietly instead. Commands the user can also run from menus are run
 * by triggering the window's own actions, and their success is read afterwards from the document
 * list or the frame count. MessageBox turns Windows-style flag words into a Qt dialog and the
 * button clicked back into a Windows result number.
 */
#include "automation/wiring/main_window_host.h"

#include "editor/commands/avi_commands.h"

#include "automation/automation_objects.h"
#include "controls/xpress.h"
#include "editor/animation_window.h"
#include "editor/forms/window_places.h"
#include "editor/tool_windows.h"
#include "editor/frame_strip.h"
#include "editor/commands/image_browser_commands.h"
#include "editor/main_window.h"
#include "editor/model/files.h"
#include "editor/property_panel.h"
#include "editor/qt_services.h"
#include "platform/modal_windows/modal_windows.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace movinta::wiring {

using automation::AutomationError;
using automation::kErrorFailed;

using editor::SharedImage;
using editor::TfrmMain;
using editor::TMDIChild;

namespace {

// The Windows message box: buttons in the low four bits, the icon in the next four, results
// IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7, IDTRYAGAIN 10, IDCONTINUE 11.
// Buttons Qt has no standard one for carry their own text.
struct ButtonCode {
  // The standard button to add; NoButton when Text is set instead.
  QMessageBox::StandardButton Button;
  // The Windows result number returned when this button is clicked.
  int Result;
  // A caption for a button Qt has no standard one for; when set, Role is used with it in place of
  // Button.
  const char* Text = nullptr;
  QMessageBox::ButtonRole Role = QMessageBox::InvalidRole;
};

// Picks the button set from the low four bits: flags 0x24 gives 4, so Yes (6) and No (7); 0 and 7
// to 15 fall to OK alone, so the list is never empty.
std::vector<ButtonCode> ButtonsOf(int flags) {
  using B = QMessageBox;
  switch (flags & 0xF) {
    case 1: return {{B::Ok, 1}, {B::Cancel, 2}};
    case 2: return {{B::Abort, 3}, {B::Retry, 4}, {B::Ignore, 5}};
    case 3: return {{B::Yes, 6}, {B::No, 7}, {B::Cancel, 2}};
    case 4: return {{B::Yes, 6}, {B::No, 7}};
    case 5: return {{B::Retry, 4}, {B::Cancel, 2}};
    // Cancel, Try Again, Continue: the last two have no Qt standard button, so they are added as
    // text buttons with the accept role.
    case 6:
      return {{B::Cancel, 2},
              {B::NoButton, 10, "&Try Again", B::AcceptRole},
              {B::NoButton, 11, "&Continue", B::AcceptRole}};
    default: return {{B::Ok, 1}};
  }
}

// Picks the icon from bits 4 to 7: flags 0x34 gives 0x30, a warning; 0x00 and 0x50 or above give
// no icon.
QMessageBox::Icon IconOf(int flags) {
  switch (flags & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

TfrmMain& MainWindowHost::Main() const {
  // main_ is a QPointer, so it reads null once the window has been destroyed; every call through
  // here then throws.
  if (!main_) throw AutomationError(kErrorFailed, QStringLiteral("The main window has closed"));
  return *main_;
}

editor::TDocuments& MainWindowHost::Documents() { return Main().Documents(); }

// A popup menu's own event loop counts as a dialog: what it runs next was chosen on the state it showed. The
// main window is disabled while a progress window shows.
bool MainWindowHost::Busy() const {
  // Uses main_ directly rather than Main(), so asking after the window has closed answers from the
  // other tests instead of throwing.
  return Working() || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
         (main_ && !main_->isEnabled());
}

bool MainWindowHost::Working() const { return editor::BusyScope::Running(); }

// False when the window or its player is gone, without throwing.
bool MainWindowHost::Playing() const { return main_ && main_->Player() && main_->Player()->Playback().Playing(); }

// Left, Top, Width and Height are the frame's, as the settings keep them.
QRect MainWindowHost::WindowRect() const { return editor::FramePlace(Main()); }
editor::FrameRoom MainWindowHost::WindowRoom() const { return editor::RoomOf(Main()); }
void MainWindowHost::SetWindowRect(const QRect& rect) { editor::PlaceFrame(Main(), rect); }

// As the platform reports it, or as the program last asked where the platform reports no minimise.
int MainWindowHost::WindowState() const {
  // Codes: 0 normal, 1 minimised, 2 maximised; minimised is tested first, so it wins over a
  // maximised flag.
  if (Main().ToolWindows().MainMinimised()) return 1;
  if (Main().isMaximized()) return 2;
  return 0;
}

void MainWindowHost::SetWindowState(int state) {
  // Any request other than minimise is reported to the tool windows before the show call changes
  // the state.
  if (state != 1) Main().ToolWindows().MainRestoreAsked();
  switch (state) {
    case 1: Main().showMinimized(); break;
    case 2: Main().showMaximized(); break;
    // Values other than 1 and 2, such as 5, restore the window to normal.
    default: Main().showNormal(); break;
  }
}

qulonglong MainWindowHost::WindowId() const {
  // A window id is given only on X11; on any other platform the answer is 0.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  return static_cast<qulonglong>(Main().winId());
}

void MainWindowHost::BringToFront() {
  Main().raise();
  Main().activateWindow();
}

void MainWindowHost::SendToBack() { Main().lower(); }
void MainWindowHost::Quit() { Main().close(); }

void MainWindowHost::ShowProgress() {
  Main().ProgressBar()->show();
  // repaint rather than update paints at once, so the change shows even while the caller keeps the
  // event loop busy.
  Main().statusBar()->repaint();
}

void MainWindowHost::HideProgress() {
  Main().ProgressBar()->hide();
  // Reset so that the next ShowProgress starts from an empty bar.
  Main().ProgressBar()->setValue(0);
}

void MainWindowHost::SetProgress(int position) {
  Main().ProgressBar()->setValue(position);
  Main().statusBar()->repaint();
}

void MainWindowHost::SetStatusText(const QString& text) {
  Main().SetStatusText(text, 2);
  Main().statusBar()->repaint();
}

QString MainWindowHost::InputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(platform::ModalOwner(&Main()), caption, prompt, QLineEdit::Normal, defaultText, &ok);
  // A cancelled dialog returns the default text, so the caller cannot tell a cancel from accepting
  // the default.
  return ok ? text : defaultText;
}

int MainWindowHost::MessageBox(const QString& text, const QString& caption, int flags) {
  // Made with no buttons; they are added in list order, so made[i] matches buttons[i].
  QMessageBox box(IconOf(flags), caption, text, QMessageBox::NoButton, platform::ModalOwner(&Main()));
  const std::vector<ButtonCode> buttons = ButtonsOf(flags);
  std::vector<QAbstractButton*> made;
  for (const ButtonCode& b : buttons)
    made.push_back(b.Text ? static_cast<QAbstractButton*>(box.addButton(QString::fromLatin1(b.Text), b.Role))
                          : box.addButton(b.Button));
  box.exec();
  for (std::size_t i = 0; i < made.size(); ++i)
    if (made[i] == box.clickedButton()) return buttons[i].Result;
  // Closed without a button: Cancel where it is offered, else the only button.
  for (const ButtonCode& b : buttons)
    if (b.Result == 2) return 2;
  // Reached only when no button was clicked and no Cancel is offered; the list is never empty.
  return buttons.front().Result;
}

void MainWindowHost::NewDocument() { Main().NewEmptyDocument(); }

bool MainWindowHost::OpenFile(const QString& path) {
  TfrmMain& main = Main();
  // GIF files open as documents of their own; other types go through the general open below.
  if (editor::GetFileTypeCode(path) == editor::kFileTypeGif) return main.OpenGifDocument(path);
  // Other files become frames of the active animation: opened when one was added.
  // Serials, not pointers: the call may wait on a message box while documents come and go.
  auto activeSerial = [&main] { return main.Documents().Active() ? main.Documents().Active()->Serial : 0; };
  const std::uint64_t before = activeSerial();
  const int frames = SharedImage()->Images().GetCount();
  main.OpenFileByType(path);
  // Success is a change of active document or of frame count: frames 10 before and 12 after gives
  // true.
  return activeSerial() != before || SharedImage()->Images().GetCount() != frames;
}

// Brings the open document to the front as a side effect of the test.
bool MainWindowHost::IsFileOpen(const QString& path) { return Main().BringOpenDocumentToFront(path); }

bool MainWindowHost::CloseAll() {
  // Runs only when the menu would allow it; success is judged by what remains, so documents left
  // open make it false.
  if (Main().FileCloseAll->isEnabled()) Main().FileCloseAll->trigger();
  return Main().Documents().Count() == 0;
}

bool MainWindowHost::SaveAll() {
  // Any document still modified afterwards, such as one whose save did not happen, makes the
  // result false.
  if (Main().FileSaveAll->isEnabled()) Main().FileSaveAll->trigger();
  return !Main().Documents().AnyChildModified();
}

void MainWindowHost::NextDocument() { Main().MdiArea()->activateNextSubWindow(); }
void MainWindowHost::PreviousDocument() { Main().MdiArea()->activatePreviousSubWindow(); }

bool MainWindowHost::ActivateDocument(TMDIChild* document) {
  TfrmMain& main = Main();
  // The answer is read back from the document list, so a document with no sub-window gives false
  // unless it is already active.
  if (QMdiSubWindow* sub = main.SubWindowFor(document)) main.MdiArea()->setActiveSubWindow(sub);
  return main.Documents().Active() == document;
}

int MainWindowHost::DocumentIndex() const {
  const editor::TDocuments& documents = Main().Documents();
  return documents.IndexOf(documents.Active());
}

void MainWindowHost::SetDocumentIndex(int index) {
  editor::TDocuments& documents = Main().Documents();
  // An index out of range is ignored without an error.
  if (index >= 0 && index < documents.Count()) ActivateDocument(documents.At(index));
}

int MainWindowHost::TabIndexForFile(const QString& fileName) const {
  return Main().Documents().FindOpenDocument(fileName);
}

void MainWindowHost::Cascade() { Main().MdiArea()->cascadeSubWindows(); }
// The window's own tilings, as the Window menu's Tile Horizontally (one above the other) and
// Tile Vertically (side by side) run them.
void MainWindowHost::TileHorizontal() { Main().TileChildren(1); }
void MainWindowHost::TileVertical() { Main().TileChildren(0); }

QString MainWindowHost::CurrentFolder() const {
  // The thumbnail window is a global that may not exist; then the folder is empty, the tests below
  // answer false, and the setters do nothing.
  return editor::the_frmThumbWin ? editor::the_frmThumbWin->Folder() : QString();
}

void MainWindowHost::SetCurrentFolder(const QString& folder) {
  if (editor::the_frmThumbWin) editor::the_frmThumbWin->SelectFolder(folder);
}

bool MainWindowHost::ThumbnailsShowing() const {
  return editor::the_frmThumbWin && editor::the_frmThumbWin->isVisible();
}

// Goes through the image browser rather than the global, so it can act when no thumbnail window
// exists yet.
void MainWindowHost::SetThumbnailsShowing(bool showing) { Main().ImageBrowser().ShowThumbWindow(showing); }

bool MainWindowHost::ExplorerShowing() const {
  return editor::the_frmThumbWin && editor::the_frmThumbWin->ExplorerVisible();
}

void MainWindowHost::SetExplorerShowing(bool showing) {
  if (editor::the_frmThumbWin) editor::the_frmThumbWin->SetExplorerVisible(showing);
}

void MainWindowHost::LoadThumbnails(const QString& folder) { Main().ImageBrowser().ScanImageFolder(folder); }

QString MainWindowHost::ThumbnailFileName() const { return Main().ImageBrowser().GetSelectedThumbPath(); }

bool MainWindowHost::ImageSize(const QString& file, int& width, int& height) {
  // Borrows the window's shared imaging control: loading the file sets its error code, and
  // ClearImage releases the image again afterwards.
  TXpress* control = Main().Imaging();
  control->SetFileName(file);
  const bool ok = control->GetErrorCode() == 0;
  width = ok ? control->GetImageWidthLong() : 0;
  // Width and height are 0 whenever the load failed.
  height = ok ? control->GetImageHeightLong() : 0;
  control->ClearImage();
  return ok;
}

bool MainWindowHost::ShellExecute(const QString& file) { return editor::RunShellFile(file); }

QList<QAction*> MainWindowHost::MenuItems() const { return Main().menuBar()->actions(); }

void MainWindowHost::UpdatePendingActions() { Main().UpdatePendingActions(); }

void MainWindowHost::Undo() {
  // Brings action states up to date first, so the enabled test on Undo reflects the present state.
  UpdatePendingActions();
  if (Main().EditUndo->isEnabled()) Main().EditUndo->trigger();
}

bool MainWindowHost::ShowFrame(int index) {
  TfrmMain& main = Main();
  // The range is checked against the shared frame list; a valid index becomes a selection of that
  // one frame before it is shown.
  if (index < 0 || index >= SharedImage()->Images().GetCount()) return false;
  main.SetSelection(index, index);
  main.ShowFrame(index);
  return true;
}

QImage MainWindowHost::CurrentBitmap() {
  const TMDIChild* document = Main().Documents().Active();
  // An empty image when there is no active document or its current frame lies outside the shared
  // list.
  if (!document || document->CurrentFrame < 0 || document->CurrentFrame >= SharedImage()->Images().GetCount())
    return {};
  return editor::RenderFrame(*SharedImage(), document->CurrentFrame);
}

bool MainWindowHost::CloseActive() {
  TfrmMain& main = Main();
  if (!main.Documents().Active()) return false;
  // The serial is kept instead of the pointer, which may be gone after the close; finding it still
  // in the list means the document stayed open.
  const std::uint64_t serial = main.Documents().Active()->Serial;
  main.FileClose->trigger();
  for (int i = 0; i < main.Documents().Count(); ++i)
    if (main.Documents().At(i)->Serial == serial) return false;
  return true;
}

void MainWindowHost::PlayAnimation() { Main().Player()->Playback().Play(); }
void MainWindowHost::StopAnimation() { Main().Player()->Playback().Stop(true); }

int MainWindowHost::InsertBitmapFrame(const gif::Bitmap& bitmap, int position, const QString& caption) {
  return Main().FrameCommands().InsertBitmapFrame(bitmap, position, caption);
}

bool MainWindowHost::AddFrameNoPrompts(const gif::Bitmap& bitmap, int delay) {
  return Main().FrameCommands().InsertBitmapAt(*SharedImage(), bitmap, delay);
}

void MainWindowHost::SetLoopCount(int plays) {
  TfrmMain& main = Main();
  // A play count of 0 is also passed as its own flag to the loop change.
  main.FrameCommands().ApplyLoopChange(plays == 0, plays);
  // The property panel may not exist; its loop controls are refreshed only when it does.
  if (main.PropertyPanel()) main.PropertyPanel()->SetLoopControls(-1);
}

void MainWindowHost::DeleteFrame(int index) {
  TfrmMain& main = Main();
  TMDIChild* document = main.Documents().Active();
  if (!document) return;
  document->DeleteFrame(index);
  const int count = SharedImage()->Images().GetCount();
  main.FrameCountChanged(count);
  // Keeps the selection inside the new count: 5 frames left with 7 selected gives 4; no frames
  // left gives 0.
  const int selected = std::clamp(main.SelectedFrame(), 0, std::max(0, count - 1));
  main.SetSelection(selected, selected);
  main.ShowFrame(selected);
}

void MainWindowHost::FramesChanged() {
  TfrmMain& main = Main();
  main.RepaintFrames();
  // Repaints the frame strip, then shows the selected frame again so the view matches the changed
  // frames.
  main.ShowFrame(main.SelectedFrame());
}

bool MainWindowHost::ExportToAvi() { return Main().AviCommands().mniFileExportAVIClick(); }
bool MainWindowHost::ImportFromAvi(const QString& file) { return Main().AviCommands().ImportAvi(file); }

void MainWindowHost::SetWindowEnabled(bool enabled) {
  // Tests main_ directly, so it does nothing rather than throw once the window has closed.
  if (main_) main_->setEnabled(enabled);
}

QMenu* MainWindowHost::PluginsMenu() const { return Main().PluginsMenu(); }

QAction* MainWindowHost::PluginInfoItem() const { return Main().mniHelPluginInfo; }

void MainWindowHost::UpdateDocumentMenus() { Main().UpdateDocumentMenus(); }

}  // namespace movinta::wiring
