#pragma once
// Video files decoded through FFmpeg's libavformat and libavcodec, pictures converted by
// libswscale and sound resampled by libswresample.

#include <memory>
#include <string>
#include <vector>

#include "ui/video.h"

namespace kestrin {

std::unique_ptr<VideoSource> OpenFfmpegVideo(const std::string& path, std::string& error);

// Installs OpenFfmpegVideo as the game's video decoder.
void InstallFfmpegVideo();

// The FFmpeg libraries videos open, by soname (for a bundle that carries them).
std::vector<std::string> FfmpegSonames();

} // namespace kestrin
