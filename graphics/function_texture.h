#pragma once
// The texture, surface, background and screen-capture built-ins (Function_Graphics).

#include <span>
#include <string>

#include "base/bitmap32.h"
#include "base/game_file.h"
#include "script/builtin_routine.h"

namespace kestrin {

std::span<const RFunctionSpec> TextureFunctions();

// Screenshots and saved surfaces: PNG for a ".png" name (any case), else a Windows bitmap.
bool HasPngExtension(const std::string& name);
void SaveCaptureFile(const std::string& name, const TBitmap32& bm);
// After an image saver's write: the refusal of secure mode reported, other failures silent.
void ReportImageSave(GameFileStatus status, const std::string& name);

} // namespace kestrin
