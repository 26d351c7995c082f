/*
 * Free helpers that the shell controls use to reach the shell namespace: message boxes through a
 * replaceable routine, making a numbered new folder, size, date and type text for an item,
 * splitting an absolute item ID list into a bound parent folder and its last item, building
 * context and send-to menus, and scroll and cursor helpers. Absolute lists go through SplitPidl
 * before any folder-relative call such as a context menu, and the caller owns the copies it
 * returns. Menu and send-to failures are thrown as EPTShellError, while the detail getters just
 * leave their strings empty.
 */
#include "controls/shell/shell_controls.h"

#include <sys/stat.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "controls/shell/pidl_list.h"
#include "controls/shell/shell_consts.h"
#include "platform/shellnamespace/mount_table.h"
#include "platform/modal_windows/modal_windows.h"
#include "platform/shellnamespace/shell_icons.h"
#include "platform/shellnamespace/user_folders.h"

namespace ptshell {

using namespace shellns;

// The routine is a function-local static built on first use, and the non-const reference lets
// callers replace it; when it has been emptied, ShellMessage answers mbCancel without showing
// anything.
MessageRoutine& ShellMessageRoutine() {
  static MessageRoutine routine = [](const QString& text, int type, int buttons) {
    // Without a QApplication (a console run or a test) no box can be shown: the text goes to the
    // warning log, and the answer is mbOK only when OK alone was offered, otherwise mbCancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      qWarning("%s", qPrintable(text));
      return buttons == mbOK ? mbOK : mbCancel;
    }
    // Type 0 is a warning, 1 critical, 2 information, and any other value a question; the box
    // offers only Ok whatever buttons asks for, so this path always answers mbOK.
    const QMessageBox::Icon icon = type == 0 ? QMessageBox::Warning
                                   : type == 1 ? QMessageBox::Critical
                                   : type == 2 ? QMessageBox::Information
                                               : QMessageBox::Question;
    QMessageBox box(icon, QString(), text, QMessageBox::Ok, movinta::platform::ModalOwner());
    box.exec();
    return mbOK;
  };
  return routine;
}

int ShellMessage(const QString& text, int type, int buttons) {
  auto& r = ShellMessageRoutine();
  return r ? r(text, type, buttons) : mbCancel;
}

// For example, operation "delete" and files "a.txt" give "Unable to delete a.txt." followed by a
// blank line and the text for hr.
QString ShellFailureText(const QString& operation, const QString& files, HRESULT hr) {
  return QStringLiteral("Unable to %1 %2.\n\n%3").arg(operation, files, QString::fromStdString(ResultText(hr)));
}

// Tries the SPTNewFolder name, then "name (2)" up to "name (50)", and on success puts the full
// path in newPath and returns true. An empty parent is reported and refused before anything
// touches the disk.
bool CreateNewFolder(const std::string& parentPath, std::string& newPath) {
  newPath.clear();
  const QString base = PTShText(SPTNewFolder);
  if (parentPath.empty()) {
    ShellMessage(QString::fromStdString(FormatStrPos(PTShText(SPTCannotCreateFolder).toStdString(),
                                                     {"This location has no folder on disk.", base.toStdString()})),
                 0);
    return false;
  }
  const std::string parent = AddTrailingChar(parentPath, '/');
  int lastError = EEXIST;
  std::string lastPath = parent + base.toStdString();
  // Only EEXIST moves on to the next number; any other errno stops at once and is reported with
  // the path that failed. When all 50 names are taken, the message reports EEXIST for "name (50)".
  for (int n = 1; n <= 50; ++n) {
    const std::string name = base.toStdString() + (n > 1 ? " (" + std::to_string(n) + ")" : std::string());
    const std::string path = parent + name;
    if (mkdir(path.c_str(), 0777) == 0) {
      newPath = path;
      return true;
    }
    lastError = errno;
    lastPath = path;
    if (lastError != EEXIST) break;
  }
  ShellMessage(QString::fromStdString(FormatStrPos(PTShText(SPTCannotCreateFolder).toStdString(),
                                                   {std::strerror(lastError), DisplayableName(lastPath)})),
               0);
  return false;
}

// Rounds up to whole kilobytes: 0 bytes gives 0, 1 and 1024 give 1, 1025 gives 2. The count is
// locale-formatted and put in place of "%s" in the SPTSizeKB text.
QString SizeText(uint64_t bytes) {
  const uint64_t kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
  return PTShText(SPTSizeKB).replace(QLatin1String("%s"), QLocale().toString(static_cast<qulonglong>(kb)));
}

// Sub-millisecond parts are dropped: a tv_nsec of 999999999 adds 999 ms.
QDateTime FileTimeToDateTime(const timespec& t) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// Both strings are cleared first, so every early return leaves them empty; only items that resolve
// to a File or TrashEntry location with a disk path get text.
void GetSizeAndDate(PCItemIDList absolute, QString& size, QString& date) {
  size.clear();
  date.clear();
  Location where;
  if (!absolute || !Resolve(absolute, where) || where.path.empty()) return;
  if (where.kind != Location::Kind::File && where.kind != Location::Kind::TrashEntry) return;
  struct stat st{};
  // stat follows a symbolic link; when that fails, as for a broken link, lstat describes the link
  // itself.
  if (stat(where.path.c_str(), &st) != 0 && lstat(where.path.c_str(), &st) != 0) return;
  // Directories get a date but no size.
  if (!S_ISDIR(st.st_mode)) size = SizeText(static_cast<uint64_t>(st.st_size));
  const QLocale locale;
  // The modification time is used unless its seconds are zero, in which case the status-change
  // time is used.
  const QDateTime t = FileTimeToDateTime(st.st_mtim.tv_sec ? st.st_mtim : st.st_ctim);
  date = locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(t.time(), QLocale::ShortFormat);
}

// An item without SFGAO_FILESYSTEM reads as the SPTSystemFolder text without being resolved; an
// item that cannot be resolved gives an empty string.
QString GetTypeText(PCItemIDList absolute, uint32_t attributes) {
  if (!(attributes & SFGAO_FILESYSTEM)) return PTShText(SPTSystemFolder);
  Location where;
  if (!absolute || !Resolve(absolute, where)) return QString();
  return TypeNameOf(where);
}

void GetItemDetails(PCItemIDList absolute, uint32_t attributes, QString& size, QString& date, QString& type) {
  GetSizeAndDate(absolute, size, date);
  type = GetTypeText(absolute, attributes);
}

// A null folder means relative is looked up against the desktop; a failed lookup gives an empty
// string.
std::string GetNameOf(const ShellFolderPtr& folder, PCItemIDList relative, uint32_t shgdn) {
  std::string name;
  const ShellFolderPtr f = folder ? folder : ShellFolder::Desktop();
  return SUCCEEDED(f->GetDisplayNameOf(relative, shgdn, name)) ? name : std::string();
}

// On success, folder is bound to the parent, parent holds a copy of the list without its last
// item, and relative holds a copy of that item; the caller frees both. A null or empty list stands
// for the desktop and is resolved through its disk path.
HRESULT SplitPidl(PCItemIDList absolute, ShellFolderPtr& folder, PItemIDList& parent, PItemIDList& relative) {
  folder.reset();
  parent = relative = nullptr;
  PidlPtr desktopSplit;
  if (!absolute || ItemSize(absolute) == 0) {
    const std::string desktop = SpecialFolderPath(nullptr, CSIDL_DESKTOP);
    PItemIDList p = nullptr;
    if (desktop.empty() || FAILED(PathToPidl(desktop, p))) return E_FAIL;
    // absolute now points into this temporary list, so desktopSplit keeps it alive until the
    // copies below are made and the function returns.
    desktopSplit.reset(p);
    absolute = p;
  }
  TPTIdListArray items(absolute);
  const int count = items.Count();
  // A one-item list lies directly under the desktop, so parent stays null and the desktop folder
  // is used.
  if (count == 1) {
    folder = ShellFolder::Desktop();
    relative = CopyPidl(nullptr, absolute);
    return relative ? S_OK : E_OUTOFMEMORY;
  }
  parent = CopyPidl(nullptr, items.Parent(1));
  relative = CopyPidl(nullptr, items.Item(count - 1));
  const HRESULT hr = BindToFolder(parent, folder);
  // On a failed bind both copies are freed and nulled, so the caller has nothing to free.
  if (FAILED(hr)) {
    ShellFree(parent);
    ShellFree(relative);
    parent = relative = nullptr;
  }
  return hr;
}

HRESULT GetContextMenuOfPidl(PCItemIDList absolute, std::unique_ptr<ShellContextMenu>& menu) {
  ShellFolderPtr folder;
  PItemIDList parent = nullptr, relative = nullptr;
  HRESULT hr = SplitPidl(absolute, folder, parent, relative);
  // The holders take ownership before the failure check, so the copies are freed on every path;
  // after a failure both are null.
  PidlPtr holdParent(parent), holdRelative(relative);
  if (FAILED(hr)) return hr;
  return ShellContextMenu::Create(folder, {ToIdList(relative)}, menu);
}

HRESULT GetDropTargetOfPidl(PCItemIDList absolute, std::unique_ptr<ShellDropTarget>& target) {
  const IdList desktop = EmptyIdList();
  // A null or empty list means the desktop, which takes drops through its folder on disk.
  if (!absolute || ItemSize(absolute) == 0) {
    // The desktop takes drops into its folder.
    PItemIDList p = nullptr;
    const std::string path = SpecialFolderPath(nullptr, CSIDL_DESKTOP);
    if (path.empty() || FAILED(PathToPidl(path, p))) return E_FAIL;
    // hold frees p when the function returns, after Create has used it.
    PidlPtr hold(p);
    return ShellDropTarget::Create(p, target);
  }
  return ShellDropTarget::Create(absolute, target);
}

// Each action's data is firstId plus the command's offset, so MenuCommandId(action) minus firstId
// is the offset InvokeVerb expects. A failed creation throws EPTShellError and leaves both outputs
// reset.
HRESULT GetContextMenu(QWidget* owner, const ShellFolderPtr& folder, int count, const PCItemIDList* relative,
                       uint32_t flags, int firstId, std::unique_ptr<ShellContextMenu>& contextMenu, QMenu*& menu) {
  contextMenu.reset();
  menu = nullptr;
  std::vector<IdList> items;
  for (int i = 0; i < count; ++i) items.push_back(ToIdList(relative[i]));
  HRESULT hr = ShellContextMenu::Create(folder, std::move(items), contextMenu);
  if (FAILED(hr)) throw EPTShellError(ResultText(hr), hr);
  auto popup = std::make_unique<QMenu>(owner);
  for (const ShellCommand& c : contextMenu->Commands(flags)) {
    // A separator is never placed first: a leading command flagged separatorBefore is added
    // without one.
    if (c.separatorBefore && !popup->actions().isEmpty()) popup->addSeparator();
    QAction* a = popup->addAction(c.text);
    a->setData(firstId + c.offset);
    a->setStatusTip(c.help);
    if (c.isDefault) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
  }
  // The menu is parented to owner, so Qt deletes it with owner unless the caller deletes it
  // sooner.
  menu = popup.release();
  return S_OK;
}

// A null action gives 0.
int MenuCommandId(const QAction* action) { return action ? action->data().toInt() : 0; }

// An unknown verb returns E_INVALIDARG without invoking anything.
HRESULT InvokeVerb(QWidget* owner, ShellContextMenu& menu, const std::string& verb, bool shiftDown) {
  const int offset = menu.OffsetOfVerb(verb);
  if (offset < 0) return E_INVALIDARG;
  return InvokeVerb(owner, menu, offset, shiftDown);
}

HRESULT InvokeVerb(QWidget* owner, ShellContextMenu& menu, int offset, bool shiftDown) {
  InvokeInfo info;
  info.owner = owner;
  info.shiftDown = shiftDown;
  return menu.InvokeCommand(offset, info);
}

// Each non-folder entry of the send-to folder becomes an entry whose caption is its displayable
// name without the last extension, with its icon taken from the full list. Failing to reach or
// list the folder gives an empty vector.
std::vector<TPTSendToEntry> SendToEntries() {
  std::vector<TPTSendToEntry> out;
  ShellFolderPtr folder;
  IdList location;
  if (FAILED(SpecialFolderLocation(CSIDL_SENDTO, location)) || FAILED(ShellFolder::Bind(location.data(), folder)))
    return out;
  std::vector<IdList> items;
  if (FAILED(folder->EnumObjects(SHCONTF_NONFOLDERS, items))) return out;
  for (const IdList& item : items) {
    ItemView v;
    if (!DecodeItem(item.data(), v) || v.kind != ItemKind::File) continue;
    // A link to a folder is a target; a folder itself is not.
    if (v.stat.type == FileType::Directory && !(v.stat.flags & kStatSymlink)) continue;
    TPTSendToEntry e;
    e.FileName = std::string(v.name);
    QString caption = QString::fromStdString(DisplayableName(e.FileName));
    const qsizetype dot = caption.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps names that start with a dot whole: ".hidden" stays as it is, "Mail.desktop"
    // becomes "Mail", and "a.b.c" becomes "a.b".
    if (dot > 0) caption.truncate(dot);
    e.Caption = caption;
    const IdList whole = Concat(location.data(), item.data());
    e.ImageIndex = GetFileIconIndex(whole.data(), SHGFI_SMALLICON);
    out.push_back(std::move(e));
  }
  // Captions are compared case-insensitively, and ties fall back to file names, so equal captions
  // still get a fixed order and the numbering in AddSendToItems follows it.
  std::sort(out.begin(), out.end(), [](const TPTSendToEntry& a, const TPTSendToEntry& b) {
    const int c = QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.FileName < b.FileName;
  });
  return out;
}

// Data counts up from 1 in entry order, so an action's data minus 1 indexes entries.
void AddSendToItems(QMenu* menu, const std::vector<TPTSendToEntry>& entries) {
  int id = 1;
  for (const TPTSendToEntry& e : entries) {
    QAction* a = menu->addAction(SystemImageList::Instance().Icon(e.ImageIndex), e.Caption);
    a->setData(id++);
  }
}

// Sends data to the named entry by acting out a whole drag on it: enter, over, then drop, each
// with the left button at (0,0) and copy offered. Any failing step throws EPTShellError, and the
// later steps are skipped.
void SendToItem(const std::string& fileName, const QMimeData* data) {
  IdList location;
  HRESULT hr = SpecialFolderLocation(CSIDL_SENDTO, location);
  if (FAILED(hr)) throw EPTShellError(ResultText(hr), hr);
  ShellFolderPtr folder;
  IdList item;
  if (FAILED(hr = ShellFolder::Bind(location.data(), folder)) || FAILED(hr = folder->ParseDisplayName(fileName, item)))
    throw EPTShellError(ResultText(hr), hr);
  const IdList whole = Concat(location.data(), item.data());
  std::unique_ptr<ShellDropTarget> target;
  if (FAILED(hr = ShellDropTarget::Create(whole.data(), target))) throw EPTShellError(ResultText(hr), hr);
  uint32_t effect = DROPEFFECT_COPY;
  if (FAILED(hr = target->DragEnter(data, MK_LBUTTON, QPoint(0, 0), effect))) throw EPTShellError(ResultText(hr), hr);
  // Each call may narrow effect, so it is reset before the next one; the drop is offered copy
  // again rather than what DragOver answered.
  effect = DROPEFFECT_COPY;
  if (FAILED(hr = target->DragOver(MK_LBUTTON, QPoint(0, 0), effect))) throw EPTShellError(ResultText(hr), hr);
  effect = DROPEFFECT_COPY;
  if (FAILED(hr = target->Drop(data, MK_LBUTTON, QPoint(0, 0), effect))) throw EPTShellError(ResultText(hr), hr);
}

// The top-level window of control, or null for a null control.
QWidget* OwnerFormHandle(QWidget* control) { return control ? control->window() : nullptr; }

// bar 0 is the horizontal bar and any other value the vertical one. SB_LINEUP, SB_LINEDOWN and
// SB_PAGEUP map to their actions, and any other code pages forward. A bar with no range is left
// alone.
void ScrollStep(QAbstractScrollArea* control, int bar, int code) {
  if (!control) return;
  QScrollBar* sb = bar == 0 ? control->horizontalScrollBar() : control->verticalScrollBar();
  if (!sb || sb->maximum() - sb->minimum() <= 0) return;
  const QAbstractSlider::SliderAction action = code == SB_LINEUP     ? QAbstractSlider::SliderSingleStepSub
                                               : code == SB_LINEDOWN ? QAbstractSlider::SliderSingleStepAdd
                                               : code == SB_PAGEUP   ? QAbstractSlider::SliderPageStepSub
                                                                     : QAbstractSlider::SliderPageStepAdd;
  sb->triggerAction(action);
}

// A negative wheelScrollLines scrolls one page with pageCode. Otherwise vertical scrolling takes
// that many line steps (3 gives three, 0 gives none) and horizontal scrolling takes one. The
// result is always true.
bool WheelScroll(QAbstractScrollArea* control, bool vertical, int lineCode, int pageCode) {
  const int lines = QApplication::wheelScrollLines();
  if (lines < 0) {
    ScrollStep(control, vertical ? 1 : 0, pageCode);
  } else {
    const int steps = vertical ? lines : 1;
    for (int i = 0; i < steps; ++i) ScrollStep(control, vertical ? 1 : 0, lineCode);
  }
  return true;
}

// Blocks the calling thread for that long, treating a negative time as 0. The wait cursor is set
// only in a GUI application and is restored even when an exception leaves.
void WaitCursor(int milliseconds) {
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    QThread::msleep(static_cast<unsigned long>(milliseconds < 0 ? 0 : milliseconds));
  } catch (...) {
    if (gui) QGuiApplication::restoreOverrideCursor();
    throw;
  }
  if (gui) QGuiApplication::restoreOverrideCursor();
}

// True only for an absolute path that, once cleaned, is not the mount point of its own volume: "/"
// gives false, "/home/x" on the root volume gives true, and a relative path gives false.
bool PathHasFolderPart(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  const std::string clean = CleanPath(path);
  return clean != MountTable::VolumeOf(clean).mountPoint;
}

// Throws with the strerror text and the HRESULT mapped from the errno value.
void RaiseOSError(int code) { throw EPTShellError(std::strerror(code), HResultFromErrno(code)); }

bool StripPrefix(std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  text.erase(0, prefix.size());
  return true;
}

}  // namespace ptshell
