// Writes the four compiled-in impulse responses into the folder given as the only
// argument: irMono487.wav, irStereo487.wav, irMono582.wav and irStereo582.wav.
//
// Each channel is a short minimum-phase colouration: the impulse response of a
// cascade of second-order sections (a broad low-mid peak for warmth, a high-shelf
// cut and a low-pass for the top end), every one with its poles and zeros inside
// the unit circle, so the response starts at once and rings out with no pre-echo.
// It is faded out over its last quarter and scaled to a fixed gain on white noise
// (the sum of its squared samples). The 487-frame pair sits near 0 dB, so the chain
// at its defaults is about unity; the 582-frame pair is 7.5 dB louder, which the
// fast/slow switch's -7.5 dB output offset levels out. A minimum-phase response
// puts its energy into its first samples, so that much level with every sample
// within -1 dBFS needs the energy spread out: the warmth peak is strong and the
// top end rolls off early, which softens the start. Stereo channels differ
// slightly from each other.
//
// File layout, byte for byte: a canonical 44-byte RIFF/WAVE header (PCM, 24-bit,
// 44,100 Hz), the interleaved samples (plus a pad byte when their length is odd),
// and a LIST/INFO chunk naming the response and this generator, whose comment is
// padded so that each file has its fixed size. JUCE's WAV writer always puts
// metadata before the samples and adds a JUNK chunk, so the chunks are written
// here with JUCE's streams; JUCE's WAV reader then checks every file.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int bitsPerSample = 24;
    constexpr int bytesPerSample = bitsPerSample / 8;
    constexpr double fullScale = 8388608.0; // 2^23
    constexpr double pi = 3.14159265358979323846;

    struct ChannelDesign
    {
        double warmthHz, warmthQ, warmthDb;
        double shelfHz, shelfDb;
        double lowPassHz, lowPassQ;
    };

    struct ResponseDesign
    {
        const char* name;
        int numFrames;
        int fileSize;
        double noiseGainDb;
        std::vector<ChannelDesign> channels;
    };

    // Normalised by a0.
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };

    Biquad normalise (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    // The usual bilinear-transform designs of a peaking filter, a high shelf
    // (slope 1) and a second-order low-pass.
    Biquad makePeak (double frequency, double q, double gainDb)
    {
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto w = 2.0 * pi * frequency / sampleRate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto cosW = std::cos (w);

        return normalise (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a);
    }

    Biquad makeHighShelf (double frequency, double gainDb)
    {
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto w = 2.0 * pi * frequency / sampleRate;
        const auto cosW = std::cos (w);
        const auto alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
        const auto twoRootAAlpha = 2.0 * std::sqrt (a) * alpha;

        return normalise (a * ((a + 1.0) + (a - 1.0) * cosW + twoRootAAlpha),
                          -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
                          a * ((a + 1.0) + (a - 1.0) * cosW - twoRootAAlpha),
                          (a + 1.0) - (a - 1.0) * cosW + twoRootAAlpha,
                          2.0 * ((a - 1.0) - (a + 1.0) * cosW),
                          (a + 1.0) - (a - 1.0) * cosW - twoRootAAlpha);
    }

    Biquad makeLowPass (double frequency, double q)
    {
        const auto w = 2.0 * pi * frequency / sampleRate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto cosW = std::cos (w);

        return normalise ((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
    }

    void filterInPlace (std::vector<double>& signal, const Biquad& f)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        for (auto& sample : signal)
        {
            const auto x = sample;
            const auto y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sample = y;
        }
    }

    // The channel's samples as 24-bit integers.
    std::vector<int> designChannel (const ChannelDesign& design, int numFrames, double noiseGainDb)
    {
        std::vector<double> response ((size_t) numFrames, 0.0);
        response[0] = 1.0;

        filterInPlace (response, makePeak (design.warmthHz, design.warmthQ, design.warmthDb));
        filterInPlace (response, makeHighShelf (design.shelfHz, design.shelfDb));
        filterInPlace (response, makeLowPass (design.lowPassHz, design.lowPassQ));

        // A raised-cosine fade over the last quarter, so the cut leaves no step.
        const auto fadeLength = numFrames / 4;
        const auto fadeStart = numFrames - fadeLength;

        for (int n = fadeStart; n < numFrames; ++n)
            response[(size_t) n] *= 0.5 * (1.0 + std::cos (pi * (double) (n - fadeStart + 1) / (double) fadeLength));

        double energy = 0.0;

        for (auto sample : response)
            energy += sample * sample;

        const auto scale = std::sqrt (std::pow (10.0, noiseGainDb / 10.0) / energy);

        std::vector<int> quantised;
        quantised.reserve (response.size());

        for (auto sample : response)
            quantised.push_back ((int) juce::jlimit (-fullScale, fullScale - 1.0, (double) std::lround (sample * scale * fullScale)));

        return quantised;
    }

    juce::String describe (const ResponseDesign& response)
    {
        juce::String text;
        text << "Minimum-phase colouration, " << response.numFrames << " frames at 44.1 kHz, 24-bit, "
             << juce::String (response.noiseGainDb, 1) << " dB on white noise.";

        for (size_t c = 0; c < response.channels.size(); ++c)
        {
            const auto& d = response.channels[c];
            text << " Channel " << (int) c + 1 << ": peak " << juce::String (d.warmthHz, 0) << " Hz "
                 << juce::String (d.warmthDb, 1) << " dB Q " << juce::String (d.warmthQ, 2)
                 << ", high shelf " << juce::String (d.shelfHz, 0) << " Hz " << juce::String (d.shelfDb, 1)
                 << " dB, low-pass " << juce::String (d.lowPassHz, 0) << " Hz Q " << juce::String (d.lowPassQ, 2) << ".";
        }

        return text;
    }

    void writeChunkId (juce::OutputStream& out, const char* id)
    {
        out.write (id, 4);
    }

    // An INFO entry: its text and a NUL, padded to an even length.
    void writeInfoEntry (juce::OutputStream& out, const char* id, const juce::String& text)
    {
        const auto bytes = text.toStdString();
        const auto size = (int) bytes.size() + 1;
        writeChunkId (out, id);
        out.writeInt (size);
        out.write (bytes.data(), bytes.size());
        out.writeByte (0);

        if ((size & 1) != 0)
            out.writeByte (0);
    }

    int infoEntrySize (const juce::String& text)
    {
        const auto size = (int) text.getNumBytesAsUTF8() + 1;
        return 8 + size + (size & 1);
    }

    bool makeFile (const ResponseDesign& response, juce::MemoryBlock& result)
    {
        const auto numChannels = (int) response.channels.size();
        std::vector<std::vector<int>> samples;

        for (const auto& channel : response.channels)
            samples.push_back (designChannel (channel, response.numFrames, response.noiseGainDb));

        const auto blockAlign = numChannels * bytesPerSample;
        const auto dataSize = response.numFrames * blockAlign;

        juce::MemoryOutputStream out (result, false);
        writeChunkId (out, "RIFF");
        out.writeInt (response.fileSize - 8);
        writeChunkId (out, "WAVE");

        writeChunkId (out, "fmt ");
        out.writeInt (16);
        out.writeShort (1); // integer PCM
        out.writeShort ((short) numChannels);
        out.writeInt ((int) sampleRate);
        out.writeInt ((int) sampleRate * blockAlign);
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bitsPerSample);

        writeChunkId (out, "data");
        out.writeInt (dataSize);

        for (int n = 0; n < response.numFrames; ++n)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                char bytes[3];
                juce::ByteOrder::littleEndian24BitToChars (samples[(size_t) c][(size_t) n], bytes);
                out.write (bytes, 3);
            }
        }

        if ((dataSize & 1) != 0)
            out.writeByte (0);

        const juce::String title (response.name);
        const juce::String software ("duzodu_irgen (tools/irgen)");
        const auto listSize = response.fileSize - (int) out.getPosition() - 8;
        const auto commentSize = listSize - 4 - infoEntrySize (title) - infoEntrySize (software) - 8;
        auto comment = describe (response);

        // The comment fills the chunk exactly: its text, spaces, then one NUL.
        if (commentSize < (int) comment.getNumBytesAsUTF8() + 1 || (commentSize & 1) != 0)
        {
            std::cerr << response.name << ": no room for the INFO chunk\n";
            return false;
        }

        comment = comment.paddedRight (' ', commentSize - 1);

        writeChunkId (out, "LIST");
        out.writeInt (listSize);
        writeChunkId (out, "INFO");
        writeInfoEntry (out, "INAM", title);
        writeInfoEntry (out, "ISFT", software);
        writeInfoEntry (out, "ICMT", comment);
        out.flush();

        if ((int) result.getSize() != response.fileSize)
        {
            std::cerr << response.name << ": " << result.getSize() << " bytes, expected " << response.fileSize << "\n";
            return false;
        }

        // Read it back as a host would, and compare every sample.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (result, false), true));

        if (reader == nullptr || (int) reader->numChannels != numChannels || reader->sampleRate != sampleRate || (int) reader->bitsPerSample != bitsPerSample || reader->usesFloatingPointData || reader->lengthInSamples != response.numFrames)
        {
            std::cerr << response.name << ": JUCE does not read it back as written\n";
            return false;
        }

        std::vector<std::vector<int>> readBack ((size_t) numChannels, std::vector<int> ((size_t) response.numFrames));
        std::vector<int*> pointers;

        for (auto& channel : readBack)
            pointers.push_back (channel.data());

        pointers.push_back (nullptr);
        reader->read (pointers.data(), numChannels, 0, response.numFrames, false);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int n = 0; n < response.numFrames; ++n)
            {
                // The reader gives 32-bit values: the 24-bit sample in the top bytes.
                if (readBack[(size_t) c][(size_t) n] != (int) ((juce::uint32) samples[(size_t) c][(size_t) n] << 8))
                {
                    std::cerr << response.name << ": sample " << n << " of channel " << c << " reads back differently\n";
                    return false;
                }
            }
        }

        return true;
    }

    std::vector<ResponseDesign> makeDesigns()
    {
        // warmth Hz, Q, dB; high shelf Hz, dB; low-pass Hz, Q
        const ChannelDesign fastCentre{ 300.0, 0.8, 6.0, 5500.0, -4.0, 15000.0, 0.6 };
        const ChannelDesign fastLeft{ 285.0, 0.8, 6.3, 5800.0, -3.8, 15500.0, 0.6 };
        const ChannelDesign fastRight{ 315.0, 0.8, 5.7, 5200.0, -4.2, 14500.0, 0.6 };

        const ChannelDesign slowCentre{ 480.0, 0.6, 12.0, 2500.0, -8.5, 10500.0, 0.72 };
        const ChannelDesign slowLeft{ 460.0, 0.6, 12.3, 2600.0, -8.3, 10800.0, 0.72 };
        const ChannelDesign slowRight{ 500.0, 0.6, 11.7, 2400.0, -8.7, 10200.0, 0.72 };

        // The slow pair's peaks come to about -1.6 dBFS at these levels.
        constexpr double fastGainDb = -2.0;
        constexpr double slowGainDb = fastGainDb + 7.5;

        return {
            { "irMono487", 487, 2210, fastGainDb, { fastCentre } },
            { "irStereo487", 487, 3670, fastGainDb, { fastLeft, fastRight } },
            { "irMono582", 582, 2496, slowGainDb, { slowCentre } },
            { "irStereo582", 582, 4242, slowGainDb, { slowLeft, slowRight } },
        };
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: duzodu_irgen <output folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& design : makeDesigns())
    {
        juce::MemoryBlock bytes;

        if (! makeFile (design, bytes))
            return 1;

        const auto file = folder.getChildFile (juce::String (design.name) + ".wav");

        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << file.getFileName() << ": " << bytes.getSize() << " bytes\n";
    }

    return 0;
}
