#pragma once

#include <juce_core/juce_core.h>

/** What a WAV file's header says, read by walking its chunks before the
    framework's reader sees the file: that reader trusts every size it finds
    (it allocates whatever a metadata chunk claims, and reads as many frames as
    the data chunk claims, padding with silence past the end of the file).

    A file the renderer cannot read gets the reason in `problem`: not a WAV
    file (and what it is instead, when its first bytes tell: AIFF, FLAC, Ogg,
    MP3, CAF, Wave64, ...), a WAV format other than PCM of 8, 16, 24 or 32 bits
    or 32-bit float (A-law, µ-law, 64-bit float, ADPCM, ...), a missing format
    or data chunk, or a chunk other than the data that claims more bytes than
    the file has left. The numbers are as stored (65 535 channels reads as
    that); the caller checks them against its own ranges. Any thread. */
struct WavInspection
{
    juce::String problem;           ///< empty when the framework's reader may have the file
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 framesClaimed = 0;  ///< the frames the data chunk's size claims
    juce::int64 framesHeld = 0;     ///< the frames of those that the file holds

    static WavInspection of (const juce::File& file);
};
