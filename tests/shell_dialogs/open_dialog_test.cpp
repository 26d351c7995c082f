/*
 * Tests of the file open and save dialogs, run through their live form. Each test sets up a
 * TPTOpenDlg or TPTSaveDlg and hands Drive a list of steps, each taking the shown form as a
 * QDialog. It then checks what Execute returned and what the dialog kept afterwards: FileName,
 * Files, Options, FilterIndex and the saved form state. Steps type into FileNameEdt, press
 * OpenBtn, choose filter entries, or work the shell list, tree and combo directly. The fixture's
 * messages and answers record the text of each prompt and supply its reply. OpenDialogKeysTest
 * adds delivery of keys through the active window and a helper that selects and focuses one list
 * item.
 */
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <stdexcept>

#include "controls/enhcombo.h"
#include "controls/ptsplitter.h"
#include "controls/shell/dialogs/ptopendlg.h"
#include "dialog_fixture.h"

using namespace ptshell;

namespace {

class OpenDialogTest : public DialogTest {
 protected:
  // The expected listings below depend on exactly this content: the root holds Sub, a.gif, b.gif
  // and notes.txt, and Sub holds inner.gif and inner.txt. Under a *.gif filter the root therefore
  // lists Sub, a.gif, b.gif, with the folder first.
  void SetUp() override {
    DialogTest::SetUp();
    MakeDir(tree + "/Sub");
    WriteFile(tree + "/a.gif");
    WriteFile(tree + "/b.gif");
    WriteFile(tree + "/notes.txt");
    WriteFile(tree + "/Sub/inner.gif");
    WriteFile(tree + "/Sub/inner.txt");
  }

  // The QDialog given to each step is the TPTFrmOpenDlg form itself, so a static_cast is enough to
  // reach its controls.
  static TPTFrmOpenDlg* Form(QDialog* d) { return static_cast<TPTFrmOpenDlg*>(d); }
  static void Type(QDialog* d, const QString& text) {
    Form(d)->FileNameEdt->setFocus();
    Form(d)->FileNameEdt->selectAll();
    QTest::keyClicks(Form(d)->FileNameEdt, text);
  }
  static void ClickOk(QDialog* d) { QTest::mouseClick(Form(d)->OpenBtn, Qt::LeftButton); }
  // Captions come back in display order, and the comparisons below depend on that order.
  static QStringList Captions(TPTShellList* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i) out << list->ItemCaption(list->Item(i));
    return out;
  }
  static QString ListFolder(QDialog* d) { return QString::fromStdString(Form(d)->PTShellList1->FolderPath()); }
  // Paths relative to the test tree; T("") is the tree root itself.
  QString T(const std::string& rel) const { return QString::fromStdString(tree + rel); }
};

TEST_F(OpenDialogTest, TypedWildcardBecomesAFilterUntilATypeIsChosen) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetFilter("GIF images|*.gif|All files|*");
  bool checked = false;
  Drive(dlg, {
                 [&](QDialog* d) { EXPECT_EQ(Captions(Form(d)->PTShellList1), (QStringList{"Sub", "a.gif", "b.gif"})); },
                 [&](QDialog* d) {
                   // A wildcard confirmed with OK does not close the form. It becomes the list's
                   // filter and stays in the box, selected, so the next keystrokes replace it.
                   Type(d, "*.txt");
                   ClickOk(d);
                   EXPECT_TRUE(d->isVisible());
                   EXPECT_EQ(Captions(Form(d)->PTShellList1), (QStringList{"Sub", "notes.txt"}));
                   EXPECT_EQ(Form(d)->FileNameEdt->text(), "*.txt");
                   EXPECT_EQ(Form(d)->FileNameEdt->selectedText(), "*.txt");
                 },
                 [&](QDialog* d) {
                   // A mask after a folder goes there first.
                   Type(d, "Sub/*.gif");
                   // With a folder in front of the mask, the list moves into that folder and only
                   // the mask is left in the box.
                   ClickOk(d);
                   EXPECT_TRUE(d->isVisible());
                   EXPECT_EQ(ListFolder(d), T("/Sub"));
                   EXPECT_EQ(Captions(Form(d)->PTShellList1), QStringList{"inner.gif"});
                   EXPECT_EQ(Form(d)->FileNameEdt->text(), "*.gif");
                 },
                 [&](QDialog* d) {
                   Form(d)->FileTypesCbx->setCurrentIndex(1);
                   // setCurrentIndex alone does not emit activated, so the signal is emitted by
                   // hand, as a user's choice would emit it. Choosing a type clears the typed
                   // mask, and Sub then lists both of its files.
                   emit Form(d)->FileTypesCbx->activated(1);
                   EXPECT_EQ(Form(d)->FileNameEdt->text(), "");
                   EXPECT_EQ(Captions(Form(d)->PTShellList1), (QStringList{"inner.gif", "inner.txt"}));
                   checked = true;
                 },
             });
  // No step ever accepts a file, so Execute returns false.
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(checked);
  EXPECT_TRUE(leftOpen);
  // Cancel leaves no file behind, but the type chosen stays.
  EXPECT_TRUE(dlg.Files().isEmpty());
  EXPECT_EQ(dlg.FileName(), "");
  // FilterIndex counts from one: combo index 1 is the second filter, "All files".
  EXPECT_EQ(dlg.FilterIndex(), 2);
}

TEST_F(OpenDialogTest, TypedNamesResolveAgainstTheListedFolder) {
  MakeDir(tree + "/x/y");
  const struct {
    const char* typed;
    std::string expected;
  } cases[] = {
      {"new.gif", tree + "/x/y/new.gif"},
      {"../a.gif", tree + "/x/a.gif"},
      {"../../../../../../../../../a.gif", "/a.gif"},
      {"~/pic.gif", home + "/pic.gif"},
      {"", ""},  // nothing typed: the form stays open
  };
  for (const auto& c : cases) {
    TPTSaveDlg dlg;
    dlg.InitialDir = T("/x/y");
    // This flag keeps these runs from moving the process's current directory. The open dialog
    // further down has no such flag and ends with the current directory at /Sub.
    dlg.SetOptions(dlg.Options() | ptofNoChangeDir);
    Drive(dlg, {[&](QDialog* d) {
      Type(d, c.typed);
      ClickOk(d);
    }});
    // Execute reports success exactly when a name is expected. An empty entry leaves the form
    // open, and the name stays empty.
    EXPECT_EQ(dlg.Execute(), !c.expected.empty()) << c.typed;
    EXPECT_EQ(dlg.FileName(), QString::fromStdString(c.expected)) << c.typed;
  }
  // An absolute name stands alone.
  TPTOpenDlg dlg;
  dlg.InitialDir = T("/x/y");
  Drive(dlg, {[&](QDialog* d) {
    Type(d, T("/Sub/inner.gif"));
    ClickOk(d);
  }});
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Files(), QStringList{T("/Sub/inner.gif")});
  // Closing moved the current directory to the listed folder.
  EXPECT_EQ(QDir::currentPath(), T("/Sub"));
}

// Each case types a name under one filter while DefaultExt is "gif". A bare name takes the chosen
// type's extension, or "gif" under *.*. An extension the user types is kept. A name differing only
// in case from the one listed file resolves to that file, so "A.gif" gives a.gif.
TEST_F(OpenDialogTest, DefaultExtensionFollowsTheChosenType) {
  const struct {
    const char* filter;
    const char* typed;
    const char* expected;
    bool different;
  } cases[] = {
      {"All files|*.*", "pic", "/pic.gif", false},
      {"GIF images|*.gif", "pic", "/pic.gif", false},
      {"JPEG images|*.jpg", "pic", "/pic.jpg", true},
      {"GIF images|*.gif", "pic.bmp", "/pic.bmp", true},  // a registered extension stays
      {"GIF images|*.gif", "pic.gif", "/pic.gif", false},
      {"GIF images|*.gif", "A.gif", "/a.gif", false},  // the one listed file differing in case
  };
  for (const auto& c : cases) {
    TPTSaveDlg dlg;
    dlg.DefaultExt = "gif";
    dlg.InitialDir = T("");
    dlg.SetFilter(c.filter);
    Drive(dlg, {[&](QDialog* d) {
      Type(d, c.typed);
      ClickOk(d);
    }});
    EXPECT_TRUE(dlg.Execute()) << c.typed;
    EXPECT_EQ(dlg.FileName(), T(c.expected)) << c.filter << " " << c.typed;
    // ptofExtensionDifferent is set after the run when the resulting extension is not the
    // DefaultExt "gif". That happens for "pic" under *.jpg and for "pic.bmp".
    EXPECT_EQ(bool(dlg.Options() & ptofExtensionDifferent), c.different) << c.filter << " " << c.typed;
  }
}

TEST_F(OpenDialogTest, OverwritePromptNoKeepsTheDialogOpen) {
  TPTSaveDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetOptions(dlg.Options() | ptofOverwritePrompt);
  bool stayed = false;
  // Replies are used in order, one per prompt. The first overwrite question gets No, so the form
  // stays open with no files. The second OK gets Yes.
  answers = {mbNo, mbYes};
  Drive(dlg, {
                 [&](QDialog* d) {
                   Type(d, "a.gif");
                   ClickOk(d);
                   stayed = d->isVisible();
                   EXPECT_TRUE(Form(d)->Files().isEmpty());
                 },
                 [&](QDialog* d) { ClickOk(d); },
             });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_TRUE(stayed);
  // The dialog closed itself on accepting the name, so leftOpen is false here, unlike runs that
  // never accept a file.
  EXPECT_FALSE(leftOpen);
  EXPECT_EQ(dlg.Files(), QStringList{T("/a.gif")});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], T("/a.gif") + " already exists.\nDo you want to replace it?");
  EXPECT_EQ(captions[0], "Save As");
}

TEST_F(OpenDialogTest, FileChecksAskOrRefuseAsTheOptionsSay) {
  WriteFile(tree + "/locked.gif");
  chmod((tree + "/locked.gif").c_str(), 0444);
  // A process with root rights still gets write access to a 0444 file. In that case the read-only
  // case cannot be produced and is skipped below.
  const bool rootIgnoresModes = access((tree + "/locked.gif").c_str(), W_OK) == 0;
  const struct {
    TPTOpenOptions options;
    const char* typed;
    int answer;
    bool closes;
    QString message;
  } cases[] = {
      {ptofFileMustExist, "gone.gif", mbYes, false,
       T("/gone.gif") + "\nFile not found.\nPlease verify the correct file name was given."},
      {ptofCreatePrompt, "new.gif", mbNo, false, "new.gif\nThis file does not exist.\n\nCreate the file?"},
      {ptofCreatePrompt, "new.gif", mbYes, true, "new.gif\nThis file does not exist.\n\nCreate the file?"},
      {ptofNoReadOnlyReturn, "locked.gif", mbYes, false,
       T("/locked.gif") + "\nThis file exists with Read Only attributes.\nPlease use a different file name."},
      {ptofFileMustExist | ptofCreatePrompt, "a.gif", mbNo, true, QString()},
  };
  // The cases cover these behaviours. A missing file under ptofFileMustExist is refused whatever
  // the reply, and the prompt names the full path. ptofCreatePrompt names the file as typed and
  // closes only on Yes. An existing file passes with both flags set and raises no prompt.
  for (const auto& c : cases) {
    if (rootIgnoresModes && (c.options & ptofNoReadOnlyReturn)) continue;
    messages.clear();
    // This supplies the reply to the single prompt, if any, that the case raises.
    answers = {c.answer};
    TPTOpenDlg dlg;
    dlg.InitialDir = T("");
    dlg.SetOptions(dlg.Options() | c.options);
    Drive(dlg, {[&](QDialog* d) {
      Type(d, c.typed);
      ClickOk(d);
    }});
    EXPECT_EQ(dlg.Execute(), c.closes) << c.typed;
    if (c.message.isEmpty())
      EXPECT_TRUE(messages.empty()) << c.typed;
    else
      EXPECT_EQ(messages, std::vector<QString>{c.message}) << c.typed;
  }
}

// A multiselect dialog accepts names typed as a quoted list. Files keeps them in the order typed,
// and FileName is the first of them.
TEST_F(OpenDialogTest, TwoQuotedNamesComeBackInTheOrderTyped) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetOptions(dlg.Options() | ptofAllowMultiselect | ptofFileMustExist);
  Drive(dlg, {[&](QDialog* d) {
    Type(d, "\"b.gif\" \"a.gif\"");
    ClickOk(d);
  }});
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Files(), (QStringList{T("/b.gif"), T("/a.gif")}));
  EXPECT_EQ(dlg.FileName(), T("/b.gif"));
  // One missing name refuses them all.
  Drive(dlg, {[&](QDialog* d) {
    Type(d, "\"a.gif\" \"gone.gif\"");
    ClickOk(d);
  }});
  // A second run on the same object fails because gone.gif is missing. Files is then emptied
  // rather than keeping the previous run's b.gif and a.gif.
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(dlg.Files().isEmpty());
}

TEST_F(OpenDialogTest, SelectingFilesInTheListFillsTheNameBox) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetOptions(dlg.Options() | ptofAllowMultiselect);
  QString one, two;
  Drive(dlg, {
                 [&](QDialog* d) {
                   TPTShellList* list = Form(d)->PTShellList1;
                   list->SetSelected(list->FindItemByName("b.gif"), true);
                   one = Form(d)->FileNameEdt->text();
                   // Selecting a folder adds nothing to the box. Two selected files are written as
                   // a quoted list in list order, a.gif before b.gif, not in the order they were
                   // selected.
                   list->SetSelected(list->FindItemByName("a.gif"), true);
                   list->SetSelected(list->FindItemByName("Sub"), true);  // folders are left out
                   two = Form(d)->FileNameEdt->text();
                   list->ClearSelection();
                   // After the selection is cleared and one file chosen again, the box holds that
                   // bare name, and OK returns just that file.
                   list->SetSelected(list->FindItemByName("b.gif"), true);
                 },
                 [&](QDialog* d) { ClickOk(d); },
             });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(one, "b.gif");
  EXPECT_EQ(two, "\"a.gif\" \"b.gif\"");
  EXPECT_EQ(dlg.Files(), QStringList{T("/b.gif")});
}

TEST_F(OpenDialogTest, AFolderTypedNavigatesInsteadOfClosing) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  int folderChanges = 0;
  dlg.OnFolderChanged = [&](QObject*) { ++folderChanges; };
  Drive(dlg, {
                 [&](QDialog* d) {
                   // A typed folder name with OK opens that folder instead of closing. The name
                   // stays selected in the box, and the combo follows the list to the new folder.
                   Type(d, "Sub");
                   ClickOk(d);
                   EXPECT_TRUE(d->isVisible());
                   EXPECT_EQ(ListFolder(d), T("/Sub"));
                   EXPECT_EQ(Form(d)->FileNameEdt->selectedText(), "Sub");
                   EXPECT_EQ(Form(d)->PTShellCombo1->Folder().GetPath(), tree + "/Sub");
                 },
                 [&](QDialog* d) {
                   Type(d, "inner.gif");
                   ClickOk(d);
                 },
             });
  EXPECT_TRUE(dlg.Execute());
  // Only a lower bound is checked, so the test does not depend on how many folder changes the
  // navigation reports.
  EXPECT_GE(folderChanges, 1);
  EXPECT_EQ(dlg.Files(), QStringList{T("/Sub/inner.gif")});
}

// Pic.gif and pic.GIF differ only in case. An exact match picks one of them. "PIC.gif" matches
// both only loosely, so it is refused with a prompt. "NOTES.TXT" has a single loose match and is
// accepted.
TEST_F(OpenDialogTest, CaptionMatchPrefersExactThenASingleLooseOne) {
  WriteFile(tree + "/Pic.gif");
  WriteFile(tree + "/pic.GIF");
  const struct {
    const char* typed;
    bool closes;
    QString file;
  } cases[] = {
      {"Pic.gif", true, T("/Pic.gif")},
      {"pic.GIF", true, T("/pic.GIF")},
      {"PIC.gif", false, QString()},  // two loose matches: the user must choose
      {"NOTES.TXT", true, T("/notes.txt")},
  };
  for (const auto& c : cases) {
    messages.clear();
    TPTOpenDlg dlg;
    dlg.InitialDir = T("");
    QString selected;
    Drive(dlg, {[&](QDialog* d) {
      Type(d, c.typed);
      ClickOk(d);
      // The selection is read after OK. In the ambiguous case the form is still open, with the
      // first loose match selected.
      if (auto* data = Form(d)->PTShellList1->GetSelectedData()) selected = QString::fromStdString(data->GetPath());
    }});
    EXPECT_EQ(dlg.Execute(), c.closes) << c.typed;
    EXPECT_EQ(dlg.FileName(), c.file) << c.typed;
    if (!c.closes) {
      EXPECT_EQ(messages, std::vector<QString>{
                              "More than one file has the name 'PIC.gif'.\n\nChoose one from the list of files."});
      EXPECT_EQ(selected, T("/Pic.gif"));  // the first match, in list order
    }
  }
}

TEST_F(OpenDialogTest, TreeShowsAndHidesAndItsStateIsRemembered) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetOptions(dlg.Options() | ptofShowTree);
  int shown = 0, hidden = 0;
  Drive(dlg, {[&](QDialog* d) {
    shown = Form(d)->PTSplitter1->Position();
    EXPECT_EQ(Form(d)->PTShellCombo1->ShellTree(), Form(d)->PTShellTree1);
    // F12 hides the tree. The splitter then reports -5, the combo links to the list instead of the
    // tree, and the list stays at the tree root.
    Form(d)->FormKeyDown(Qt::Key_F12, Qt::NoModifier);
    hidden = Form(d)->PTSplitter1->Position();
    EXPECT_EQ(Form(d)->PTShellCombo1->ShellList(), Form(d)->PTShellList1);
    EXPECT_EQ(ListFolder(d), T(""));
  }});
  dlg.Execute();
  EXPECT_EQ(shown, 200);
  EXPECT_EQ(hidden, -5);
  EXPECT_FALSE(dlg.Options() & ptofShowTree);
  EXPECT_EQ(dlg.FormSplitterPos(), -5);

  QBuffer state;
  state.open(QIODevice::ReadWrite);
  dlg.FormWidth = 600;
  dlg.SaveFormState(state);
  // The saved state is a fixed 14-byte record holding at least the width, the splitter position
  // and whether the tree is shown.
  EXPECT_EQ(state.size(), 14);
  TPTOpenDlg other;
  other.SetOptions(ptofShowTree | ptofAllowTree);
  state.seek(0);
  other.LoadFormState(state);
  EXPECT_EQ(other.FormWidth, 600);
  EXPECT_EQ(other.FormSplitterPos(), -5);
  // Loading the state overrides the ptofShowTree set beforehand, because the saved tree was
  // hidden. ptofAllowTree is kept.
  EXPECT_EQ(other.Options(), ptofAllowTree);

  // Shown again from a hidden state the bar comes back at 200, and the size is kept.
  dlg.SetOptions(dlg.Options() | ptofShowTree);
  Drive(dlg, {[&](QDialog* d) {
    shown = Form(d)->PTSplitter1->Position();
    EXPECT_EQ(d->width(), 600);
  }});
  dlg.Execute();
  EXPECT_EQ(shown, 200);
  EXPECT_EQ(dlg.FormWidth, 600);
}

TEST_F(OpenDialogTest, RefusesReentryAndReachesTheFormByName) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.Title = "Pick one";
  QString error, editorView;
  // OnInitialized receives the dialog as a TPTDialog. Through it the form can be reached, and its
  // controls found by object name, before the steps run.
  dlg.OnInitialized = [&](TPTDialog* sender) {
    TPTFrmOpenDlg* form = static_cast<TPTFileDlg*>(sender)->Form();
    ASSERT_NE(form, nullptr);
    for (const char* name : {"SplitterContainer", "PTSplitter1", "PTShellList1", "DetailsBtn", "FileNameEdt",
                             "FileTypesCbx", "PTSplitter1_pane1", "PTShellTree1", "LvPopup"})
      EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    EXPECT_NE(form->findChild<TPTSplitter*>("PTSplitter1"), nullptr);
    editorView = form->windowTitle();
  };
  Drive(dlg, {[&](QDialog* d) {
    // Calling Execute again while the dialog is running must throw EPTDialogError rather than open
    // a second form. The outer run carries on.
    try {
      dlg.Execute();
    } catch (const EPTDialogError& e) {
      error = e.what();
    }
    EXPECT_EQ(d->windowTitle(), "Pick one");
    // The details button switches the list to report view and unchecks the list-view button.
    QTest::mouseClick(Form(d)->DetailsBtn, Qt::LeftButton);
    EXPECT_EQ(Form(d)->PTShellList1->ViewStyle(), vsReport);
    EXPECT_FALSE(Form(d)->ListBtn->isChecked());
  }});
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(error, "TPTOpenDlg already executing");
  EXPECT_EQ(editorView, "Pick one");
  // Once Execute returns, the dialog is no longer executing and no longer holds a form.
  EXPECT_FALSE(dlg.Executing());
  EXPECT_EQ(dlg.Form(), nullptr);
  // A name set beforehand is read back untouched until a run validates one.
  dlg.SetFileName("");
  // A name set directly is read back as a one-element list, even when it is empty.
  EXPECT_EQ(dlg.Files(), QStringList{""});
  EXPECT_EQ(dlg.FileName(), "");
}

TEST_F(OpenDialogTest, MaximisedFormKeepsItsNormalSizeAndReadOnlyComesBack) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.FormWidth = 520;
  dlg.FormHeight = 330;
  // The dialog is set to open maximised with a normal size of 520 x 330. Clearing ptofHideReadOnly
  // makes the read-only box visible.
  dlg.FormWindowState = wsMaximized;
  dlg.SetOptions(dlg.Options() & ~ptofHideReadOnly);
  bool readOnlyShown = false;
  Drive(dlg, {[&](QDialog* d) {
    readOnlyShown = Form(d)->ReadOnlyChk->isVisible();
    Form(d)->ReadOnlyChk->setChecked(true);
    Type(d, "a.gif");
    ClickOk(d);
  }});
  EXPECT_TRUE(dlg.Execute());
  EXPECT_TRUE(readOnlyShown);
  // A checked read-only box comes back as ptofReadOnly. Maximising does not overwrite the stored
  // normal width and height.
  EXPECT_TRUE(dlg.Options() & ptofReadOnly);
  EXPECT_EQ(dlg.FormWindowState, wsMaximized);
  EXPECT_EQ(dlg.FormWidth, 520);
  EXPECT_EQ(dlg.FormHeight, 330);
}

}  // namespace

namespace {

class OpenDialogKeysTest : public OpenDialogTest {
 protected:
  // Keys reach the running form as the user's would: through its active window.
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Activating the form's window first makes the key go where a user's key would go, including
    // the form's own key handling.
    QApplication::setActiveWindow(w->window());
    QTest::keyClick(w, static_cast<Qt::Key>(key), modifiers);
  }
  static void SelectItem(TPTShellList* list, const QString& caption) {
    TPTListItem* item = list->FindItemByName(caption);
    // An ASSERT in a void helper only leaves the helper. The calling test goes on without the item
    // selected.
    ASSERT_NE(item, nullptr) << caption.toStdString();
    list->ClearSelection();
    list->SetSelected(item, true);
    list->SetItemFocused(item);
  }
};

TEST_F(OpenDialogKeysTest, F5RefreshesTheFocusedListAndTree) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetOptions(dlg.Options() | ptofShowTree);
  int listFills = 0, treeFills = 0;
  Drive(dlg, {[&](QDialog* d) {
    TPTShellList* list = Form(d)->PTShellList1;
    list->SetFocusToList();
    // Each fill handler is set only around its own F5 and then cleared, so fills at other times,
    // such as while closing, are not counted. One F5 should give one refill of the focused view.
    list->OnFillStart = [&](TPTCustomShellList*) { ++listFills; };
    Key(list->ActiveView(), Qt::Key_F5);
    list->OnFillStart = nullptr;
    TPTShellTree* t = Form(d)->PTShellTree1;
    t->setFocus();
    t->OnFillStart = [&](TPTCustomShellTree*) { ++treeFills; };
    Key(t, Qt::Key_F5);
    t->OnFillStart = nullptr;
  }});
  dlg.Execute();
  EXPECT_EQ(listFills, 1);
  EXPECT_EQ(treeFills, 1);
}

TEST_F(OpenDialogKeysTest, DelInTheListOrTreeAsksBeforeAnythingGoesToTheTrash) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetOptions(dlg.Options() | ptofShowTree);
  std::vector<QString> asked;
  // The confirm hook records each question and declines it, so nothing is moved. The checks then
  // show that both the file and the folder are still in place.
  shellns::Services().confirm = [&](QWidget*, const QString& q) {
    asked.push_back(q);
    return false;
  };
  Drive(dlg, {[&](QDialog* d) {
    TPTShellList* list = Form(d)->PTShellList1;
    list->SetFocusToList();
    SelectItem(list, "a.gif");
    Key(list->ActiveView(), Qt::Key_Delete);
    EXPECT_TRUE(Exists(tree + "/a.gif"));
    TPTShellTree* t = Form(d)->PTShellTree1;
    t->SetSelectedPath(tree + "/Sub");
    Settle();
    t->setFocus();
    Key(t, Qt::Key_Delete);
    EXPECT_TRUE(Exists(tree + "/Sub"));
  }});
  dlg.Execute();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Move 'a.gif' to the trash?");
  EXPECT_EQ(asked[1], "Move 'Sub' to the trash?");
  // Nothing reached the trash folder under the fixture's home.
  EXPECT_FALSE(Exists(home + "/.local/share/Trash/files/a.gif"));
}

TEST_F(OpenDialogKeysTest, TheListMenusPasteAndPropertiesWorkAndANewFolderOffDiskSaysWhy) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  QStringList shown;
  shellns::Services().properties = [&](QWidget*, const QString& text) { shown << text; };
  Drive(dlg, {[&](QDialog* d) {
    TPTFrmOpenDlg* f = Form(d);
    TPTShellList* list = f->PTShellList1;
    list->SetFocusToList();
    SelectItem(list, "a.gif");
    Key(list->ActiveView(), Qt::Key_C, Qt::ControlModifier);
    // Properties is shown for the selected a.gif. The text must carry its name, location, type,
    // size and both times.
    f->Properties1Mitm->trigger();
    list->Folder().SetPath(tree + "/Sub");
    Settle();
    list->ClearSelection();
    // With nothing selected, the paste goes into the listed folder, so the a.gif copied with
    // Ctrl+C appears in Sub.
    f->Paste1Mitm->trigger();  // nothing selected: into the listed folder
    EXPECT_TRUE(Exists(tree + "/Sub/a.gif"));
    // With nothing selected, the properties shown are the listed folder's, which is why the second
    // text starts with "Sub".
    f->Properties1Mitm->trigger();
    // CSIDL_DRIVES is a virtual folder. Making a new folder there fails with a message saying why.
    list->Folder().SetCsidl(shellns::CSIDL_DRIVES);
    Settle();
    list->SetFocusToList();
    messages.clear();
    f->CreateNewFolderBtnClick();
  }});
  dlg.Execute();
  ASSERT_EQ(shown.size(), 2);
  for (const char* part : {"a.gif", "Location: ", "Type: ", "Size: ", "Modified: ", "Accessed: "})
    EXPECT_TRUE(shown[0].contains(QLatin1String(part))) << part << " in " << shown[0].toStdString();
  EXPECT_TRUE(shown[1].startsWith("Sub")) << shown[1].toStdString();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].startsWith("Unable to create the folder")) << messages[0].toStdString();
}

TEST_F(OpenDialogKeysTest, EnterBackspaceF4AndTheMenuKeyWorkInTheRunningDialog) {
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  int menus = 0;
  const auto oldTracker = TPTCustomShellTree::MenuTracker;
  TPTCustomShellTree::MenuTracker = [&](QWidget*, QMenu*, const QPoint&) -> QAction* {
    ++menus;
    return nullptr;
  };
  QString afterEnter, afterBackspace, afterF4;
  bool comboOpened = false;
  Drive(dlg, {
                 [&](QDialog* d) {
                   TPTShellList* list = Form(d)->PTShellList1;
                   list->SetFocusToList();
                   SelectItem(list, "Sub");
                   // Return on a selected folder enters it, and Backspace then goes back up to the
                   // tree root.
                   Key(list->ActiveView(), Qt::Key_Return);
                   Settle();
                   afterEnter = ListFolder(d);
                   list->SetFocusToList();
                   Key(list->ActiveView(), Qt::Key_Backspace);
                   Settle();
                   afterBackspace = ListFolder(d);
                   SelectItem(list, "a.gif");
                   // The menu key on a selected file opens exactly one context menu. It goes
                   // through the tracker, so menus ends at 1.
                   Key(list->ActiveView(), Qt::Key_Menu);
                 },
                 [&](QDialog* d) {
                   TPTShellCombo* combo = Form(d)->PTShellCombo1;
                   // F4 in the list opens the combo's popup. Within the popup, Up moves to the
                   // parent entry and a second F4 navigates there, ending at the fixture's root.
                   Key(Form(d)->PTShellList1->ActiveView(), Qt::Key_F4);
                   comboOpened = combo->PopupShown();
                   // Up in the open list highlights the parent; F4 again goes there.
                   QTest::keyClick(combo->view(), Qt::Key_Up);
                   QTest::keyClick(combo->view(), Qt::Key_F4);
                   Settle();
                   afterF4 = ListFolder(d);
                 },
             });
  dlg.Execute();
  TPTCustomShellTree::MenuTracker = oldTracker;
  EXPECT_EQ(afterEnter, T("/Sub"));
  EXPECT_EQ(afterBackspace, T(""));
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(comboOpened);
  EXPECT_EQ(afterF4.toStdString(), root);
}

// Each file dialog opens with the focus in its name box, the name given there selected: a name
// typed at once and Return choose the file, as in every desktop file dialog.
TEST_F(OpenDialogKeysTest, ANameTypedAtOnceAndReturnChooseTheFile) {
  struct Case {
    const char* What;
    bool Save;
    QString Given, Typed;
    std::string Chosen;
  };
  // Given and Typed are used together. A name given beforehand is selected in the box, so typing
  // replaces it, and "other" becomes other.gif through DefaultExt. For the open dialog, "b" passes
  // ptofFileMustExist only because the default extension makes it b.gif.
  const Case cases[] = {
      {"open", false, QString(), "b", tree + "/b.gif"},
      {"save", true, QString(), "new", tree + "/new.gif"},
      {"save with a name given", true, "Untitled1.gif", "other", tree + "/other.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TPTFileDlg> dlg;
    if (c.Save)
      dlg = std::make_unique<TPTSaveDlg>();
    else
      dlg = std::make_unique<TPTOpenDlg>();
    dlg->InitialDir = T("");
    dlg->DefaultExt = "gif";
    dlg->SetFilter("GIF Images|*.gif");
    dlg->SetFileName(c.Given);
    if (!c.Save) dlg->SetOptions(dlg->Options() | ptofFileMustExist);
    std::string focused;
    Drive(*dlg, {[&](QDialog* d) {
      // The focus widget is read only after the form is active, since QApplication reports no
      // focus widget while no window of the application is active.
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      focused = focus->objectName().toStdString();
      // Keys go to whatever widget holds the focus, so the chosen name comes out right only when
      // that widget is the name box.
      QTest::keyClicks(focus, c.Typed);
      QTest::keyClick(focus, Qt::Key_Return);
    }});
    EXPECT_TRUE(dlg->Execute());
    EXPECT_EQ(focused, "FileNameEdt");
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(dlg->FileName().toStdString(), c.Chosen);
  }
}

TEST_F(OpenDialogKeysTest, ANameThatIsNotUtf8IsRefusedWithItsReasonNotAsMissing) {
  // A lone 0xFF byte is never valid UTF-8. The list shows it as U+FFFD, so the caption differs
  // from the name on disk.
  WriteFile(tree + "/bad\xff.gif");
  TPTOpenDlg dlg;
  dlg.InitialDir = T("");
  dlg.SetOptions(dlg.Options() | ptofFileMustExist);
  bool stayedOpen = false;
  Drive(dlg, {[&](QDialog* d) {
    TPTShellList* list = Form(d)->PTShellList1;
    SelectItem(list, QStringLiteral("bad\uFFFD.gif"));
    EXPECT_EQ(Form(d)->FileNameEdt->text(), QStringLiteral("bad\uFFFD.gif"));
    ClickOk(d);
    stayedOpen = d->isVisible();
  }});
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains("not valid UTF-8")) << messages[0].toStdString();
  // The refusal must name the encoding as the reason. "File not found" would mean the name had
  // been looked up with the replacement character in it.
  EXPECT_FALSE(messages[0].contains("File not found"));
  EXPECT_TRUE(dlg.Files().isEmpty());
}

}  // namespace
