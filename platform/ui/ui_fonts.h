#pragma once
// The faces of the dialogs: a family, a size in points and a style (0 normal, 1 bold,
// 2 italic, 3 both) as scripts name them, found through fontconfig and rasterised by
// FreeType into the ImGui atlas at the exact pixel size, so text is crisp at every size. A
// family that is not installed gives a close match without a word; a family without the
// asked style is emboldened or slanted.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

struct ImFont;

namespace kestrin {

struct UiFontKey {
    std::string family;
    int32_t points = 10;
    int32_t style = 0;
    int32_t charset = 1; // which scripts' letters beside Latin the face carries
    // Spelled out: the browser build's C++ library has no <=> for std::string.
    bool operator==(const UiFontKey& o) const = default;
    bool operator<(const UiFontKey& o) const {
        return std::tie(family, points, style, charset) < std::tie(o.family, o.points, o.style, o.charset);
    }
};

// Lives with one ImGui context, which must be current in every call.
class UiFonts {
public:
    // The default face of dialogs (a proportional sans) and the monospace face; false when
    // no face can be loaded, and ImGui's own font stays.
    bool Init();
    // Makes sure the faces exist before the next frame; rebuilds the atlas and its texture
    // when one is new. Between frames only.
    void Require(const UiFontKey& key);
    // A face asked for with Require, else the default.
    ImFont* Get(const UiFontKey& key) const;
    ImFont* Monospace() const { return mono_; }

    // Points at the screen's 96 pixels an inch, within what a dialog can show.
    static float Pixels(int32_t points);

private:
    ImFont* Load(const UiFontKey& key);
    void UploadAtlas();

    std::map<UiFontKey, ImFont*> fonts_;
    ImFont* mono_ = nullptr;
};

} // namespace kestrin
