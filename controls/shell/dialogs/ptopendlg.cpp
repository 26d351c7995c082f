/*
 * Keeps a file dialog's settings in its own fields and passes each setter on to the form while one
 * exists, so changes made during a run reach the open form at once. DoExecute runs the form
 * through RunForm, with ApplySettings copying fields and events into the new form and ReadResults
 * copying options, files, filter index and splitter position back. The open and save variants
 * differ only in title and button text, set after the shared settings. The saved form state
 * appends tree visibility and splitter position to the base state.
 */
#include "controls/shell/dialogs/ptopendlg.h"

#include "platform/modal_windows/modal_windows.h"

#include <QLabel>
#include <QPushButton>

namespace ptshell {

TPTFileDlg::TPTFileDlg() = default;
TPTFileDlg::~TPTFileDlg() = default;

TPTOpenOptions TPTFileDlg::Options() const { return OptionsValue; }

void TPTFileDlg::SetOptions(TPTOpenOptions value) {
  OptionsValue = value;
  if (FormValue) FormValue->SetOptions(value);
}

void TPTFileDlg::SetFilter(const QString& value) {
  FilterValue = value;
  if (FormValue) FormValue->SetFilter(value);
}

// While a form exists its live index wins over the stored one.
int TPTFileDlg::FilterIndex() const { return FormValue ? FormValue->FilterIndex() : FilterIndexValue; }

void TPTFileDlg::SetFilterIndex(int value) {
  FilterIndexValue = value;
  if (FormValue) FormValue->SetFilterIndex(value);
}

int TPTFileDlg::FormSplitterPos() const { return FormSplitterPosValue; }

void TPTFileDlg::SetFormSplitterPos(int value) {
  FormSplitterPosValue = value;
  if (FormValue) FormValue->SetSplitterPos(value);
}

// Without a form this is the first stored file, or an empty string when none is stored.
QString TPTFileDlg::FileName() const {
  if (FormValue) return FormValue->FileName();
  return FilesValue.isEmpty() ? QString() : FilesValue.first();
}

// A single name replaces the whole file list, so earlier multiselect results are dropped.
void TPTFileDlg::SetFileName(const QString& value) {
  FilesValue.clear();
  FilesValue << value;
  if (FormValue) FormValue->SetFileName(value);
}

void TPTFileDlg::SetOnAddListItem(TPTShAddItemEvent e) {
  OnAddListItem = std::move(e);
  if (FormValue) FormValue->PTShellList1->OnAddItem = OnAddListItem;
}

void TPTFileDlg::SetOnAddTreeItem(TPTShAddItemEvent e) {
  OnAddTreeItem = std::move(e);
  if (FormValue) FormValue->PTShellTree1->OnAddItem = OnAddTreeItem;
}

void TPTFileDlg::SaveFormState(QIODevice& stream) const {
  TPTDialog::SaveFormState(stream);
  WriteU8(stream, OptionsValue & ptofShowTree ? 1 : 0);
  WriteI32(stream, FormSplitterPosValue);
}

// The tree byte is read before the splitter position, as SaveFormState wrote them; a short stream
// leaves the missing values as they were.
void TPTFileDlg::LoadFormState(QIODevice& stream) {
  TPTDialog::LoadFormState(stream);
  uint8_t tree;
  int32_t position;
  if (!ReadU8(stream, tree)) return;
  // Only the ShowTree bit changes; all other option bits are kept.
  OptionsValue = tree ? OptionsValue | ptofShowTree : OptionsValue & ~ptofShowTree;
  if (ReadI32(stream, position)) FormSplitterPosValue = position;
}

// Owned by the window it is opened from, which the compositor keeps it above.
TPTFrmOpenDlg* TPTFileDlg::CreateForm() { return new TPTFrmOpenDlg(movinta::platform::ModalOwner()); }

bool TPTFileDlg::DoExecute() {
  // The message uses Name, or ClassName when Name is empty.
  return RunForm(
      FormValue, (Name.isEmpty() ? ClassName() : Name) + QStringLiteral(" already executing"),
      [this] { return CreateForm(); }, [this](TPTFrmOpenDlg* form) { ApplySettings(form); },
      [this](TPTFrmOpenDlg* form, bool) { ReadResults(form); });
}

void TPTFileDlg::ApplySettings(TPTFrmOpenDlg* form) {
  form->PTShellList1->OnAddItem = OnAddListItem;
  form->PTShellTree1->OnAddItem = OnAddTreeItem;
  form->PTShellList1->OnCustomDrawSh = OnLvCustomDrawSh;
  form->PTShellList1->OnCustomDrawShEx = OnLvCustomDrawShEx;
  form->PTShellTree1->OnCustomDrawSh = OnTvCustomDrawSh;
  form->PTShellTree1->OnCustomDrawShEx = OnTvCustomDrawShEx;
  form->OnFormClose = OnFormClose;
  form->OnFormShow = OnFormShow;
  form->OnTypeChanged = OnTypeChanged;
  form->OnFolderChanged = OnFolderChanged;
  form->OnSelectionChanged = OnSelectionChanged;
  form->SetInitialDir(InitialDir);
  form->SetFileName(FileName());
  form->DefaultExt = DefaultExt;
  form->SetOptions(OptionsValue);
  ApplyFormGeometry(form);
  // The filter goes in before the index, since the 1-based index picks among the filter's types
  // and reads 0 while there are none.
  form->SetFilter(FilterValue);
  form->SetFilterIndex(FilterIndexValue);
  form->SetSplitterPos(FormSplitterPosValue);
  form->LookInTxt->setText(QStringLiteral("Look &in:"));
  form->FilesOfTypeTxt->setText(QStringLiteral("Files of &type:"));
  form->HelpContext = static_cast<int>(HelpContext);
  form->OnHelp = OnHelp;
}

void TPTFileDlg::ReadResults(TPTFrmOpenDlg* form) {
  // Options are read back, so SaveFormState writes the ShowTree bit the form ended with.
  OptionsValue = form->Options();
  FilesValue = form->Files();
  ReadFormGeometry(form);
  FilterIndexValue = form->FilterIndex();
  FormSplitterPosValue = form->SplitterPos();
}

void TPTCustomOpenDlg::ApplySettings(TPTFrmOpenDlg* form) {
  TPTFileDlg::ApplySettings(form);
  // An empty Title falls back to "Open".
  form->setWindowTitle(Title.isEmpty() ? QStringLiteral("Open") : Title);
  form->OpenBtn->setText(QStringLiteral("&Open"));
}

void TPTCustomSaveDlg::ApplySettings(TPTFrmOpenDlg* form) {
  TPTFileDlg::ApplySettings(form);
  form->setWindowTitle(Title.isEmpty() ? QStringLiteral("Save As") : Title);
  form->OpenBtn->setText(QStringLiteral("&Save"));
}

}  // namespace ptshell
