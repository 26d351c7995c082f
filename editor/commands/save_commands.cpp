/*
 * Runs the Save, Save As and Save All commands against the documents' active entry, and drives the
 * save dialog's Optimize button. Each command asks TMDIChild to write itself. Before the write,
 * ApplySampleFolderRule may give a sample-folder document its working-folder name; if the write
 * then fails, the old name is put back. SaveDialogHelpScope switches TSaveDialogHelp on around the
 * write, so that any save dialog shown passes through Prepare. Prepare hooks the dialog's events
 * in a fixed order: initialization installs the show and help handlers, showing relabels the help
 * button, a click runs the wizard, and closing re-enables the button.
 */
#include "editor/commands/save_commands.h"

#include "controls/shell/dialogs/ptopendlg.h"
#include "editor/event_loop/guarded.h"
#include "editor/model/save_rules.h"
#include "editor/model/string_tables.h"
#include "editor/model/text_helpers.h"
#include "editor/model/whole_animation.h"
#include "platform/program_folders/program_folders.h"

#include <QPushButton>

namespace movinta::editor {

namespace {
// The ampersand makes the following letter the button's mnemonic.
constexpr const char* kOptimizeCaption = "Optimi&ze";

template <typename F, typename... A>
void Call(const F& f, A&&... args) {
  // Unset hooks are skipped here, so callers never test each std::function themselves.
  if (f) f(std::forward<A>(args)...);
}

ptshell::TPTFrmOpenDlg* DialogForm(QObject* form) { return qobject_cast<ptshell::TPTFrmOpenDlg*>(form); }
}  // namespace

// ---- the save dialog's help button

void TSaveDialogHelp::Prepare(ptshell::TPTSaveDlg& dialog) {
  // With no save command running or no wizard installed, the dialog is left as it is and shows no
  // help button.
  if (!Active || !OptimizeWizard) return;
  dialog.SetOptions(dialog.Options() | ptshell::ptofShowHelp);
  // Guarded reports an exception from these handlers instead of letting it travel back into the
  // dialog's code.
  dialog.OnInitialized = Guarded([this](ptshell::TPTDialog* sender) { dlgSaveInitialized(sender); });
  dialog.OnFormClose = Guarded([this](QObject* form) { dlgSaveFormClose(form); });
}

void TSaveDialogHelp::dlgSaveInitialized(ptshell::TPTDialog* sender) {
  auto* dialog = dynamic_cast<ptshell::TPTFileDlg*>(sender);
  // Only file dialogs that still carry the help flag get the handlers.
  if (!dialog || !(dialog->Options() & ptshell::ptofShowHelp)) return;
  ptshell::TPTFrmOpenDlg* form = dialog->Form();
  if (!form) return;
  form->OnFormShow = Guarded([this](QObject* f) { SaveDlgFormShow(f); });
  // callHelp is cleared so the dialog does not run its own help, and the click runs the wizard
  // instead.
  form->OnHelp = [this, form](std::uint16_t, std::intptr_t, bool& callHelp) {
    callHelp = false;
    return dlgSaveHelp(form);
  };
}

void TSaveDialogHelp::SaveDlgFormShow(QObject* form) {
  ptshell::TPTFrmOpenDlg* f = DialogForm(form);
  if (!f || !(f->Options() & ptshell::ptofShowHelp)) return;
  f->HelpBtn->setText(QString::fromLatin1(kOptimizeCaption));
  // The button now does something other than help, so the help texts are cleared.
  f->HelpBtn->setToolTip(QString());
  f->HelpBtn->setStatusTip(QString());
}

bool TSaveDialogHelp::dlgSaveHelp(QObject* form) {
  if (!OptimizeWizard) return false;
  TGIFImage& image = *SharedImage();
  // The image's loop block is brought in line with whether the animation plays before the wizard
  // works on it.
  NormalizeLoopBlock(image, AnimationPlays(image));
  bool confirmed = false;
  {
    BusyScope busy;
    // Tag is 0 or 1, whichever the running command set through SaveDialogHelpScope.
    confirmed = OptimizeWizard(Tag);
  }
  if (confirmed) {
    // Once confirmed, the button stays disabled for the rest of this dialog; dlgSaveFormClose
    // enables it again.
    if (ptshell::TPTFrmOpenDlg* f = DialogForm(form)) f->HelpBtn->setEnabled(false);
    Call(AfterOptimize);
  }
  return false;
}

void TSaveDialogHelp::dlgSaveFormClose(QObject* form) {
  if (ptshell::TPTFrmOpenDlg* f = DialogForm(form)) f->HelpBtn->setEnabled(true);
}

// ---- the commands

TSaveCommands::TSaveCommands(TDocuments& documents, SaveHooks hooks)
    : WorkingFolder(&platform::WorkingFolder),
      documents_(documents),
      hooks_(std::move(hooks)) {
  // The default switches through the documents, so FileSaveAllExecute can call ActivateChild
  // without checking it.
  if (!hooks_.ActivateChild) hooks_.ActivateChild = [this](TMDIChild* d) { documents_.Activate(d); };
}

// Untitled documents keep their name and pass. An empty target means nothing is written and the
// name is unchanged; a different target replaces both FileName and Caption.
bool TSaveCommands::ApplySampleFolderRule(TMDIChild& document, QString& old) {
  old = document.FileName;
  if (document.Untitled) return true;
  // Without a WorkingFolder function, an empty folder is passed to the rule.
  const QString working = WorkingFolder ? WorkingFolder() : QString();
  const QString target = SampleFolderSavePath(document.FileName, documents_.SampleFolder, working, Random);
  if (target.isEmpty()) {
    ShowMessage(Tr(texts::kErrorSaving).arg(document.FileName), MessageType::Warning, kOk);
    return false;
  }
  if (target != document.FileName) {
    document.FileName = target;
    document.Caption = target;
  }
  return true;
}

void TSaveCommands::FileSaveExecute() {
  TMDIChild* d = documents_.Active();
  if (!d) {
    // With no active document, the save actions are switched off and nothing else happens.
    Call(hooks_.SetSaveActionsEnabled, false);
    return;
  }
  Call(hooks_.PausePlayback);
  // Tag 0 stays set until the function returns, after the hooks below.
  SaveDialogHelpScope help(help_, 0);
  QString old;
  if (ApplySampleFolderRule(*d, old)) {
    // Only a successful write adds the final name to the recent files.
    if (d->SaveDocument(false, true)) {
      Call(hooks_.AddRecentFile, d->FileName);
    } else if (documents_.IndexOf(d) >= 0 && !d->Untitled && d->FileName != old) {
      // The working folder's copy was not written: the document keeps its own name.
      d->FileName = old;
      d->Caption = old;
      // The old name is restored only for a document that is still listed, titled and renamed by
      // the rule; its undo state is then refreshed.
      d->UpdateUndoState();
    }
  }
  Call(hooks_.RepaintTabs);
  // Panel 1 of the status bar is reset to a single space.
  Call(hooks_.SetStatusText, QStringLiteral(" "), 1);
}

void TSaveCommands::FileSaveAsExecute() {
  TMDIChild* d = documents_.Active();
  if (!d) {
    Call(hooks_.SetSaveActionsEnabled, false);
    return;
  }
  {
    // The inner block switches the button off again before the tabs repaint and the frame is
    // shown.
    SaveDialogHelpScope help(help_, 1);
    if (d->SaveDocument(true, true)) Call(hooks_.AddRecentFile, d->FileName);
  }
  Call(hooks_.RepaintTabs);
  Call(hooks_.ShowSelectedFrame);
}

bool TSaveCommands::SaveOneForSaveAll(TMDIChild* child) {
  // A null child, or one no longer in the list, counts as not saved and is not asked anything.
  if (!child || documents_.IndexOf(child) < 0) return false;
  // The samples stay as shipped here too: a modified sample goes to the working folder.
  QString old;
  if (!ApplySampleFolderRule(*child, old)) return false;
  const bool saved = child->SaveDocument(false, true);
  // The same restore as FileSaveExecute: the sample-folder name change is undone when the write
  // failed.
  if (!saved && documents_.IndexOf(child) >= 0 && child->FileName != old && !child->Untitled) {
    child->FileName = old;
    child->Caption = old;
  }
  // The undo state is refreshed only while the document is still listed.
  if (documents_.IndexOf(child) >= 0) child->UpdateUndoState();
  if (saved) Call(hooks_.AddRecentFile, child->FileName);
  return saved;
}

void TSaveCommands::FileSaveAllExecute() {
  // The document active at the start is saved first, without being activated, and comes back to
  // the front at the end.
  TMDIChild* first = documents_.Active();
  if (!first) {
    Call(hooks_.SetSaveActionsEnabled, false);
    return;
  }
  Call(hooks_.PausePlayback);
  // The busy state lasts for the whole loop, including the save dialogs.
  BusyScope busy;
  if (first->Modified) SaveOneForSaveAll(first);
  // The list is read again each time: a save may not close documents, but nothing is held across
  // the dialogs it shows.
  for (int i = 0; i < documents_.Count(); ++i) {
    TMDIChild* d = documents_.At(i);
    if (d == first || !d->Modified) continue;
    // Each other modified document is brought to the front before it saves, so any dialog it shows
    // belongs to the window in view.
    hooks_.ActivateChild(d);
    // The list is checked again because activation runs outside code.
    if (documents_.IndexOf(d) >= 0) SaveOneForSaveAll(d);
  }
  // The first document returns to the front only if it is still listed and something else is
  // active.
  if (documents_.IndexOf(first) >= 0 && documents_.Active() != first) hooks_.ActivateChild(first);
  Call(hooks_.RepaintTabs);
}

}  // namespace movinta::editor
