/*
 * Builds the folder-picking form around a shell tree, together with the component that runs it.
 * The form lays out a status line, two icon buttons, the tree and a bottom panel of OK, Cancel,
 * Create and Delete buttons. It lays them out again on every resize and turns the component's
 * option flags into tree options and button visibility. The tree is built with auto-fill held
 * back, and the first non-spontaneous show switches it on and fills the tree, so the base and
 * current folders set in between are in place before filling. The component copies its handlers,
 * options, title and folders into a fresh form; when the form closes it reads the geometry back,
 * and the chosen folder only if the user confirmed.
 */
#include "controls/shell/dialogs/ptfolderbrowsedlg.h"

#include "platform/modal_windows/modal_windows.h"

#include <QApplication>
#include <QPushButton>
#include <QShowEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QToolButton>

#include "controls/ptframe.h"

namespace ptshell {

namespace {

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

void SetHint(QWidget* w, const QString& hint) {
  // A hint is "short|long": the text before the first '|' becomes the tool tip and the text after
  // the last '|' the status tip, and a hint with no '|' gives both the whole text.
  w->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
  w->setStatusTip(hint.section(QLatin1Char('|'), -1));
}

}  // namespace

TPTFrmFolderBrowseDlg::TPTFrmFolderBrowseDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PTFrmFolderBrowseDlg"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setMinimumSize(358, 313);
  resize(358, 313);

  StatusTxt = Named(new TPTFrame(this), "StatusTxt");
  StatusTxt->setGeometry(8, 8, 281, 17);
  StatusTxt->SetAlignment(Qt::AlignLeft);
  StatusTxt->SetFrameSpace(0);
  StatusTxt->SetFrameStyle(ptfsNone);
  CreateNewFolderBtn = Named(new QToolButton(this), "CreateNewFolderBtn");
  CreateNewFolderBtn->setGeometry(295, 3, 23, 22);
  CreateNewFolderBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  CreateNewFolderBtn->setAutoRaise(true);
  DeleteFolderBtn = Named(new QToolButton(this), "DeleteFolderBtn");
  DeleteFolderBtn->setGeometry(325, 3, 23, 22);
  DeleteFolderBtn->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  DeleteFolderBtn->setAutoRaise(true);

  PTShellTree1 = Named(new TPTShellTree(this), "PTShellTree1");
  PTShellTree1->setGeometry(8, 28, 341, 245);
  // Filling waits for the settings: the option comes back when the form is shown.
  PTShellTree1->SetOptions(ptstoVirtualFolders | ptstoDesignInteractive | ptstoContextMenus | ptstoDynamicRefresh);
  // This records that ptstoAutoFill was left out above; showEvent clears it and adds the option
  // exactly once.
  AutoFillHeld = true;
  PTShellTree1->setRootIsDecorated(true);
  PTShellTree1->setIndentation(19);

  ButtonPanel = Named(new QWidget(this), "ButtonPanel");
  // The panel starts pinned to the bottom edge, and FormResize keeps it there at every size.
  ButtonPanel->setGeometry(0, height() - 35, width(), 35);
  OkBtn = Named(new QPushButton(QStringLiteral("OK"), ButtonPanel), "OkBtn");
  OkBtn->setGeometry(12, 6, 75, 23);
  OkBtn->setDefault(true);
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel"), ButtonPanel), "CancelBtn");
  CancelBtn->setGeometry(92, 6, 75, 23);
  CreateBtn = Named(new QPushButton(QStringLiteral("&Create..."), ButtonPanel), "CreateBtn");
  CreateBtn->setGeometry(186, 6, 75, 23);
  DeleteBtn = Named(new QPushButton(QStringLiteral("&Delete..."), ButtonPanel), "DeleteBtn");
  DeleteBtn->setGeometry(266, 6, 75, 23);
  SizeGrip = Named(new QSizeGrip(this), "SizeGrip");
  SizeGrip->resize(13, 13);

  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(CreateBtn, &QPushButton::clicked, this, [this] { CreateBtnClick(); });
  connect(CreateNewFolderBtn, &QToolButton::clicked, this, [this] { CreateBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(DeleteFolderBtn, &QToolButton::clicked, this, [this] { DeleteBtnClick(); });
  PTShellTree1->OnChange = [this](TPTCustomShellTree*, TPTTreeNode* node) { PTShellTree1Change(node); };
  // This lays out the form at its starting size of 358x313 before any resize event arrives.
  FormResize();
}

void TPTFrmFolderBrowseDlg::SetOptions(TPTFolderBrowseDlgOptions value) {
  OptionsValue = value;
  // Only the six options these dialog flags control are cleared; the tree's other options, such as
  // dynamic refresh, are kept.
  TPTShellTreeOptions to = PTShellTree1->Options() & ~(ptstoContextMenus | ptstoIncludeNonFolders | ptstoOleDrag |
                                                       ptstoOleDrop | ptstoVirtualFolders | ptstoShowHidden);
  if (value & ptfbContextMenus) to |= ptstoContextMenus;
  if (value & ptfbIncludeNonFolders) to |= ptstoIncludeNonFolders;
  if (value & ptfbOleDrag) to |= ptstoOleDrag;
  if (value & ptfbOleDrop) to |= ptstoOleDrop;
  if (value & ptfbVirtualFolders) to |= ptstoVirtualFolders;
  if (value & ptfbShowHidden) to |= ptstoShowHidden;
  PTShellTree1->SetOptions(to);
  CreateBtn->setVisible(value & ptfbCreateDeleteButtons);
  DeleteBtn->setVisible(value & ptfbCreateDeleteButtons);
  CreateNewFolderBtn->setVisible(value & ptfbCreateFolderIcon);
  DeleteFolderBtn->setVisible(value & ptfbDeleteFolderIcon);
  PTShellTree1->ReadOnly = value & ptfbReadOnly;
  // Showing or hiding the icon buttons changes how much room the status text has, so the form is
  // laid out again.
  FormResize();
}

void TPTFrmFolderBrowseDlg::SetCaptions() {
  OkBtn->setText(QStringLiteral("OK"));
  CancelBtn->setText(QStringLiteral("Cancel"));
  SetHint(CreateNewFolderBtn, QStringLiteral("Create Folder|Creates a new, empty folder."));
  SetHint(DeleteFolderBtn, QStringLiteral("Delete|Deletes the selected items."));
  // The title is set only when empty, so the title ApplySettings gives is not overwritten.
  if (windowTitle().isEmpty()) setWindowTitle(QStringLiteral("Browse for Folder"));
}

void TPTFrmFolderBrowseDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous shows, such as a window restored by the system, and repeated shows while the form
  // is up do nothing; hideEvent resets ShownValue, but AutoFillHeld stays false, so a later show
  // does not fill again.
  if (e->spontaneous() || ShownValue) return;
  if (AutoFillHeld) {
    AutoFillHeld = false;
    PTShellTree1->SetOptions(PTShellTree1->Options() | ptstoAutoFill);
    try {
      // A failed fill is reported, and the form is still shown and captioned.
      PTShellTree1->Fill();
    } catch (...) {
      HandleApplicationException(std::current_exception());
    }
  }
  SetCaptions();
  ShownValue = true;
  // A pushed wait cursor, for example from TWaitCursorScope, becomes an arrow while the dialog is
  // in use.
  if (QApplication::overrideCursor()) QApplication::changeOverrideCursor(Qt::ArrowCursor);
  if (OnFormShow) OnFormShow(this);
}

void TPTFrmFolderBrowseDlg::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  if (e->spontaneous() || !ShownValue) return;
  ShownValue = false;
  if (OnFormClose) OnFormClose(this);
}

void TPTFrmFolderBrowseDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FormResize();
}

void TPTFrmFolderBrowseDlg::FormResize() {
  const int w = width(), h = height();
  // The panel goes first because the tree's height below is taken from the panel's new top.
  ButtonPanel->setGeometry(0, h - ButtonPanel->height(), w, ButtonPanel->height());
  StatusTxt->resize(w - 24, StatusTxt->height());
  const int top = StatusTxt->geometry().bottom() + 1 + 8;
  // At 358x313 the panel's top is 278; the status text's bottom is 24, so the tree starts at 33,
  // is 334 wide and 278-8-33=237 high.
  PTShellTree1->setGeometry(PTShellTree1->x(), top, w - 24 - 0, std::max(0, ButtonPanel->y() - 8 - top));
  // With the create and delete buttons shown, OK and Cancel sit at the left under the tree;
  // otherwise they are right-aligned: at width 358 Cancel goes to 358-16-75=267 and OK to
  // 267-4-75=188.
  if (OptionsValue & ptfbCreateDeleteButtons) {
    OkBtn->move(PTShellTree1->x(), OkBtn->y());
    CancelBtn->move(OkBtn->geometry().right() + 1 + 4, CancelBtn->y());
  } else {
    CancelBtn->move(w - CancelBtn->width() - 16, CancelBtn->y());
    OkBtn->move(CancelBtn->x() - 4 - OkBtn->width(), OkBtn->y());
  }
  // The icon buttons are placed right to left from w-16, a hidden one takes no room, and the
  // status text ends at the leftmost one shown; isHidden still gives the right answer before the
  // form is shown, when isVisible is false.
  int x = w - 16;
  if (!DeleteFolderBtn->isHidden()) {
    DeleteFolderBtn->move(x - DeleteFolderBtn->width(), DeleteFolderBtn->y());
    x = DeleteFolderBtn->x() - 8;
  }
  if (!CreateNewFolderBtn->isHidden()) {
    CreateNewFolderBtn->move(x - CreateNewFolderBtn->width(), CreateNewFolderBtn->y());
    x = CreateNewFolderBtn->x() - 4;
  }
  StatusTxt->resize(std::max(0, x - StatusTxt->x()), StatusTxt->height());
  // The grip is raised so that it stays above the button panel, which was created after it.
  SizeGrip->move(w - 13, h - 13);
  SizeGrip->raise();
}

void TPTFrmFolderBrowseDlg::PTShellTree1Change(TPTTreeNode* node) {
  TPTShTreeData* data = PTShellTree1->NodeData(node);
  if (!data) return;
  // A node with no file-system path cannot have folders created in it or be deleted.
  const bool onDisk = !data->GetPath().empty();
  CreateBtn->setEnabled(onDisk);
  CreateNewFolderBtn->setEnabled(onDisk);
  // The root node cannot be deleted even when it has a path.
  const bool deletable = onDisk && node != PTShellTree1->TopNode();
  DeleteBtn->setEnabled(deletable);
  DeleteFolderBtn->setEnabled(deletable);
  if (OnSelChange) OnSelChange(this, data->GetAbsolutePidl());
}

void TPTFrmFolderBrowseDlg::CreateBtnClick() {
  if (!PTShellTree1->Selected()) return;
  try {
    PTShellTree1->CreateFolder();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

void TPTFrmFolderBrowseDlg::DeleteBtnClick() {
  TPTTreeNode* node = PTShellTree1->Selected();
  // The root stays whatever the buttons' state says.
  if (!node || node == PTShellTree1->TopNode()) return;
  try {
    PTShellTree1->InvokeNodeVerb(node, "delete");
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
  // The tree is refreshed even when the verb failed or was cancelled.
  PTShellTree1->Refresh();
}

// ---------------------------------------------------------------- the component

QString TPTCustomFolderBrowseDlg::SelectedPath() {
  return QString::fromStdString(SelectedFolderValue.GetPath());
}

void TPTCustomFolderBrowseDlg::SetSelectedPath(const QString& path) { SelectedFolderValue.SetPath(path.toStdString()); }

// Owned by the window it is opened from, which the compositor keeps it above.
TPTFrmFolderBrowseDlg* TPTCustomFolderBrowseDlg::CreateForm() {
  return new TPTFrmFolderBrowseDlg(movinta::platform::ModalOwner());
}

bool TPTCustomFolderBrowseDlg::DoExecute() {
  // RunForm is given the form slot, the text for a form that is already active, and the steps that
  // create the form, fill it with settings and read it back with whether it was confirmed.
  return RunForm(
      FormValue, QStringLiteral("TPTFolderBrowseDlg form already active"), [this] { return CreateForm(); },
      [this](TPTFrmFolderBrowseDlg* form) { ApplySettings(form); },
      [this](TPTFrmFolderBrowseDlg* form, bool confirmed) { ReadResults(form, confirmed); });
}

void TPTCustomFolderBrowseDlg::ApplySettings(TPTFrmFolderBrowseDlg* form) {
  form->OnSelChange = OnSelChange;
  form->PTShellTree1->OnAddItem = OnAddItem;
  form->PTShellTree1->OnCustomDrawSh = OnTvCustomDrawSh;
  form->PTShellTree1->OnCustomDrawShEx = OnTvCustomDrawShEx;
  form->OnFormShow = OnFormShow;
  form->OnFormClose = OnFormClose;
  form->StatusTxt->SetCaption(StatusText);
  // The geometry goes in before SetOptions, whose layout pass then fits the restored size.
  ApplyFormGeometry(form);
  form->SetOptions(Options);
  form->setWindowTitle(Title.isEmpty() ? QStringLiteral("Browse for Folder") : Title);
  form->PTShellTree1->SetBaseFolder(&BaseFolderValue);
  // Selected once the tree fills, when the form is shown.
  form->PTShellTree1->SetCurrentFolderFrom(&SelectedFolderValue);
}

void TPTCustomFolderBrowseDlg::ReadResults(TPTFrmFolderBrowseDlg* form, bool confirmed) {
  // The geometry is read back on cancel too; only a confirmed close replaces SelectedFolderValue,
  // so a cancel keeps the previous folder.
  ReadFormGeometry(form);
  if (confirmed) SelectedFolderValue.Assign(&form->PTShellTree1->CurrentFolder());
}

}  // namespace ptshell
