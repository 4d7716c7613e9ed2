// morvex-generate: writes simple test signals as 32-bit float WAV files.
//
//   morvex-generate clicks|sine|noise OUT.wav [--seconds S] [--rate HZ]
//                   [--channels N] [--interval S] [--frequency HZ] [--level DBFS]
//
// clicks: one-sample impulses every --interval seconds (first at 0);
// sine: a sine at --frequency; noise: white noise (fixed seed, repeatable).

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
    constexpr const char* kUsage =
        "usage: morvex-generate clicks|sine|noise OUT.wav [--seconds S] [--rate HZ] [--channels N]\n"
        "                       [--interval S] [--frequency HZ] [--level DBFS]\n";

    // Returns the exit code 1, so main can report a problem and leave in one statement. A call
    // with too few arguments prints the usage and gives 2 instead.
    int fail (const juce::String& message)
    {
        std::cerr << "morvex-generate: " << message << std::endl;
        return 1;
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.size() < 2)
    {
        std::cerr << kUsage;
        return 2;
    }

    const auto kind = args[0];
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    double seconds = 1.0, rate = 48000.0, interval = 0.5, frequency = 440.0, levelDb = -6.0;
    int channels = 1;

    // Options come in name and value pairs, hence the step of 2. A name left at the end without a
    // value is refused before args[i + 1] is read.
    for (int i = 2; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
            return fail (args[i] + " needs a value");
        // Text that does not start with a number reads as 0, which the range checks below refuse
        // for the length, rate, channel count and interval.
        const auto value = args[i + 1].getDoubleValue();
        if (args[i] == "--seconds") seconds = value;
        else if (args[i] == "--rate") rate = value;
        else if (args[i] == "--channels") channels = (int) value;
        else if (args[i] == "--interval") interval = value;
        else if (args[i] == "--frequency") frequency = value;
        else if (args[i] == "--level") levelDb = value;
        else return fail ("unknown option '" + args[i] + "'");
    }

    if (kind != "clicks" && kind != "sine" && kind != "noise")
        return fail ("unknown signal '" + kind + "' (clicks, sine or noise)");
    if (seconds <= 0 || rate < 1000 || channels < 1 || channels > 64 || interval <= 0)
        return fail ("bad length, rate, channel count or interval");

    const auto length = (int) std::llround (seconds * rate);
    // The default of -6 dB gives a peak of about 0.501.
    const auto gain = (float) juce::Decibels::decibelsToGain (levelDb);
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    juce::Random random (1234);

    for (int i = 0; i < length; ++i)
    {
        float v = 0.0f;
        if (kind == "clicks")
        {
            // The default 0.5 s at 48000 Hz gives a step of 24000, so a one-second file has clicks
            // at samples 0 and 24000. The minimum of 1 keeps the modulo from dividing by zero when
            // the interval rounds to no samples.
            const auto step = std::max<juce::int64> (1, std::llround (interval * rate));
            v = (i % step) == 0 ? gain : 0.0f;
        }
        else if (kind == "sine")
            v = gain * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
        else
            v = gain * (random.nextFloat() * 2.0f - 1.0f);

        // The value is computed once per frame, so the channels are identical, noise included.
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }

    // A JUCE file stream appends to an existing file, so the old one has to go first. This comes
    // after the argument checks, so a refused command leaves it in place.
    out.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = out.createOutputStream();
    if (stream == nullptr)
        return fail ("cannot write '" + args[1] + "'");
    // At 32 bits JUCE's WAV writer stores floats. The stream stays with its unique_ptr until a
    // writer exists, so it is still freed if creation fails.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, length))
        return fail ("cannot write '" + args[1] + "'");
    return 0;
}
