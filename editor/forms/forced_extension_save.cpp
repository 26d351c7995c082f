/*
 * Makes the save dialog's typed name carry the dialog's default extension. The form rewrites its
 * name box in done, before the base form handles OK. The dialog creates that form with a dot added
 * in front of DefaultExt.
 */
#include "editor/forms/forced_extension_save.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include "controls/shell/dialogs/file_names.h"

namespace movinta::editor::forms {

QString NameWithExtension(const QString& typed, const QString& folder, const QString& extension, bool exactCase) {
  const QStringList names = ptshell::SplitFileNames(typed, false);
  // More than one name, or a mask, stays as typed.
  if (names.size() != 1 || ptshell::HasWildcard(typed)) return typed;
  const QString name = names.front();
  if (name.endsWith(QLatin1Char('/'))) return typed;
  const QString full = ptshell::CombinePath(folder, name, QDir::homePath());
  // A name that resolves to an existing folder is left for the form to open.
  if (!full.isEmpty() && QFileInfo(full).isDir()) return typed;
  const QString current = ptshell::ExtensionOf(ptshell::NamePart(name));
  // "anim.gif" with ".avi" becomes "anim.avi", and "anim" becomes "anim.avi". "anim.AVI" stays as
  // it is unless exactCase is set, in which case it becomes "anim.avi".
  if (current.compare(extension, exactCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0) return name;
  if (current.isEmpty()) return name + extension;
  return name.left(name.size() - current.size()) + extension;
}

TForcedExtensionSaveForm::TForcedExtensionSaveForm(QString extension, bool exactCase, QWidget* parent)
    : TPTFrmOpenDlg(parent), extension_(std::move(extension)), exactCase_(exactCase) {
  // The name is written in the extension's own spelling: a file that differs from it only in case
  // is another file, never the one asked about.
  CaseBlindMatch = !exactCase;
}

// Only OK rewrites the name, and it does so before the base done, so the base form's checks see
// the final name.
void TForcedExtensionSaveForm::done(int result) {
  if (result == QDialog::Accepted)
    FileNameEdt->setText(
        NameWithExtension(FileNameEdt->text(), QString::fromStdString(PTShellList1->FolderPath()), extension_,
                          exactCase_));
  TPTFrmOpenDlg::done(result);
}

ptshell::TPTFrmOpenDlg* TForcedExtensionSaveDlg::CreateForm() {
  // DefaultExt is held without its dot.
  return new TForcedExtensionSaveForm(QLatin1Char('.') + DefaultExt, ExactCase);
}

}  // namespace movinta::editor::forms
