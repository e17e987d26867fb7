// Icon 128 and bitmaps 138 and 146, over the files that images.S embeds: each rendered picture
// with the SVG drawing it came from.
#include "resources/resource_ids.h"
#include "win32/resources.h"

extern "C" {
// Each embedded file is a pair of symbols marking the start and the end of its bytes; its size is
// the distance between the two.
extern const BYTE ArtMainframe16Png[], ArtMainframe16PngEnd[];
extern const BYTE ArtMainframe32Png[], ArtMainframe32PngEnd[];
extern const BYTE ArtMainPictureBmp[], ArtMainPictureBmpEnd[];
extern const BYTE ArtAboutPictureBmp[], ArtAboutPictureBmpEnd[];
// The 16 by 16 icon image has its own drawing, while the 32 by 32 image pairs with
// ArtMainframeSvg.
extern const BYTE ArtMainframe16Svg[], ArtMainframe16SvgEnd[];
extern const BYTE ArtMainframeSvg[], ArtMainframeSvgEnd[];
extern const BYTE ArtMainPictureSvg[], ArtMainPictureSvgEnd[];
extern const BYTE ArtAboutPictureSvg[], ArtAboutPictureSvgEnd[];
}

namespace {

// Gives the byte count as a pointer difference; for example, an end 1200 bytes past its start
// gives 1200.
size_t Length(const BYTE *begin, const BYTE *end) { return static_cast<size_t>(end - begin); }

// The records are filled before the registration below, since both sit in this file in order.
const IconImage kMainframeImages[] = {
    {16, 16, ArtMainframe16Png, Length(ArtMainframe16Png, ArtMainframe16PngEnd), ArtMainframe16Svg,
     Length(ArtMainframe16Svg, ArtMainframe16SvgEnd)},
    {32, 32, ArtMainframe32Png, Length(ArtMainframe32Png, ArtMainframe32PngEnd), ArtMainframeSvg,
     Length(ArtMainframeSvg, ArtMainframeSvgEnd)},
};
// The count 2 matches the two rows of kMainframeImages, so a row added there needs this count
// raised too.
const IconResource kMainframe = {kMainframeImages, 2};
// Gives 128 by 70, then the bitmap's bytes and size, then its drawing's bytes and size; the About
// picture below follows the same layout at 280 by 142.
const BitmapResource kMainPicture = {128,
                                     70,
                                     ArtMainPictureBmp,
                                     Length(ArtMainPictureBmp, ArtMainPictureBmpEnd),
                                     ArtMainPictureSvg,
                                     Length(ArtMainPictureSvg, ArtMainPictureSvgEnd)};
const BitmapResource kAboutPicture = {280,
                                      142,
                                      ArtAboutPictureBmp,
                                      Length(ArtAboutPictureBmp, ArtAboutPictureBmpEnd),
                                      ArtAboutPictureSvg,
                                      Length(ArtAboutPictureSvg, ArtAboutPictureSvgEnd)};

// Registers the icon and both bitmaps under their resource ids. IDB_MAIN_PICTURE and
// IDB_ABOUT_PICTURE are the ids that the picture items of the two dialog templates name.
struct Registration {
  Registration() {
    Win32RegisterResource(RT_ICON, IDR_MAINFRAME, &kMainframe);
    Win32RegisterResource(RT_BITMAP, IDB_MAIN_PICTURE, &kMainPicture);
    Win32RegisterResource(RT_BITMAP, IDB_ABOUT_PICTURE, &kAboutPicture);
  }
} registration;

}  // namespace
