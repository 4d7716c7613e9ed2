#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tnmx::test
{

/** A fresh folder under the system temp folder, removed with its contents.
    Its name is unique across the test processes that run at the same time. */
struct TempFolder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("morvex-test-" + juce::Uuid().toString());

    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }

    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
};

/** Writes `buffer` as a 32-bit float WAV file. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct WavContents
{
    juce::AudioBuffer<float> buffer;
    double rate = 0;
    bool ok = false;
};

/** Reads a whole WAV file. */
inline WavContents readWav (const juce::File& file)
{
    WavContents w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return w;
    w.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    w.ok = reader->read (&w.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    w.rate = reader->sampleRate;
    return w;
}

} // namespace tnmx::test
