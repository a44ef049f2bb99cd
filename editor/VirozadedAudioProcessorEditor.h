#pragma once

#include "editor/FilmStripLookAndFeel.h"
#include "editor/ImageButtons.h"
#include "editor/PresetBox.h"
#include "editor/PresetLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VirozadedAudioProcessor;

// The plug-in's window: an image panel designed on a 3840 x 2160 canvas, every
// control placed in design units and scaled by one ratio, which the editor keeps
// in a settings file so the next editor opens at the same size.
class VirozadedAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    static constexpr int DesignWidth = 3840;
    static constexpr int DesignHeight = 2160;
    static constexpr double defaultSizeRatio = 0.35;

    explicit VirozadedAudioProcessorEditor (VirozadedAudioProcessor& owner);
    ~VirozadedAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Where the settings file lives instead of the system's folders; an empty
    // file brings the system's folders back. For tests, which must not write there.
    static void setSettingsFolder (const juce::File& folder);

private:
    // The band knobs are bound but never added to the editor; the tests reach them through this.
    friend struct EditorInspector;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void onSaveClicked();
    void onDeleteClicked();
    void onPreviousClicked();
    void onNextClicked();
    void onPreDriveChanged();
    void setUpSettings();
    void drawBackground (juce::Graphics& g) const;
    juce::PropertiesFile* settingsFile();
    double readSizeRatio();

    juce::Image backgroundImage;
    juce::Image scaledBackground;   // the background as the last paint drew it, while the size and scale stay
    float scaledBackgroundScale = 0.0f;
    VirozadedAudioProcessor& audioProcessor;
    PresetBox presetBox;

    CustomLookAndFeel customLookAndFeel;
    CustomLookAndFeel2 customLookAndFeel2;
    CustomLookAndFeel2b customLookAndFeel2b;
    CustomLookAndFeel3 customLookAndFeel3;
    CustomLookAndFeel3b customLookAndFeel3b;
    CustomLookAndFeel5 customLookAndFeel5;
    PresetLookAndFeel presetLookAndFeel;

    VavuvadavSimpleButton saveButton { "Save Button" };
    VavuvadavSimpleButton deleteButton { "Delete Button" };
    VavuvadavSimpleButton previousPresetButton { "Previous Preset Button" };
    VavuvadavSimpleButton nextPresetButton { "Next Preset Button" };

    Brasstogglebutton tStereOButton { "tStereO Button" };
    Brasstogglebutton fastSloWButton { "fastSloW Button" };
    Brasstogglebutton biasOnOfFButton { "biasOnOfF Button" };
    Brasstogglebutton linkOnOfFButton { "linkOnOfF Button" };

    // Each stays the inverse of its switch's state.
    bool tStereOFlag = false;
    bool fastSloWFlag = false;
    bool biasOnOfFFlag = false;
    bool linkOnOfFFlag = false;

    std::unique_ptr<juce::Slider> highBandSlider, lowBandSlider, preDriveSlider, postGainSlider, inTrimGainSlider, outTrimGainSlider;

    std::unique_ptr<SliderAttachment> highBandAttachment, lowBandAttachment, preDriveAttachment, postGainAttachment,
        inTrimGainAttachment, outTrimGainAttachment;
    std::unique_ptr<ButtonAttachment> tStereOAttachment, fastSloWAttachment, biasOnOfFAttachment, linkOnOfFAttachment;

    // False while a settings file that JUCE must not read is in the way.
    bool settingsCanBeOpened = false;
    juce::ApplicationProperties editorSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirozadedAudioProcessorEditor)
};
