/*
 * Declares the constant SVG texts from which SvgResources builds its icons. Coordinates are kept
 * as text, so they go into attributes as written, with no number formatting in between. The
 * builders pick array pieces by fixed position, so a change to an array's size or order needs a
 * matching change in its builder.
 */
#pragma once

namespace kel
{
/** The drawings of the built-in icons: path data, points and shape coordinates, as SVG texts. */
namespace SvgArtwork
{
// Listener heads: ears, nose, gradient and head circles as cx, cy, r.
struct Circle
{
    // Unowned pointers; the definitions set them to string literals, which live as long as the
    // program.
    const char* cx;
    const char* cy;
    const char* r;
};

extern const Circle listenerFrontEars[2];
extern const Circle listenerFrontGradient;
extern const Circle listenerFrontHead;
extern const Circle listenerHeadphonesEars[2];
extern const Circle listenerHeadphonesGradient;
extern const Circle listenerHeadphonesHead;
extern const char* const listenerHeadband;
extern const Circle listenerTopCircles[3];
extern const Circle listenerTopGradient;
extern const Circle listenerTopHead;
extern const Circle listenerTopHeadphonesCircles[3];
extern const Circle listenerTopHeadphonesGradient;
extern const Circle listenerTopHeadphonesHead;
// The ends of a line as x1, y1, x2, y2, not path data.
extern const char* const listenerTopHeadband[4];
extern const Circle listenerRightEar;
extern const Circle listenerRightGradient;
extern const Circle listenerRightHead;
extern const char* const listenerRightNose;

extern const char* const magnifyingGlass;
extern const char* const padLock[2];
extern const char* const padUnLock[2];
extern const char* const padLock2;
extern const char* const padUnLock2;
extern const char* const padLock3[2];
extern const char* const padUnLock3[2];
extern const char* const buttonRing;
extern const char* const plusSign;
extern const char* const minusSign;
extern const char* const crossSign;
extern const char* const caution[3];
extern const char* const cloudUploading;
extern const char* const cloudDownloading;
extern const char* const powerButton[2];
extern const char* const refreshArrow1;
extern const char* const refreshArrow2[2];
extern const char* const zoomLens;
extern const char* const zoomOutSign;
extern const char* const zoomInSign;
extern const char* const notepad;
extern const char* const gearWithWrench;
extern const char* const clockDial;
// Coordinate pairs for a polygon's "points" attribute, which takes no path letters.
extern const char* const clockHands;
} // namespace SvgArtwork
} // namespace kel
