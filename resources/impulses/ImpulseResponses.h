/*
 * Gives the impulse data and sizes names in one namespace. The pointers are references, so each
 * use reads the DuzoduImpulseData pointer itself, not a copy set at start-up. Pass each with its
 * size: WAV bytes can contain zeros.
 */
#pragma once

#include <DuzoduImpulseData.h>

// The four impulse responses: RIFF/WAVE files, 24-bit integer PCM at 44,100 Hz.
namespace resources
{
    inline const char* const& irMono487Wav = DuzoduImpulseData::irMono487_wav;
    inline const char* const& irStereo487Wav = DuzoduImpulseData::irStereo487_wav;
    inline const char* const& irMono582Wav = DuzoduImpulseData::irMono582_wav;
    inline const char* const& irStereo582Wav = DuzoduImpulseData::irStereo582_wav;

    constexpr int irMono487WavSize = DuzoduImpulseData::irMono487_wavSize;
    constexpr int irStereo487WavSize = DuzoduImpulseData::irStereo487_wavSize;
    constexpr int irMono582WavSize = DuzoduImpulseData::irMono582_wavSize;
    constexpr int irStereo582WavSize = DuzoduImpulseData::irStereo582_wavSize;
} // namespace resources
