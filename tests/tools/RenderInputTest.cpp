// morvex-render's input: a WAV header is checked before the framework's
// reader trusts it, a file cut short renders what it holds, and a file it
// cannot read is named for what it is.

#include "support/RenderRun.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

namespace
{
using tnmx::test::runMorvexRender;
using tnmx::test::TempFolder;

// Writes the low byte first, as WAV files store numbers: 48000 (0xBB80) becomes 80 BB. It
// overwrites in place, so the block must already reach past `at + 1`.
void put16 (juce::MemoryBlock& b, size_t at, juce::uint16 v)
{
    b[at] = (char) (v & 0xff);
    b[at + 1] = (char) (v >> 8);
}

// The same byte order for four bytes; the block must already hold them.
void put32 (juce::MemoryBlock& b, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
}

// Grows the block by four bytes and then fills them, since put32 cannot extend it.
void append32 (juce::MemoryBlock& b, juce::uint32 v)
{
    b.setSize (b.getSize() + 4);
    put32 (b, b.getSize() - 4, v);
}

/** A hand-made WAV: "fmt " of 16 bytes with these fields, then `extra` (more
    chunks, as raw bytes), then a data chunk of `dataBytes` zero bytes. */
juce::MemoryBlock wavBytes (juce::uint16 tag, juce::uint16 channels, juce::uint32 rate, juce::uint16 bits,
                            juce::uint32 dataBytes, const juce::MemoryBlock& extra = {})
{
    juce::MemoryBlock b;
    b.append ("RIFF", 4);
    // A placeholder for the RIFF size, which is known only once all the chunks are in; the last
    // put32 fills it.
    append32 (b, 0);
    b.append ("WAVEfmt ", 8);
    append32 (b, 16);
    // The 16 bytes of fields start at offset 20: 12 for RIFF, size and WAVE, then 8 for the "fmt "
    // header. Every offset below counts from the start of the file.
    b.setSize (b.getSize() + 16, true);
    put16 (b, 20, tag);
    put16 (b, 22, channels);
    put32 (b, 24, rate);
    // Bytes per second: 48000 Hz, 2 channels and 32 bits give 384000. With 65535 channels the
    // unsigned product wraps round, which does no harm as that case is about the channel count.
    put32 (b, 28, rate * channels * bits / 8);
    // Bytes per frame, rounded down: 2 channels of 32 bits give 8, one of 12 bits gives 1 and one
    // of 4 bits gives 0.
    put16 (b, 32, (juce::uint16) (channels * bits / 8));
    put16 (b, 34, bits);
    b.append (extra.getData(), extra.getSize());
    b.append ("data", 4);
    append32 (b, dataBytes);
    // No padding byte is added, so `dataBytes` should be even, as chunks in a RIFF file start at
    // even offsets.
    b.setSize (b.getSize() + dataBytes, true);
    // The RIFF size leaves out the first 8 bytes, which are the "RIFF" name and the size field
    // itself.
    put32 (b, 4, (juce::uint32) b.getSize() - 8);
    return b;
}

/** A chunk header claiming `size` bytes, followed by 16 bytes of it. */
juce::MemoryBlock chunkClaiming (const char* name, juce::uint32 size)
{
    // The 16 bytes are there whatever `size` says, which lets a test claim far more than the file
    // holds without making a large file.
    juce::MemoryBlock b (name, 4);
    append32 (b, size);
    b.setSize (b.getSize() + 16, true);
    return b;
}

/** Where a chunk's header starts in a WAV file's bytes. */
size_t chunkAt (const juce::MemoryBlock& b, const char* name)
{
    // The first chunk follows the 12 bytes of RIFF, size and WAVE. The loop goes on only while a
    // full 8-byte chunk header fits in what is left.
    for (size_t pos = 12; pos + 8 <= b.getSize();)
    {
        if (std::memcmp (b.begin() + pos, name, 4) == 0)
            return pos;
        const auto size = juce::ByteOrder::littleEndianInt (b.begin() + pos + 4);
        // A chunk of odd size is followed by one padding byte: size 25 moves on by 8 + 25 + 1 =
        // 34.
        pos += 8 + size + (size & 1);
    }
    // No chunk can start at 0, as the search begins at 12, so 0 means not found.
    return 0;
}

TEST (RenderInput, HeadersAreCheckedBeforeTheReaderTrustsThem)
{
    TempFolder tmp;
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* message; // after "morvex-render: "; $ is the input's path
    };
    // The bytes left are counted from the end of the chunk's header. For bext that is its own 16,
    // the data chunk's 8-byte header and 9600 bytes of data: 9624. The inst case has no data, so
    // 16 + 8 = 24 are left and a claim of 25 is the smallest that is too long.
    const Case cases[] {
        { "a rate above the range", wavBytes (3, 2, 1000000, 32, 9600),
          "unsupported sample rate 1000000 Hz in '$' (8000 to 768000 Hz)" },
        { "a rate below the range", wavBytes (3, 2, 4000, 32, 9600),
          "unsupported sample rate 4000 Hz in '$' (8000 to 768000 Hz)" },
        { "65 535 channels", wavBytes (3, 65535, 48000, 32, 9600), "unsupported channel count 65535 in '$' (1 to 12)" },
        { "no channel", wavBytes (1, 0, 48000, 16, 9600), "unsupported channel count 0 in '$' (1 to 12)" },
        { "a 4 GB bext chunk", wavBytes (3, 2, 48000, 32, 9600, chunkClaiming ("bext", 0xffffffffu)),
          "cannot read input '$': its 'bext' chunk claims 4294967295 bytes, more than the 9624 left in the file" },
        { "a 4 GB cue chunk", wavBytes (3, 2, 48000, 32, 9600, chunkClaiming ("cue ", 0xfffffff0u)),
          "cannot read input '$': its 'cue ' chunk claims 4294967280 bytes, more than the 9624 left in the file" },
        { "a 4 GB smpl chunk", wavBytes (1, 1, 48000, 16, 9600, chunkClaiming ("smpl", 0x80000000u)),
          "cannot read input '$': its 'smpl' chunk claims 2147483648 bytes, more than the 9624 left in the file" },
        { "an inst chunk one byte too long", wavBytes (1, 1, 48000, 16, 0, chunkClaiming ("inst", 25)),
          "cannot read input '$': its 'inst' chunk claims 25 bytes, more than the 24 left in the file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = tmp / "in.wav";
        ASSERT_TRUE (in.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto run = runMorvexRender ({ in.getFullPathName(), (tmp / "out.wav").getFullPathName() });
        EXPECT_NE (run.exitCode, 0);
        // The whole output is compared, so any further line would fail the test.
        EXPECT_EQ (run.output, "morvex-render: " + juce::String (c.message).replace ("$", in.getFullPathName()));
        EXPECT_FALSE ((tmp / "out.wav").exists());
    }
}

// A file cut short (a recording that stopped, a copy that did not finish)
// renders the frames it holds and says so; it is not padded with silence to
// the length its header claims, however long that is.
TEST (RenderInput, AFileCutShortRendersWhatItHoldsAndSaysSo)
{
    TempFolder tmp;
    // Counting from i + 1 keeps every sample off zero, so silence used as padding could not pass
    // for the ramp. The second channel is the first times -0.5, which tells the two apart.
    juce::AudioBuffer<float> ramp (2, 4800);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
            ramp.setSample (c, i, (float) (i + 1) / 4800.0f * (c == 0 ? 1.0f : -0.5f));
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "whole.wav", ramp, 48000));
    juce::MemoryBlock whole;
    ASSERT_TRUE ((tmp / "whole.wav").loadFileAsData (whole));
    const auto data = chunkAt (whole, "data");
    ASSERT_GT (data, 0u);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int framesHeld, framesClaimed;
    };
    // Keeps everything up to the data chunk, its 8-byte header and 2400 frames of 8 bytes (two
    // 32-bit samples). The header still claims all 4800 frames.
    juce::MemoryBlock half (whole.getData(), data + 8 + 2400 * 8);
    // Here the audio is complete and just the sizes are raised: the data chunk claims 480000
    // frames, or 3840000 bytes, and the RIFF size is changed to agree with it.
    juce::MemoryBlock claimsMore (whole);
    put32 (claimsMore, data + 4, 480000 * 8);
    put32 (claimsMore, 4, (juce::uint32) (data + 480000 * 8));
    // 1000 whole frames and 5 of the 8 bytes of the next one. The partial frame is dropped, so
    // 1000 are expected.
    juce::MemoryBlock oddCut (whole.getData(), data + 8 + 1000 * 8 + 5); // inside a frame
    const Case cases[] {
        { "cut in half", half, 2400, 4800 },
        { "a header claiming 100 times the file", claimsMore, 4800, 480000 },
        { "cut inside a frame", oddCut, 1000, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = tmp / "in.wav";
        ASSERT_TRUE (in.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Bypass passes the samples through unchanged, so the output can be compared with the ramp
        // directly.
        const auto run = runMorvexRender ({ in.getFullPathName(), (tmp / "out.wav").getFullPathName(), "--set", "bypass=on" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.output, "morvex-render: warning: '" + in.getFullPathName() + "' holds " + juce::String (c.framesHeld)
                                   + " of the " + juce::String (c.framesClaimed)
                                   + " frames its header claims; rendering those");

        const auto out = tnmx::test::readWav (tmp / "out.wav");
        ASSERT_TRUE (out.ok);
        // Checked before the samples, so that the loop below cannot read past the end of a shorter
        // output.
        ASSERT_EQ (out.buffer.getNumSamples(), c.framesHeld);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.framesHeld; ++i)
                ASSERT_EQ (out.buffer.getSample (ch, i), ramp.getSample (ch, i)) << ch << " " << i;
    }

    // The whole file says nothing.
    const auto run = runMorvexRender ({ (tmp / "whole.wav").getFullPathName(), (tmp / "out.wav").getFullPathName() });
    // The counterpart of the cases above: a file whose header is right must not cause a warning.
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.output, "");
}

TEST (RenderInput, AFileItCannotReadIsNamedForWhatItIs)
{
    TempFolder tmp;

    // Filled in the inner block below. The writer has to be destroyed before these bytes are used,
    // because that is when the AIFF header gets its final sizes and the stream trims the block to
    // what was written.
    juce::MemoryBlock aiff;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (aiff, false);
        juce::AiffAudioFormat format;
        // The writer takes over the stream only when it is created successfully. Until that is
        // checked the unique_ptr keeps it, so a failure here does not leak it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release(); // the writer owns it now
        juce::AudioBuffer<float> silence (2, 480);
        silence.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, 480));
    }
    // The length is given because the text contains zero bytes, which would end an ordinary string
    // early. Just the opening bytes are real; the rest, up to 64, is zeros, so the format has to
    // be recognised from the start of the file.
    juce::MemoryBlock flac ("fLaC\0\0\0\x22", 8);
    flac.setSize (64, true);
    juce::MemoryBlock ogg ("OggS\0\x02", 6);
    ogg.setSize (64, true);
    juce::MemoryBlock text ("not audio at all", 16);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* format;
    };
    // The WAV cases differ in format tag and bit depth, and the two count together: 16 bits are
    // read as PCM (tag 1) but refused as float (tag 3).
    const Case cases[] {
        { "AIFF", aiff, "it is an AIFF file" },
        { "FLAC", flac, "it is a FLAC file" },
        { "Ogg", ogg, "it is an Ogg file" },
        { "A-law", wavBytes (6, 1, 8000, 8, 800), "its WAV format is A-law" },
        { "mu-law", wavBytes (7, 1, 8000, 8, 800), "its WAV format is \xc2\xb5-law" },
        { "64-bit float", wavBytes (3, 2, 48000, 64, 1600), "its WAV format is 64-bit float" },
        { "16-bit float", wavBytes (3, 2, 48000, 16, 1600), "its WAV format is 16-bit float" },
        { "12-bit PCM", wavBytes (1, 1, 48000, 12, 1500), "its WAV format is 12-bit PCM" },
        { "IMA ADPCM", wavBytes (0x11, 1, 48000, 4, 1600), "its WAV format is IMA ADPCM" },
        { "text", text, "not a WAV file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case is stored under the same .wav name, so the extension gives no hint and the
        // message must come from the contents.
        const auto in = tmp / "in.wav";
        ASSERT_TRUE (in.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto run = runMorvexRender ({ in.getFullPathName(), (tmp / "out.wav").getFullPathName() });
        EXPECT_NE (run.exitCode, 0);
        // The mu-law text holds the two UTF-8 bytes of the micro sign, so it is decoded explicitly
        // instead of being taken as plain ASCII.
        EXPECT_EQ (run.output, "morvex-render: cannot read input '" + in.getFullPathName() + "': "
                                   + juce::String::fromUTF8 (c.format)
                                   + "; only PCM (8, 16, 24 or 32-bit) and 32-bit float WAV files are read");
        EXPECT_FALSE ((tmp / "out.wav").exists());
    }
}

} // namespace
