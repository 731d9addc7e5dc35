/*
 * Fixed texts reported by start-up, loading and world code, kept as plain constants so each is one
 * shared string. Texts ending in a space, in a colon and space, or in a carriage return are
 * prefixes: CAction::Compile, for one, appends the compiler's own error text to its compile
 * headings. The others are whole sentences and are shown as they stand.
 */
#pragma once
// Every message the start-up and loading code shows to a player, in one place so that tests
// can assert the exact text.

namespace kestrin::msg {

// A warning about the temporary directory, its text naming sounds among what can go wrong without
// it.
inline constexpr const char* kTempDirFailed =
    "Failed to create temp dir. This can cause serious problems with sounds, etc.";
inline constexpr const char* kCannotReadGameFile = "Error: Cannot read the game file.";
inline constexpr const char* kLoadCorrupted = "Failed to load the game data. File seems corrupted.";
inline constexpr const char* kNotValidGameFile = "Error: Not a valid game file.";
inline constexpr const char* kWrongVersion = "Error: Wrong version number.";
inline constexpr const char* kResourceData = "Error: Error in resource data.";
inline constexpr const char* kExtensionPackages = "Error in loading extension packages.";
inline constexpr const char* kLibraryInit = "Error: Failed to initialize D3DX.";
inline constexpr const char* kUnexpectedRun = "Unexpected error occured when running the game.";
// Worded as a yes-or-no question, unlike every other text here.
inline constexpr const char* kColourModeQuestion =
    "This application requires 16-bit or 32-bit color mode. Should I switch to a valid color mode?";

// One text per preparation stage, each naming only the stage that failed.
inline constexpr const char* kPrepareIncludedFiles = "Failed to extract the included files.";
inline constexpr const char* kPrepareExtensions = "Failed to prepare extension packages.";
inline constexpr const char* kPrepareConstants = "Failed to define the constants.";
inline constexpr const char* kPrepareTriggers = "Failed to prepare triggers.";
inline constexpr const char* kPrepareScripts = "Failed to compile the scripts.";
inline constexpr const char* kPrepareTimeLines = "Failed to compile the actions in the time lines.";
inline constexpr const char* kPrepareObjects = "Failed to compile the actions in the objects.";
inline constexpr const char* kPrepareSounds = "Failed to prepare the sounds.";

// Included-file built-ins and export.
inline constexpr const char* kSecureExportTo = "In secure mode you cannot export a data file to ";
// The secure-mode refusals come in three wordings: the one before this ends in "to " as a prefix
// for a target, while this one and the next are whole sentences.
inline constexpr const char* kSecureExportDir =
    "In secure mode you cannot export a data file to an indicated directory.";
inline constexpr const char* kSecureExportLocation = "In secure mode you cannot export a file to a location.";
inline constexpr const char* kExportMissing = "Trying to export non-existing file.";
inline constexpr const char* kDiscardMissing = "Trying to discard non-existing file.";

} // namespace kestrin::msg

// Objects, instances and rooms.
namespace kestrin::msg {

inline constexpr const char* kMissingActionFunction = "Failed to locate action function ";
// Ends in a carriage return; CAction::Compile appends the compiler's error after it, so the
// heading and the error fall on separate lines.
inline constexpr const char* kCodeActionCompile = "COMPILATION ERROR in code action\r";
// CAction::Compile appends the argument's index, a carriage return and then the compiler's error:
// argument 2 gives this text, "2", the return, the error.
inline constexpr const char* kArgumentCompile = "COMPILATION ERROR in argument ";
inline constexpr const char* kCreateMissingObject = "Creating instance for non-existing object: ";
inline constexpr const char* kChangeMissingObject = "Asking to change into non-existing object: ";
inline constexpr const char* kOutOfInstanceIds = "Cannot create an instance: all instance ids are in use.";
// A prefix like the other compile and execution headings here; kInRoom is a separate joining text,
// with spaces on both sides.
inline constexpr const char* kCreationCodeCompile = "COMPILATION ERROR in creation code for instance ";
inline constexpr const char* kCreationCodeRun = "EXECUTION ERROR in creation code for instance ";
inline constexpr const char* kInRoom = " in room ";
inline constexpr const char* kRoomCodeCompile = "COMPILATION ERROR in creation code of room ";
inline constexpr const char* kRoomCodeRun = "EXECUTION ERROR in creation code of room ";
inline constexpr const char* kLibraryInitCompile = "COMPILATION ERROR in library initialization code\r";
inline constexpr const char* kUnexistingRoom = "Unexisting room number: ";
inline constexpr const char* kPreviousBeforeFirst = "Moving to previous room before the first room.";
inline constexpr const char* kNextAfterLast = "Moving to next room after the last room.";
// CObjectTable::Name answers this for any index with no object, deleted slots and indices out of
// range included.
inline constexpr const char* kUndefinedName = "<undefined>";
// The two refusals of a parent: an index that holds no object, or one that would close a loop in
// the parent relation.
inline constexpr const char* kParentMissing = "Setting a non-existing parent.";
inline constexpr const char* kParentCycle = "Creating a cycle in the parent relation.";
inline constexpr const char* kObjectDeleteMissing = "Trying to delete non-existing object.";
inline constexpr const char* kRoomDuplicateMissing = "Trying to duplicate non-existing room.";
inline constexpr const char* kRoomAssignFailed = "Error assigning a room.";
inline constexpr const char* kTileNoBackground = "Background does not exist.";

} // namespace kestrin::msg
