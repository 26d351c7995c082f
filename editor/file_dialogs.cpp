/*
 * Connects the editor to the shell file dialogs. It installs the shell's error handler and turns
 * Qt-style filters into the shell's pipe-separated form. It also runs open and save dialogs with
 * their form state restored from, and saved back to, the settings store. Both choosers build a
 * dialog, set its filter, folder, default extension and options, and hand it to RunWithState.
 * RunWithState restores the stored state, gives a first size when none is stored, runs the dialog
 * and stores the state again. Open and save dialogs are stored under the same settings section, so
 * they share one stored state.
 */
#include "editor/file_dialogs.h"

#include "editor/forms/forced_extension_save.h"

#include "controls/shell/dialogs/ptopendlg.h"
#include "controls/shell/shell_utils.h"
#include "editor/event_loop/guarded.h"
#include "editor/model/settings.h"
#include "platform/settings/settings_store.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>

#include <memory>

namespace movinta::editor {
namespace {

const QString kStateValue = QStringLiteral("FormState");
// The size a file dialog opens at before the user has sized one: wide enough for the look-in
// box, the list's names and the preview beside them.
constexpr int kFirstWidth = 760, kFirstHeight = 460;

}  // namespace

void InstallShellErrorHandler() {
  // Each exception the shell reports ends as an error message; a null exception pointer shows
  // nothing.
  ptshell::ApplicationExceptionHandler() = [](std::exception_ptr e) {
    QString text;
    try {
      if (e) std::rethrow_exception(e);
      return;
    } catch (const std::exception& ex) {
      text = QString::fromLocal8Bit(ex.what());
    } catch (...) {
      text = QStringLiteral("An unknown error occurred.");
    }
    ShowMessage(text, MessageType::Error);
  };
}

QString DialogStartFolder(const QString& folder) {
  // An empty or missing folder falls back to the home folder; an existing one is made absolute.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return QFileInfo(folder).absoluteFilePath();
  return QDir::homePath();
}

void PlaceBesideLookIn(ptshell::TPTFrmOpenDlg& form, QWidget& label) {
  const QRect combo = form.PTShellCombo1->geometry();
  // The label starts past the look-in combo or past the rightmost visible tool button, whichever
  // lies farther right. With the combo ending at x 300 and a button ending at 350, left becomes
  // 351 and the label sits at 359.
  int left = combo.right() + 1;
  for (QToolButton* b : form.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (!b->isHidden()) left = std::max(left, b->geometry().right() + 1);
  label.move(left + 8, combo.top() + 2);
  // The label reaches to 4 pixels short of the form's right edge, is never narrower than 10, and
  // has the combo's height.
  label.resize(std::max(10, form.width() - label.x() - 4), combo.height());
}

QString ShellFilter(const QString& filter) {
  // A filter that already holds a pipe is taken as being in shell form.
  if (filter.contains(QLatin1Char('|'))) return filter;
  static const QRegularExpression masks(QStringLiteral("\\(([^)]*)\\)\\s*$"));
  const QRegularExpressionMatch m = masks.match(filter);
  // Without a trailing parenthesised mask the filter matches all files: "Images" becomes
  // "Images|*".
  if (!m.hasMatch()) return filter + QStringLiteral("|*");
  // Spaces between the masks become semicolons: "GIF Image (*.gif *.GIF)" becomes "GIF Image
  // (*.gif *.GIF)|*.gif;*.GIF".
  return filter + QLatin1Char('|') + m.captured(1).simplified().replace(QLatin1Char(' '), QLatin1Char(';'));
}

void LoadDialogState(const SettingsStore& store, ptshell::TPTDialog& dialog) {
  const QString section = QString::fromLatin1(sections::kFormOpenDialog);
  // The state is stored as hex text. When nothing is stored there are no bytes, and the dialog
  // keeps its own state.
  QByteArray bytes = QByteArray::fromHex(store.readString(section, kStateValue, QString()).toLatin1());
  if (bytes.isEmpty()) return;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  dialog.LoadFormState(buffer);
}

void SaveDialogState(SettingsStore& store, const ptshell::TPTDialog& dialog) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  dialog.SaveFormState(buffer);
  // Written as hex so that the binary state fits a plain settings string, in the form
  // LoadDialogState reads back.
  store.writeString(QString::fromLatin1(sections::kFormOpenDialog), kStateValue, QString::fromLatin1(bytes.toHex()));
}

namespace {

// Runs a file dialog with the stored state around it; true on OK.
bool RunWithState(ptshell::TPTFileDlg& dialog, bool useSettingsStore) {
  std::unique_ptr<SettingsStore> store;
  if (useSettingsStore) {
    store = std::make_unique<SettingsStore>();
    LoadDialogState(*store, dialog);
  }
  // This runs after loading, so a stored size wins over the first size.
  if (dialog.FormWidth <= 0 || dialog.FormHeight <= 0) {
    dialog.FormWidth = kFirstWidth;
    dialog.FormHeight = kFirstHeight;
  }
  const bool ok = dialog.Execute();
  // The state is saved whether the dialog was confirmed or cancelled, and it is flushed at once.
  if (store) {
    SaveDialogState(*store, dialog);
    store->flush();
  }
  return ok;
}

}  // namespace

QStringList ChooseFilesWithShellDialog(QWidget* parent, const QString& filter, const QString& folder,
                                       bool useSettingsStore, const OpenDialogHooks& hooks) {
  (void)parent;  // the dialog's form centres itself over the active window
  ptshell::TPTOpenDlg dialog;
  dialog.Name = QStringLiteral("PTOpenDlg1");
  dialog.Title = QStringLiteral("Open");
  dialog.SetFilter(ShellFilter(filter));
  // Filter indexes count from 1, so this picks the first filter.
  dialog.SetFilterIndex(1);
  dialog.SetFileName(QString());
  dialog.InitialDir = DialogStartFolder(folder);
  dialog.DefaultExt = QStringLiteral("gif");
  // Several files may be chosen, and each must exist.
  dialog.SetOptions(dialog.Options() | ptshell::ptofAllowMultiselect | ptshell::ptofFileMustExist);
  if (hooks.Initialized) dialog.OnInitialized = Guarded(hooks.Initialized);
  // Both hooks are wrapped by Guarded before the dialog calls them; Closed receives the dialog
  // itself.
  if (hooks.Closed) dialog.OnFormClose = Guarded([&dialog, &hooks](QObject*) { hooks.Closed(&dialog); });
  // Cancel gives an empty list.
  if (!RunWithState(dialog, useSettingsStore)) return {};
  return dialog.Files();
}

std::optional<QString> ShellFileChooser::ChooseSaveName(const QString& initialName, const QString& initialFolder,
                                                        const QString& defaultExtension) {
  // No filter is given, so ChooseSave falls back to its GIF filter.
  return ChooseSave({initialName, initialFolder, defaultExtension, QString()});
}

std::optional<QString> ShellFileChooser::ChooseSave(const SaveRequest& request) {
  std::unique_ptr<ptshell::TPTSaveDlg> owned;
  // A forced extension uses the dialog whose form rewrites the typed name to DefaultExt before
  // that name is checked.
  if (request.ForceExtension) {
    auto forced = std::make_unique<forms::TForcedExtensionSaveDlg>();
    forced->ExactCase = request.ExactExtension;
    owned = std::move(forced);
  } else {
    owned = std::make_unique<ptshell::TPTSaveDlg>();
  }
  ptshell::TPTSaveDlg& dialog = *owned;
  dialog.Name = QStringLiteral("PTSaveDlg1");
  dialog.Title = QStringLiteral("Save As");
  dialog.SetFilter(request.Filter.isEmpty() ? QStringLiteral("GIF Image (*.gif)|*.gif|All files (*)|*")
                                            : ShellFilter(request.Filter));
  dialog.SetFilterIndex(1);
  dialog.InitialDir = DialogStartFolder(request.InitialFolder);
  dialog.SetFileName(request.InitialName);
  dialog.DefaultExt = request.DefaultExtension.isEmpty() ? QStringLiteral("gif") : request.DefaultExtension;
  // The overwrite prompt is switched on or off to match AskToReplace, and the other options are
  // kept.
  dialog.SetOptions(request.AskToReplace ? dialog.Options() | ptshell::ptofOverwritePrompt
                                         : dialog.Options() & ~ptshell::ptofOverwritePrompt);
  // PrepareDialog runs after every setting above, so it can change any of them.
  if (PrepareDialog) PrepareDialog(dialog);
  // Cancel or an empty name gives no result.
  if (!RunWithState(dialog, useSettingsStore_) || dialog.FileName().isEmpty()) return std::nullopt;
  return dialog.FileName();
}

}  // namespace movinta::editor
