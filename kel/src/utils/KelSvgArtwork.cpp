/*
 * Holds the drawings of the built-in icons as constant SVG texts: circle and line coordinates,
 * path data and a polygon's points. The builders in SvgResources give each drawing its canvas
 * size, so coordinates and canvas have to change together. Holes depend on SVG's default nonzero
 * fill rule: an inner outline runs in the opposite direction to the outline around it, and turning
 * it round would fill the hole. The include is needed for linking too, since its extern
 * declarations give these const objects external linkage.
 */
#include "utils/KelSvgArtwork.h"

namespace kel
{
namespace SvgArtwork
{
// The ears mirror each other on the 88.845 wide canvas: 88.845 - 8.5 = 80.345.
const Circle listenerFrontEars[2] = {{"8.5", "34", "7"}, {"80.345", "34", "7"}};
const Circle listenerFrontGradient = {"40", "26", "34"};
const Circle listenerFrontHead = {"44.4225", "34.0115", "30"};

const Circle listenerHeadphonesEars[2] = {{"9", "40", "7"}, {"80.845", "40", "7"}};
const Circle listenerHeadphonesGradient = {"40.5", "32", "34"};
const Circle listenerHeadphonesHead = {"44.9225", "40", "28"};
// The curve's highest point is at y = (40 - 12 - 12 + 40) / 8 = 7, so a stroke 5 wide ends at 9.5,
// just above the head's top at 12.
const char* const listenerHeadband = "M 9 40 C 9 -4 80.845 -4 80.845 40";

// Two ears, then the nose at the top centre.
const Circle listenerTopCircles[3] = {{"10", "36", "6"}, {"66.845", "36", "6"}, {"38.4225", "8", "6"}};
const Circle listenerTopGradient = {"34", "30", "32"};
const Circle listenerTopHead = {"38.4225", "37", "28"};

// The plain top view moved 6 to the right, to stay centred on a canvas 12 wider.
const Circle listenerTopHeadphonesCircles[3] = {{"16", "36", "6"}, {"72.845", "36", "6"}, {"44.4225", "8", "6"}};
const Circle listenerTopHeadphonesGradient = {"40", "30", "32"};
const Circle listenerTopHeadphonesHead = {"44.4225", "37", "28"};
const char* const listenerTopHeadband[4] = {"4", "37", "84.845", "37"};

// Drawn facing up, with the ear at the bottom; the builder turns ear, gradient and head by 90
// degrees.
const Circle listenerRightEar = {"38", "62", "6"};
const Circle listenerRightGradient = {"34", "30", "32"};
const Circle listenerRightHead = {"38", "34", "28"};
const char* const listenerRightNose = "M 380 50 L 560 200 L 380 350 Z";

// A lens ring in the upper left and a handle with round ends down to the lower right corner.
const char* const magnifyingGlass =
    "M 0 180 A 180 180 0 1 1 360 180 A 180 180 0 1 1 0 180 Z "
    "M 40 180 A 140 140 0 1 0 320 180 A 140 140 0 1 0 40 180 Z "
    "M 324.95 282.53 L 474.29 431.87 A 30 30 0 0 1 431.87 474.29 L 282.53 324.95 A 30 30 0 0 1 324.95 282.53 Z";

// The shackle, then the body with its keyhole.
const char* const padLock[2] = {
    "M 136 224 V 160 A 120 120 0 0 1 376 160 V 224 H 328 V 160 A 72 72 0 0 0 184 160 V 224 Z",
    "M 96 224 H 416 V 480 H 96 Z M 272 328 A 16 16 0 1 0 240 328 L 244 400 H 268 Z"};
// The left leg of the shackle stops at y = 192, 32 above the body's top edge at 224, which shows
// the lock open.
const char* const padUnLock[2] = {
    "M 376 224 V 160 A 120 120 0 0 0 136 160 V 192 H 184 V 160 A 72 72 0 0 1 328 160 V 224 Z",
    "M 96 224 H 416 V 480 H 96 Z M 272 328 A 16 16 0 1 0 240 328 L 244 400 H 268 Z"};
const char* const padLock2 =
    "M 9 14 V 10 A 7 7 0 0 1 23 10 V 14 H 20 V 10 A 4 4 0 0 0 12 10 V 14 Z M 6 14 H 26 V 30 H 6 Z";
const char* const padUnLock2 =
    "M 23 14 V 10 A 7 7 0 0 0 9 10 V 11 H 12 V 10 A 4 4 0 0 1 20 10 V 14 Z M 6 14 H 26 V 30 H 6 Z";
const char* const padLock3[2] = {
    "M 60 90 V 60 A 40 40 0 0 1 140 60 V 90 H 124 V 60 A 24 24 0 0 0 76 60 V 90 Z",
    "M 40 90 H 160 V 180 H 40 Z M 108 120 A 8 8 0 1 0 92 120 L 96 150 H 104 Z"};
// Here the shackle also sits 16 further left than in padLock3, and its free leg ends at y = 70,
// above the body at 90.
const char* const padUnLock3[2] = {
    "M 124 90 V 60 A 40 40 0 0 0 44 60 V 70 H 60 V 60 A 24 24 0 0 1 108 60 V 90 Z",
    "M 40 90 H 160 V 180 H 40 Z M 108 120 A 8 8 0 1 0 92 120 L 96 150 H 104 Z"};

// Outer radius 240 and inner radius 200 around (256, 256); the signs below share that centre and
// fit within the inner circle.
const char* const buttonRing = "M 16 256 A 240 240 0 1 1 496 256 A 240 240 0 1 1 16 256 Z "
                               "M 56 256 A 200 200 0 1 0 456 256 A 200 200 0 1 0 56 256 Z";
const char* const plusSign = "M 226 120 H 286 V 226 H 392 V 286 H 286 V 392 H 226 V 286 H 120 V 226 H 226 Z";
const char* const minusSign = "M 120 226 H 392 V 286 H 120 Z";
const char* const crossSign = "M 171 129 L 256 214 L 341 129 L 383 171 L 298 256 L 383 341 L 341 383 "
                              "L 256 298 L 171 383 L 129 341 L 214 256 L 129 171 Z";
// The triangular frame, then the bar and the dot of the exclamation mark.
const char* const caution[3] = {"M 256 24 L 496 464 H 16 Z M 256 104 L 76 428 H 436 Z",
                                "M 232 184 H 280 L 272 330 H 240 Z",
                                "M 232 376 A 24 24 0 1 1 280 376 A 24 24 0 1 1 232 376 Z"};

const char* const cloudUploading =
    "M 136 400 A 96 96 0 0 1 120 210 A 128 128 0 0 1 360 176 A 112 112 0 0 1 392 400 Z "
    "M 256 220 L 176 300 H 224 V 380 H 288 V 300 H 336 Z";
const char* const cloudDownloading =
    "M 136 400 A 96 96 0 0 1 120 210 A 128 128 0 0 1 360 176 A 112 112 0 0 1 392 400 Z "
    "M 256 380 L 336 300 H 288 V 220 H 224 V 300 H 176 Z";
// The ring, centred on (256, 276), leaves a 60 degree gap at the top for the upright bar.
const char* const powerButton[2] = {
    "M 356 102.8 A 200 200 0 1 1 156 102.8 L 176 137.4 A 160 160 0 1 0 336 137.4 Z",
    "M 236 40 H 276 V 260 H 236 Z"};
const char* const refreshArrow1 = "M 256 56 A 200 200 0 1 1 82.8 156 L 117.4 176 A 160 160 0 1 0 256 96 "
                                  "L 256 136 L 336 76 L 256 16 Z";
const char* const refreshArrow2[2] = {
    "M 256 56 A 200 200 0 0 1 256 456 L 256 496 L 176 436 L 256 376 L 256 416 A 160 160 0 0 0 256 96 Z",
    "M 256 456 A 200 200 0 0 1 256 56 L 256 16 L 336 76 L 256 136 L 256 96 A 160 160 0 0 0 256 416 Z"};

const char* const zoomLens =
    "M 20 320 A 300 300 0 1 1 620 320 A 300 300 0 1 1 20 320 Z "
    "M 80 320 A 240 240 0 1 0 560 320 A 240 240 0 1 0 80 320 Z "
    "M 560.42 489.7 L 785.36 714.64 A 50 50 0 0 1 714.64 785.36 L 489.7 560.42 A 50 50 0 0 1 560.42 489.7 Z";
const char* const zoomOutSign = "M 200 290 H 440 V 350 H 200 Z";
const char* const zoomInSign = "M 290 200 H 350 V 290 H 440 V 350 H 350 V 440 H 290 V 350 H 200 V 290 H 290 Z";

const char* const notepad = "M 96 32 H 352 L 432 112 V 480 H 96 Z M 144 160 V 184 H 384 V 160 Z "
                            "M 144 240 V 264 H 384 V 240 Z M 144 320 V 344 H 384 V 320 Z "
                            "M 144 400 V 424 H 304 V 400 Z";
// Eight teeth, a round hole of radius 70 and, as the last subpath, a slot running down the lower
// right diagonal.
const char* const gearWithWrench =
    "M 223.9 68.7 L 228.5 27.7 L 283.5 27.7 L 288.1 68.7 L 365.7 100.9 L 398 75.1 L 436.9 114 "
    "L 411.1 146.3 L 443.3 223.9 L 484.3 228.5 L 484.3 283.5 L 443.3 288.1 L 411.1 365.7 L 436.9 398 "
    "L 398 436.9 L 365.7 411.1 L 288.1 443.3 L 283.5 484.3 L 228.5 484.3 L 223.9 443.3 L 146.3 411.1 "
    "L 114 436.9 L 75.1 398 L 100.9 365.7 L 68.7 288.1 L 27.7 283.5 L 27.7 228.5 L 68.7 223.9 "
    "L 100.9 146.3 L 75.1 114 L 114 75.1 L 146.3 100.9 Z "
    "M 326 256 A 70 70 0 1 0 186 256 A 70 70 0 1 0 326 256 Z "
    "M 300 318 L 392 410 A 13 13 0 0 0 410 392 L 318 300 Z";
const char* const clockDial = "M 5 255 A 250 250 0 1 1 505 255 A 250 250 0 1 1 5 255 Z "
                              "M 45 255 A 210 210 0 1 0 465 255 A 210 210 0 1 0 45 255 Z";
// One L-shaped outline for both hands: the long one points up and the short one right.
const char* const clockHands = "240,90 270,90 270,240 380,240 380,270 240,270";
} // namespace SvgArtwork
} // namespace kel
