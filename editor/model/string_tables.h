// Texts and tables that several editor units share.
#pragma once

#include <QString>

#include <array>

namespace movinta::editor {

// File extensions by file-type code; 19 is the "all files" filter entry, never returned for a file.
inline constexpr std::array<const char*, 20> kExtensions = {
    ".gif", ".jpg", ".bmp", ".jif", ".dcx", ".ico", ".pbm", ".pcx", ".ljp", ".pgm",
    ".pic", ".png", ".ppm", ".rle", ".tga", ".tif", ".wmf", ".wpg", ".avi", "*.*"};

inline constexpr std::array<const char*, 4> kDisposalNames = {"None", "Don't Remove", "Background",
                                                              "Previous"};
inline constexpr std::array<const char*, 2> kBooleanTexts = {"No", "Yes"};

// Frame-inspector rows; undo captions contain these words, which maps an undone edit back to a row.
inline constexpr std::array<const char*, 12> kInspectorRows = {
    "Dimensions & Offsets", "Height",      "Width",         "X-Offset", "Y-Offset", "Display Settings",
    "Interlaced",           "Transparent", "Local Palette", "Frame Playing", "Delay", "Disposal"};

inline constexpr std::array<const char*, 2> kDropPromptButtons = {"&Include", "&Start New"};

// The maker's web site: the links of the Help menu, the splash and the about page, and the address
// in the comment of a new animation and in the HTML that embeds a movie.
inline constexpr const char* kMakerWebPage = "https://larkspur-software.example/";

namespace texts {
inline constexpr const char* kTempPrefix = "~ZQ";
inline constexpr const char* kUntitled = "Untitled%1.gif";
inline constexpr const char* kYes = "Yes";
inline constexpr const char* kErrorLoading =
    "Error loading %1! GIF Movinta does not support the file type or it is a corrupted file.";
inline constexpr const char* kErrorSaving = "Error saving file! Unable to save %1 to disk.";
inline constexpr const char* kNoPictureSize =
    "The animation has no picture size (its screen is %1 x %2 pixels): give it a width and a height before "
    "exporting it.";
inline constexpr const char* kCouldNotLoadLibrary = "Could not load %1 library file.";
inline constexpr const char* kCouldNotLoadClient = "Could not load the client.";
inline constexpr const char* kNotValidInteger = "'%1' is not a valid integer value.";
inline constexpr const char* kSaveChanges = "Would you like to save changes to %1?";
inline constexpr const char* kAtLeastOneFrame = "The image %1 must have, at least, one frame image.";
inline constexpr const char* kReadingImage = "Reading %1 image...";
inline constexpr const char* kModified = "Modified";
inline constexpr const char* kAnimationModified = "Animation is modified";
inline constexpr const char* kUndoCaption = "&Undo %1";
// Shown when a document's working copy cannot be read back; offers the saved file instead.
inline constexpr const char* kReloadFromDisk =
    "The working copy of %1 could not be read. Would you like to reopen the file saved on disk?";
// Shown when a document that is not loaded has no working copy and its file went.
inline constexpr const char* kFileGone =
    "The file %1 is gone: it was moved or deleted after it was opened. Put it back to show this document "
    "again, or close the document.";
// Shown when a document's working copy, which holds its unsaved changes, was removed from the
// temporary folder and nothing else holds them.
inline constexpr const char* kWorkingCopyLost =
    "The working copy of %1 was removed from the temporary folder, and with it the changes to %1 that were "
    "not saved: they cannot be shown or saved. Close the document without saving it.";
// Shown when a removed working copy, still held by the editor, cannot be written again.
inline constexpr const char* kWorkingCopyNotRemade =
    "The working copy of %1, which holds its unsaved changes, was removed from the temporary folder and "
    "could not be made again in %2: %3. The changes are kept while the document stays open: once a file "
    "can be made there, try again.";
// Shown when a working copy cannot be written; names the document, whose changes stay in memory.
inline constexpr const char* kWorkingCopyNotWritten =
    "Error saving file! Unable to save the working copy of %1 to disk: %2. Its changes stay in memory while the "
    "document is open: save the document to keep them.";
// Raised when the undo step of an edit cannot be kept in the temporary folder: the edit is not made.
inline constexpr const char* kUndoStepNotKept =
    "Error saving file! The undo step of this edit could not be kept in the temporary folder %1: %2. The edit "
    "was not made.";
// Why a working copy could not be made.
inline constexpr const char* kNoTempFile = "no file can be made in the temporary folder %1";
// Why a file of the program's own was not put in place: another program put a file at its name.
inline constexpr const char* kNameTaken = "another program has put a file of its own at %1";
// Shown once when the last undo would read the file back but another program changed it since it
// was read: the document keeps what the undo made of it.
inline constexpr const char* kFileChangedKeepDocument =
    "The file %1 was changed by another program after the editor read it. The document keeps what the undo "
    "made of it and stays modified: save it to keep it, or close it without saving to leave the file as the "
    "other program made it.";
// Shown once when an unmodified document is read again from a file another program has changed.
inline constexpr const char* kFileChangedShown =
    "The file %1 was changed by another program after the editor read it: the document now shows what the file "
    "holds.";
inline constexpr const char* kNotAvailable = "This command is not available in this version.";

// Undo history.
inline constexpr const char* kUnidentifiedAction = "Unindentified Action";
inline constexpr const char* kUnknownActionType = "Unknown Action Type from %1!";
inline constexpr const char* kColorIndexIsMinusOne = "AColorIndex is -1!";
inline constexpr const char* kCouldNotGetSubImage = "Could not get GIFSubImage";
inline constexpr const char* kTempFileNameEmpty = "TempFile name is empty";
inline constexpr const char* kSubImageIsNil = "SubImage is nil, %1";
inline constexpr const char* kInvalidExtensionIndex = "Invalid Extension Index";
// Raised when a deleted frame cannot be put back from its snapshot.
inline constexpr const char* kCouldNotRestoreFrame = "Could not restore the frame from %1";
}  // namespace texts

inline QString Tr(const char* text) { return QString::fromUtf8(text); }

}  // namespace movinta::editor
