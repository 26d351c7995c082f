// Every road to a change of a frame's values (the frame inspector's edits, the property panel, the
// frame commands and scripts) ends in the model's one writer: whichever road, and with no window to
// finish the job, the edit leaves one undo entry of that road's caption and kind, the document
// modified and its working copy written with what the image now holds.
#include "automation/automation_objects.h"
#include "editor/forms/inspector_logic.h"
#include "editor/model/edit_dialogs.h"
#include "fake_host.h"
#include "tests/editor/gif_fixture.h"
#include "tests/editor/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace movinta::automation {
namespace {

using editor::SharedImage;
using editor::TMDIChild;
using editor::TUndoOperation;
using namespace editor::forms;

// The palette editor picking the frame's transparent entry.
class PickingDialogs : public editor::IEditDialogs {
public:
  // Installs itself as the edit dialogs and restores the previous ones when destroyed, like
  // StripView.
  PickingDialogs() { previous_ = editor::SetEditDialogs(this); }
  ~PickingDialogs() override { editor::SetEditDialogs(previous_); }
  // Ignores both arguments and always answers with the same picked colour and index 2, so no
  // dialog ever shows.
  std::optional<editor::PickedColor> PickColor(int, const editor::PickedColor&) override {
    return editor::PickedColor{0x0000FF, 2};
  }

private:
  editor::IEditDialogs* previous_;
};

// Serialises the image to memory and copies the bytes into a QByteArray, so two images can be
// compared byte for byte.
QByteArray Bytes(gif::TGIFImage& image) {
  const std::vector<std::uint8_t> b = image.SaveToMemory();
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

class FrameRoadsTest : public ::testing::Test {
protected:
  // Frees documents from the front until none is left, so a failed case cannot leak its document
  // into the next test.
  void TearDown() override {
    while (host_.documents.Count() > 0) host_.documents.FreeChildWindow(host_.documents.At(0));
    SharedImage(1);
  }

  // Declaration order matters: the view and dialogs are installed before the host and automation
  // objects exist and removed after they are gone, and app_ is built over host_, which is declared
  // first.
  editor::testing::ScopedSettingsDir settings_;
  editor::testing::ScopedTmpDir tmp_;
  editor::testing::RecordingMessages messages_;
  testing::StripView view_;
  PickingDialogs dialogs_;
  testing::FakeHost host_;
  std::shared_ptr<TGIFApplication> app_ = std::make_shared<TGIFApplication>(host_);
};

TEST_F(FrameRoadsTest, EachRoadsEditLeavesOneEntryTheDocumentModifiedAndItsWorkingCopyWritten) {
  // Three frames from a file, so that a document starts unmodified without a working copy; frame 2
  // has a local table, a copy of the global one.
  const QString path = tmp_.Path + QStringLiteral("/roads.gif");
  {
    auto image = editor::testing::MakeAnimation(3);
    image->Images().GetFrame(2)->ColorMap().Assign(image->GetGlobalColorMap());
    editor::testing::WriteAnimation(*image, path);
  }
  // Frame is both the strip selection set before the edit and the frame index the single undo
  // entry must record.
  struct Case {
    const char* Road;
    int Frame;
    std::function<void(TMDIChild&)> Edit;
    const char* Caption;
    const char* Kind;
    TUndoOperation Operation;
  };
  constexpr auto kChanged = TUndoOperation::Changed;
  // Builds an edit that sends the text, read as Latin-1, to one inspector row of one frame of the
  // working image.
  auto inspector = [](int frame, int row, const char* value) {
    return [=](TMDIChild& d) { ApplyInspectorValue(d, *SharedImage(), frame, row, QString::fromLatin1(value)); };
  };
  // Ignores the document it is handed and reaches the frame through the automation objects' active
  // document, so it relies on OpenDocument making the new document active.
  auto script = [this](int frame, std::function<void(TGIFFrame&)> set) {
    return [=, this](TMDIChild&) { set(*app_->ActiveDocument()->Frames()->Frame(frame)); };
  };
  const Case cases[] = {
      {"inspector: x-offset", 1, inspector(1, rowLeft, "3"), "Change X-Offset", "TFrame", kChanged},
      {"inspector: y-offset", 1, inspector(1, rowTop, "2"), "Change Y-Offset", "TFrame", kChanged},
      {"inspector: interlaced", 1, inspector(1, rowInterlaced, "Yes"), "Interlaced", "TFrame", kChanged},
      {"inspector: transparent", 1, inspector(1, rowTransparent, "Yes"), "Make Transparent", "TGCExt", kChanged},
      {"inspector: delay", 1, inspector(1, rowDelay, "55"), "Change Delay", "TGCExt", kChanged},
      {"inspector: disposal", 1, inspector(1, rowDisposal, "Previous"), "Change Disposal", "TGCExt", kChanged},
      {"inspector: local palette row", 1, inspector(1, rowLocalPalette, "Yes"), "Add Local Palette",
       "TCommandPalette", TUndoOperation::Added},
      {"inspector: local palette row removed", 2, inspector(2, rowLocalPalette, "No"), "Remove Local Palette",
       "TCommandPalette", TUndoOperation::Removed},
      {"inspector: palette tab's add", 1, [](TMDIChild& d) { AddLocalPalette(d, *SharedImage(), 1); },
       "Add Local Palette", "TCommandPalette", TUndoOperation::Added},
      {"inspector: colour added", 2, [](TMDIChild& d) { AddLocalColor(d, *SharedImage(), 2, 0x808080); },
       "Add Color Palette Entry", "TCommandPalette", TUndoOperation::ColorAdded},
      {"inspector: colour changed", 2, [](TMDIChild& d) { ChangeLocalColor(d, *SharedImage(), 2, 1, 0x808080); },
       "Change Color Palette Entry", "TCommandPalette", TUndoOperation::ColorChanged},
      {"inspector: colour deleted", 2, [](TMDIChild& d) { DeleteLocalColor(d, *SharedImage(), 2, 3); },
       "Delete Color Palette Entry", "TActiveAnimation", TUndoOperation::Replaced},
      {"panel: delay", 1, [this](TMDIChild&) { host_.commands.ApplyDelayToSelection(55); }, "Change Delay", "TGCExt",
       kChanged},
      {"panel: typed delay", 1,
       [this](TMDIChild&) {
         host_.commands.TypeDelay(56);
         host_.commands.ApplyPendingInput();
       },
       "Change Delay", "TGCExt", kChanged},
      {"panel: disposal", 1, [this](TMDIChild&) { host_.commands.ApplyDisposalToSelection(3); }, "Change Disposal",
       "TGCExt", kChanged},
      {"menu: transparent colour", 1, [this](TMDIChild&) { host_.commands.ChangeTransparentColor(); },
       "Change Transparent Color", "TGCExt", kChanged},
      {"script: left", 1, script(1, [](TGIFFrame& f) { f.SetLeft(3); }), "Change X-Offset", "TFrame", kChanged},
      {"script: top", 1, script(1, [](TGIFFrame& f) { f.SetTop(2); }), "Change Y-Offset", "TFrame", kChanged},
      {"script: interlaced", 1, script(1, [](TGIFFrame& f) { f.SetInterlaced(true); }), "Change Interlaced",
       "TFrame", kChanged},
      {"script: transparent", 1, script(1, [](TGIFFrame& f) { f.SetTransparent(true); }), "Change Transparent",
       "TGCExt", kChanged},
      {"script: delay", 1, script(1, [](TGIFFrame& f) { f.SetDelay(55); }), "Change Delay", "TGCExt", kChanged},
      {"script: disposal", 1, script(1, [](TGIFFrame& f) { f.SetDisposal(idmBackground); }), "Change Disposal",
       "TGCExt", kChanged},
  };
  // Sets the pause after which working copies are written to 20.
  host_.documents.SetCopyPause(20);
  // Each case reopens the file from disk, so it starts with an empty history, an unmodified
  // document and no working copy, and is freed at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Road);
    TMDIChild* d = host_.documents.OpenDocument(path);
    ASSERT_NE(d, nullptr);
    // Set before the edit because the panel and menu roads act on the strip's selection rather
    // than on a frame index.
    view_.selected = c.Frame;
    // Saved so that the case can show the edit really changed the image.
    const QByteArray before = Bytes(*SharedImage());
    ASSERT_FALSE(d->Modified);

    c.Edit(*d);

    // Exactly one entry; a second entry would mean the road wrote through more than the one
    // writer.
    ASSERT_EQ(d->History.Count(), 1);
    EXPECT_EQ(d->History.LastCaption(), QLatin1String(c.Caption));
    EXPECT_EQ(d->History.Last()->ClassNameText(), QLatin1String(c.Kind));
    EXPECT_EQ(d->History.Last()->Operation, c.Operation);
    EXPECT_EQ(d->History.LastFrameIndex(), c.Frame);
    EXPECT_NE(Bytes(*SharedImage()), before);
    EXPECT_TRUE(d->Modified);
    // Written once the edits pause.
    EXPECT_TRUE(host_.documents.CopiesDue());
    // Turns the event loop in slices of up to 50 ms, for at most 5 seconds, until the working copy
    // has been written.
    for (QDeadlineTimer deadline(5000); !d->WorkingCopyCurrent() && !deadline.hasExpired();)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(d->WorkingCopyCurrent());
    // The expected content is a copy of the working image prepared as for saving; the working copy
    // file must match it byte for byte.
    gif::TGIFImage prepared;
    prepared.Assign(*SharedImage());
    editor::PrepareForSave(prepared, true);
    EXPECT_EQ(editor::testing::FileBytes(d->WorkingCopy), Bytes(prepared));
    // Freed inside the loop so the next case opens the same file afresh.
    host_.documents.FreeChildWindow(d);
  }
  // Across every road, no message was shown to the user.
  EXPECT_TRUE(messages_.Shown.empty());
}

}  // namespace
}  // namespace movinta::automation
