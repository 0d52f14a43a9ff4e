#pragma once

#include "text/KelString.h"

namespace kel
{
class XmlElement;
struct ColorRGBA;

/**
    The library's built-in icons, each made on demand as an SVG document: a new XmlElement tree
    that the caller owns, or its text. No state: every call builds a new tree.
*/
class SvgResources
{
public:
    enum class Type : int
    {
        ListenerFront = 0,
        ListenerFrontWithHeadphones,
        ListenerTop,
        ListenerTopWithHeadphones,
        ListenerRight,
        MagnifyingGlass,
        PadLock,
        PadUnLock,
        PadLock2,
        PadUnLock2,
        PadLock3,
        PadUnLock3,
        PlusButton,
        MinusButton,
        CrossButton,
        CautionButton,
        CloudUploading,
        CloudDownloading,
        PowerButton,
        RefreshArrow1,
        RefreshArrow2,
        ZoomOut,
        ZoomIn,
        Notepad,
        GearWithWrench,
        Clock
    };

    /** A new tree for the icon (the clock painted black); null for a value outside the enumeration. */
    static XmlElement* CreateSvgFor(const Type& type);
    /** The icon's SVG document as text; empty for a value outside the enumeration. */
    static String GetSvgFor(const Type& type);

    /** The document text of the tree (UTF-8, with the XML header), which is then deleted; null gives "". */
    static String toString(XmlElement* tree);

    /** A new "svg" root element of that canvas size. */
    static XmlElement* getDefaultSvgHeader(double width, double height);
    static XmlElement* getDefaultSvgHeader(const String& width, const String& height);

    static XmlElement* CreateSvgForListenerFront();
    static XmlElement* CreateSvgForListenerFrontWithHeadphones();
    static XmlElement* CreateSvgForListenerTop();
    static XmlElement* CreateSvgForListenerTopWithHeadphones();
    static XmlElement* CreateSvgForListenerRight();
    static XmlElement* CreateSvgForMagnifyingGlass();
    static XmlElement* CreateSvgForPadLock();
    static XmlElement* CreateSvgForPadUnLock();
    static XmlElement* CreateSvgForPadLock2();
    static XmlElement* CreateSvgForPadUnLock2();
    static XmlElement* CreateSvgForPadLock3();
    static XmlElement* CreateSvgForPadUnLock3();
    static XmlElement* CreateSvgForPlusButton();
    static XmlElement* CreateSvgForMinusButton();
    static XmlElement* CreateSvgForCrossButton();
    static XmlElement* CreateSvgForCautionButton();
    static XmlElement* CreateSvgForCloudUploading();
    static XmlElement* CreateSvgForCloudDownloading();
    static XmlElement* CreateSvgForPowerButton();
    static XmlElement* CreateSvgForRefreshArrow1();
    static XmlElement* CreateSvgForRefreshArrow2();
    static XmlElement* CreateSvgForZoomOut();
    static XmlElement* CreateSvgForZoomIn();
    static XmlElement* CreateSvgForNotepad();
    static XmlElement* CreateSvgForGearWithWrench();
    /** The clock, its dial and hands painted in the colour. */
    static XmlElement* CreateSvgForClock(const ColorRGBA& colour);
};
} // namespace kel
