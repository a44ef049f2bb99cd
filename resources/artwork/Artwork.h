/*
 * Gives the embedded images and font short names in one namespace, each as a pointer to the bytes
 * plus a separate byte count. Code that decodes an asset needs both halves, and nothing but the
 * matching names ties them together.
 */
#pragma once

#include <DuzoduArtworkData.h>

// The editor's compiled-in images (PNG) and the preset bar's font (TrueType).
namespace resources
{
    // Being inline, these references can sit in a header included by several source files and
    // still be one object each. The data belongs to the program image, so users must not free it.
    inline const char* const& backgroundPng = DuzoduArtworkData::background_png;
    inline const char* const& saveButtonPng = DuzoduArtworkData::saveButton_png;
    inline const char* const& deleteButtonPng = DuzoduArtworkData::deleteButton_png;
    inline const char* const& previousButtonPng = DuzoduArtworkData::previousButton_png;
    inline const char* const& nextButtonPng = DuzoduArtworkData::nextButton_png;
    inline const char* const& tStereOSwitchPng = DuzoduArtworkData::tStereOSwitch_png;
    inline const char* const& fastSloWSwitchPng = DuzoduArtworkData::fastSloWSwitch_png;
    inline const char* const& biasOnOfFSwitchPng = DuzoduArtworkData::biasOnOfFSwitch_png;
    inline const char* const& linkOnOfFSwitchPng = DuzoduArtworkData::linkOnOfFSwitch_png;
    // From here on the image names drop the Png suffix, and their sizes follow suit:
    // largeKnobStrip goes with largeKnobStripSize.
    inline const char* const& largeKnobStrip = DuzoduArtworkData::largeKnobStrip_png;
    inline const char* const& mediumKnobStrip = DuzoduArtworkData::mediumKnobStrip_png;
    inline const char* const& smallKnobStripA = DuzoduArtworkData::smallKnobStripA_png;
    inline const char* const& smallKnobStripB = DuzoduArtworkData::smallKnobStripB_png;
    inline const char* const& threeStepKnobStrip = DuzoduArtworkData::threeStepKnobStrip_png;
    inline const char* const& meterStrip = DuzoduArtworkData::meterStrip_png;
    inline const char* const& presetFont = DuzoduArtworkData::presetFont_ttf;

    // The count cannot be found with strlen, because binary data contains zero bytes: a PNG has an
    // 8-byte signature followed by a length field starting with zero, so strlen would return 8.
    // The constexpr also requires the data header to expose each size as a compile-time constant.
    constexpr int backgroundPngSize = DuzoduArtworkData::background_pngSize;
    constexpr int saveButtonPngSize = DuzoduArtworkData::saveButton_pngSize;
    constexpr int deleteButtonPngSize = DuzoduArtworkData::deleteButton_pngSize;
    constexpr int previousButtonPngSize = DuzoduArtworkData::previousButton_pngSize;
    constexpr int nextButtonPngSize = DuzoduArtworkData::nextButton_pngSize;
    constexpr int tStereOSwitchPngSize = DuzoduArtworkData::tStereOSwitch_pngSize;
    constexpr int fastSloWSwitchPngSize = DuzoduArtworkData::fastSloWSwitch_pngSize;
    constexpr int biasOnOfFSwitchPngSize = DuzoduArtworkData::biasOnOfFSwitch_pngSize;
    constexpr int linkOnOfFSwitchPngSize = DuzoduArtworkData::linkOnOfFSwitch_pngSize;
    constexpr int largeKnobStripSize = DuzoduArtworkData::largeKnobStrip_pngSize;
    constexpr int mediumKnobStripSize = DuzoduArtworkData::mediumKnobStrip_pngSize;
    constexpr int smallKnobStripASize = DuzoduArtworkData::smallKnobStripA_pngSize;
    constexpr int smallKnobStripBSize = DuzoduArtworkData::smallKnobStripB_pngSize;
    constexpr int threeStepKnobStripSize = DuzoduArtworkData::threeStepKnobStrip_pngSize;
    constexpr int meterStripSize = DuzoduArtworkData::meterStrip_pngSize;
    // Comes from the _ttf entry, unlike the _png sizes above; a size paired with another asset's
    // pointer would still compile.
    constexpr int presetFontSize = DuzoduArtworkData::presetFont_ttfSize;
}
