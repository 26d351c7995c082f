/*
 * Builds the Cut, Copy and Paste actions in the Edit menu and the Frame and Animation menus over
 * TFrameCommands, and sets which of them are enabled from the selection and the playing state. It
 * also keeps the Play drop-down in line with the open documents and lays the playing canvas over
 * the active document's window. Build must run before Update, because Update dereferences every
 * action pointer that Build fills in. TAnimationPlayer owns the TPlayback, which calls
 * PlaybackShown and CanvasChanged back on it. The picture it shows reads the playback's canvas by
 * reference.
 */
#include "editor/commands/frame_menus.h"

#include "editor/animation_window.h"
#include "editor/event_loop/guarded.h"
#include "editor/image_import.h"
#include "editor/model/files.h"
#include "editor/model/settings.h"
#include "gif/qt/qimage_adapter.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStringList>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace movinta::editor {

namespace {
// Paints the playback canvas centred over its host. It holds only a reference to the canvas, so
// the player deletes it when playback stops and in its own destructor.
class CanvasPicture : public QWidget {
public:
  CanvasPicture(const gif::Bitmap& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    setObjectName(QStringLiteral("imgAni"));
    // paintEvent fills every pixel itself, so Qt can skip erasing the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  // The canvas is transparent where no frame has drawn and where a disposal restored the
  // background: each picture goes over the backdrop the frame view shows, never over the last one.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Nothing else clears the widget under WA_OpaquePaintEvent, so the whole rectangle gets the
    // window colour before the picture.
    p.fillRect(rect(), palette().window());
    if (canvas_.Empty()) return;
    const gif::TColor back = Settings().FrameBackColor;
    // For a widget 200 wide and a canvas 120 wide, x is (200 - 120) / 2 = 40. A canvas larger than
    // the widget gets a negative offset and is clipped on both sides.
    const QRect picture(QPoint((width() - canvas_.Width()) / 2, (height() - canvas_.Height()) / 2),
                        QSize(canvas_.Width(), canvas_.Height()));
    // The shifts read TColor with red in the low byte, then green, then blue. So 0xFF8000 gives
    // red 0x00, green 0x80 and blue 0xFF.
    p.fillRect(picture, QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF));
    p.drawImage(picture.topLeft(), gif::qt::ToQImage(canvas_));
  }

private:
  const gif::Bitmap& canvas_;
};
// The type of a file chosen with the image-files filter, which also offers the long spellings
// of the JPEG and TIFF extensions.
std::uint8_t AddFrameTypeCode(const QString& file) {
  const std::uint8_t code = GetFileTypeCode(file);
  if (code != kFileTypeUnknown) return code;
  // Only reached when the file's own name gives an unknown type: a .jpeg or .tiff takes the code
  // of a .jpg or .tif name, and any other suffix stays unknown.
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix == QStringLiteral("jpeg")) return GetFileTypeCode(QStringLiteral("x.jpg"));
  if (suffix == QStringLiteral("tiff")) return GetFileTypeCode(QStringLiteral("x.tif"));
  return code;
}
}  // namespace

// All formats go into one QMimeData set in a single call, because each setMimeData replaces the
// whole clipboard. The clipboard takes ownership of mime.
void QtFrameClipboard::SetDataSet(const std::vector<std::pair<QString, QByteArray>>& formats) {
  auto* mime = new QMimeData;
  for (const auto& [type, data] : formats) mime->setData(type, data);
  QGuiApplication::clipboard()->setMimeData(mime);
}

// dispatcher_ is declared before playback_, so it is already constructed when its address is
// handed over.
TAnimationPlayer::TAnimationPlayer(TFrameCommands& commands, QObject* parent, gif::TGIFPlaybackClock* clock)
    : QObject(parent), playback_(commands, &dispatcher_, clock) {
  playback_.SetView(this);
}

// The view is detached before stopping, so the stop reports to no view while the player is being
// destroyed. Deleting a null QPointer does nothing.
TAnimationPlayer::~TAnimationPlayer() {
  playback_.SetView(nullptr);
  playback_.Stop(true);
  delete picture_.data();
}

void TAnimationPlayer::PlaybackShown(bool playing) {
  if (playing) {
    // With Host unset or returning null, no picture is made, but PlayingChanged still fires.
    QWidget* host = Host ? Host() : nullptr;
    if (host) {
      // A picture still waiting for deleteLater from an earlier stop is removed at once before the
      // new one replaces it.
      delete picture_.data();
      picture_ = new CanvasPicture(playback_.Canvas(), host);
      picture_->setGeometry(host->rect());
      picture_->show();
      picture_->raise();
    }
  } else if (picture_) {
    picture_->hide();
    // Deletion waits for the event loop. picture_ turns null once it happens, and CanvasChanged
    // then updates nothing.
    picture_->deleteLater();
  }
  if (PlayingChanged) PlayingChanged(playing);
}

void TAnimationPlayer::CanvasChanged() {
  if (picture_) picture_->update();
}

// doc needs an active document and no playback; frame also needs selected in 0..last. With 5
// frames and selected 4, last is 4, so Move Right and Move to End are off while Left and Beginning
// stay on. With no frames, last is -1 and frame is false for any selection.
void TFrameActions::Update(TFrameCommands& commands, int selected, bool playing) {
  const bool doc = commands.Active() != nullptr && !playing;
  const int last = commands.FrameCount() - 1;
  const bool frame = doc && selected >= 0 && selected <= last;
  for (QAction* a : {EditCut, EditCopy, FrameDelete, FrameTransColor}) a->setEnabled(frame);
  FrameAdd->setEnabled(!playing);
  EditPasteComments->setEnabled(commands.CanPasteComment());
  FrameMoveBegin->setEnabled(frame && selected > 0);
  FrameMoveUp->setEnabled(frame && selected > 0);
  FrameMoveDown->setEnabled(frame && selected < last);
  FrameMoveEnd->setEnabled(frame && selected < last);
  for (QAction* a : {FrameReverse, FrameSelectAll, FrameGlobalChange, AnimationResize, AnimationInfo,
                     AnimationOptimize, AnimationPlay})
    a->setEnabled(doc);
  // The palette command needs at least one entry in the global colour map of the image SharedImage
  // returns.
  AnimationPalette->setEnabled(doc && SharedImage()->GetGlobalColorMap().GetCount() > 0);
  // A bitmap, text (a comment) or our frames on the clipboard.
  EditPaste->setEnabled(!playing && (commands.CanPaste(false) || commands.CanPasteComment()));
  AnimationPause->setEnabled(playing);
}

void SyncPlayMenu(QMenu& menu, TDocuments& documents, const QAction* play,
                  const std::function<void(const QString&)>& click) {
  auto open = [&documents](const QString& name) {
    for (int i = 0; i < documents.Count(); ++i)
      if (documents.At(i)->FileName == name) return true;
    return false;
  };
  auto nameOf = [](const QAction* item) { return item->data().toString(); };
  // actions() returns a copy of the list, so deleting items while looping is allowed. Deleting a
  // QAction also removes it from the menu.
  for (QAction* item : menu.actions())
    if (!open(nameOf(item))) delete item;
  for (int i = 0; i < documents.Count(); ++i) {
    const QString name = documents.At(i)->FileName;
    bool listed = false;
    // A name already listed is skipped, so open documents sharing a file name share one item.
    for (QAction* item : menu.actions()) listed = listed || nameOf(item) == name;
    if (listed) continue;
    // A file name's '&' is shown, not taken as a mnemonic.
    QAction* item = new QAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), &menu);
    item->setData(name);
    if (play) {
      item->setStatusTip(play->statusTip());
      item->setToolTip(play->toolTip());
    }
    QObject::connect(item, &QAction::triggered, &menu, Guarded([click, name] { click(name); }));
    menu.addAction(item);
  }
  TMDIChild* active = documents.Active();
  QAction* top = nullptr;
  // The last item matching the active document's name wins.
  for (QAction* item : menu.actions())
    if (active && nameOf(item) == active->FileName) top = item;
  if (top && menu.actions().first() != top) {
    menu.removeAction(top);
    // After the removal, the item goes before the new first item, or is appended when the menu
    // became empty.
    menu.insertAction(menu.actions().isEmpty() ? nullptr : menu.actions().first(), top);
  }
  // With no active document, top is null and the default action is cleared.
  menu.setDefaultAction(top);
}

void TFrameActions::Build(QObject* owner, QMenu* edit, QMenuBar* bar, TFrameCommands& commands, IFramePanel& panel,
                          TAnimationPlayer& player, FrameActionHooks hooks) {
  TFrameActions& a = *this;
  // Each handler is wrapped in Guarded and connected with owner as context, so the connection ends
  // when owner is destroyed.
  auto add = [owner](QMenu* menu, const char* text, std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    QObject::connect(action, &QAction::triggered, owner, Guarded(std::move(run)));
    return action;
  };
  edit->addSeparator();
  a.EditCut = add(edit, "Cu&t", [&commands] { commands.CutFrames(); });
  a.EditCut->setShortcut(QKeySequence::Cut);
  a.EditCopy = add(edit, "&Copy", [&commands] { commands.CopyFrames(); });
  a.EditCopy->setShortcut(QKeySequence::Copy);
  // Paste puts clipboard text into the comments while the inspector shows them.
  auto commentsShown = [shown = hooks.CommentsShown] { return shown && shown(); };
  a.EditPaste = add(edit, "&Paste", [&commands, commentsShown] { commands.Paste(commentsShown()); });
  a.EditPaste->setShortcut(QKeySequence::Paste);
  a.EditPasteComments = add(edit, "Paste Comme&nts", [&commands] { commands.PasteClipboardComment(); });

  QMenu* frame = bar->addMenu(QStringLiteral("Fra&me"));
  // Shared so the folder outlives each call of the copied lambda. It starts empty, and after files
  // from one folder are added, the next dialog opens there.
  auto addFolder = std::make_shared<QString>();
  a.FrameAdd = add(frame, "&Add Frame...", [hooks, &commands, addFolder] {
    // Does nothing when either hook is unset or an animation plays.
    if (!hooks.ChooseOpenFiles || !hooks.Import || commands.Playing()) return;
    const QStringList files = hooks.ChooseOpenFiles(QString::fromLatin1(kImageFilesFilter), *addFolder);
    if (files.isEmpty()) return;
    IImportHost* import = hooks.Import;
    commands.AddFrameFiles(files, [import](const QString& file, gif::Bitmap& picture, QString* error) {
      // A file counts as read only when the import reports a bitmap.
      return ImportImageFile(*import, file, picture, AddFrameTypeCode(file), true, error) == kImportBitmap;
    });
    *addFolder = QFileInfo(files.back()).absolutePath();
  });
  frame->addSeparator();
  a.FrameDelete = add(frame, "&Delete Frame", [&commands] { commands.DeleteFrames(); });
  a.FrameDelete->setShortcut(QKeySequence::Delete);
  frame->addSeparator();
  a.FrameMoveBegin = add(frame, "Move Frame to &Beginning", [&commands] { commands.MoveFrameToBeginning(); });
  a.FrameMoveUp = add(frame, "Move Frame &Left", [&commands] { commands.MoveFrameLeft(); });
  a.FrameMoveDown = add(frame, "Move Frame &Right", [&commands] { commands.MoveFrameRight(); });
  a.FrameMoveEnd = add(frame, "Move Frame to &End", [&commands] { commands.MoveFrameToEnd(); });
  a.FrameReverse = add(frame, "Re&verse Frame Order", [&commands, &panel] {
    commands.ReverseFrames(panel.PlayForever(), panel.LoopTimes());
  });
  frame->addSeparator();
  a.FrameSelectAll = add(frame, "&Select All", [&panel] { panel.SelectAllFrames(); });
  a.FrameGlobalChange = add(frame, "&Global Properties...", [&commands] { commands.GlobalChange(); });
  a.FrameTransColor = add(frame, "&Transparent Color...", [&commands] { commands.ChangeTransparentColor(); });
  frame->addSeparator();
  QMenu* sizes = frame->addMenu(QStringLiteral("Frame Si&ze"));
  auto* group = new QActionGroup(owner);
  a.FrameSizes = group;
  // All six sizes fit the uint8_t they are saved as.
  for (int size : {80, 96, 112, 128, 144, 160}) {
    QAction* item = sizes->addAction(QStringLiteral("%1 x %1").arg(size));
    item->setCheckable(true);
    item->setChecked(size == panel.FrameSize());
    // The item's tag is the size it chooses, as scripts read it.
    item->setProperty("tag", size);
    group->addAction(item);
    QObject::connect(item, &QAction::triggered, owner, Guarded([&panel, size] {
      panel.SetFrameSize(size);
      Settings().FrameSize = static_cast<std::uint8_t>(size);
    }));
  }

  QMenu* animation = bar->addMenu(QStringLiteral("&Animation"));
  a.AnimationPlay = add(animation, "&Play Animation", [&player] { player.Playback().Play(); });
  a.AnimationPlay->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  a.AnimationPause = add(animation, "Pa&use Animation", [&player] { player.Playback().Stop(true); });
  a.AnimationPause->setEnabled(false);
  // qobject_cast gives null when owner is not a widget, and the menu then has no parent.
  a.PlayMenu = new QMenu(qobject_cast<QWidget*>(owner));
  a.PlayMenu->setObjectName(QStringLiteral("popPlayAni"));
  // The callback switches to the named document before it plays and returns whether the switch
  // happened.
  auto playDocument = [owner, &player, &commands](const QString& name) {
    player.Playback().PlayDocument(name, [owner, &commands](TMDIChild* document) {
      // Bringing the document's window forward makes the switch, as a click on it would.
      for (auto* window : owner->findChildren<TMDIChildWindow*>()) {
        if (window->Document() != document) continue;
        auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        if (sub && sub->mdiArea()) {
          if (sub->isMinimized()) sub->showNormal();
          sub->mdiArea()->setActiveSubWindow(sub);
          return true;
        }
      }
      // Used only when no window of the document sits in an MDI area.
      return commands.Documents().Activate(document);
    });
  };
  // The items are rebuilt each time the menu opens, so they follow the documents open at that
  // moment.
  QObject::connect(a.PlayMenu, &QMenu::aboutToShow, owner,
                   Guarded([menu = a.PlayMenu, &commands, play = a.AnimationPlay, playDocument] {
                     SyncPlayMenu(*menu, commands.Documents(), play, playDocument);
                   }));
  // The button is added only when the toolbar exists. Clicking it plays, and its arrow opens the
  // document menu.
  if (auto* toolbar = owner->findChild<QToolBar*>(QStringLiteral("tbAnimation"))) {
    auto* button = new QToolButton(toolbar);
    button->setObjectName(QStringLiteral("btnPlay"));
    button->setDefaultAction(a.AnimationPlay);
    button->setMenu(a.PlayMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    toolbar->addWidget(button);
  }
  animation->addSeparator();
  a.AnimationResize = add(animation, "&Resize...", [&commands] { commands.ResizeAnimationCommand(); });
  a.AnimationInfo = add(animation, "&Information...", [&commands, &panel] {
    // The loop setting is shown again only when AnimationInfo returns true.
    if (commands.AnimationInfo()) panel.ShowLoopSetting();
  });
  a.AnimationPalette = add(animation, "&Global Palette...", [&commands] { commands.ChangeGlobalPalette(); });
  a.AnimationOptimize = add(animation, "&Optimize...", [&commands] { commands.OptimizeAnimation(); });
}

}  // namespace movinta::editor
