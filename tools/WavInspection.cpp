/*
 * Classifies a file by its first twelve bytes, then hops from chunk header to chunk header,
 * collecting the format and the size of the audio without reading the audio itself. At most 40
 * bytes of a chunk's body are read, so no size found in the file decides how much memory is used.
 * A broken rule sets `problem` and returns at once, while a failed read only ends the walk and
 * leaves the verdict to the checks after the loop. The helpers keep no state and do not check
 * lengths, so their callers make sure that enough bytes are there.
 */
#include "WavInspection.h"

#include <cstring>

namespace
{
    juce::uint32 le32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint16 le16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint64 le64 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt64 (p); }
    bool named (const juce::uint8* p, const char* fourCC) { return std::memcmp (p, fourCC, 4) == 0; }

    // Bytes outside printable ASCII become '?', so a damaged chunk name still gives four readable
    // characters in a message.
    juce::String fourCCText (const juce::uint8* p)
    {
        juce::String text;
        for (int i = 0; i < 4; ++i)
            text << (p[i] >= 32 && p[i] < 127 ? juce::String::charToString ((juce::juce_wchar) p[i]) : juce::String ("?"));
        return text;
    }

    /** What a file that is no WAV is, as its first bytes tell; empty when they do not. */
    juce::String kindOfOtherFile (const juce::uint8* b, size_t n)
    {
        // The length goes first in each test, since the file may hold fewer than twelve bytes.
        if (n >= 12 && named (b, "FORM") && (named (b + 8, "AIFF") || named (b + 8, "AIFC")))
            return named (b + 8, "AIFF") ? "an AIFF file" : "an AIFF-C file";
        if (n >= 4 && named (b, "fLaC"))
            return "a FLAC file";
        if (n >= 4 && named (b, "OggS"))
            return "an Ogg file";
        if (n >= 4 && named (b, "caff"))
            return "a CAF file";
        if (n >= 4 && named (b, ".snd"))
            return "a Sun/NeXT (.au) file";
        if (n >= 4 && named (b, "BW64"))
            return "a BW64 file";
        if (n >= 4 && named (b, "riff"))
            return "a Wave64 file";
        if (n >= 4 && named (b, "wvpk"))
            return "a WavPack file";
        if (n >= 4 && named (b, "MThd"))
            return "a MIDI file";
        // The mask keeps the three sync bits and the two layer bits, and 0xe2 is sync plus Layer
        // III: 0xfb & 0xe6 gives 0xe2, whereas 0xf1 gives 0xe0 and does not match.
        if ((n >= 3 && std::memcmp (b, "ID3", 3) == 0) || (n >= 2 && b[0] == 0xff && (b[1] & 0xe6) == 0xe2))
            return "an MP3 file";
        // A RIFF or RF64 file of type WAVE has been accepted before this is called, so the type
        // shown is a different one.
        if (n >= 12 && (named (b, "RIFF") || named (b, "RF64")))
            return "a RIFF file of type '" + fourCCText (b + 8) + "'";
        return {};
    }

    /** The name of a WAV format tag that the renderer does not read. */
    juce::String formatName (juce::uint32 tag, int bits)
    {
        // Tags 1 and 3 come here only with a bit depth that was turned down, for example tag 3
        // with 64 bits as "64-bit float".
        switch (tag)
        {
            case 1:      return juce::String (bits) + "-bit PCM";
            case 3:      return juce::String (bits) + "-bit float";
            case 2:      return "Microsoft ADPCM";
            case 6:      return "A-law";
            case 7:      return juce::String::fromUTF8 ("\xc2\xb5-law");
            case 0x11:   return "IMA ADPCM";
            case 0x31:   return "GSM 6.10";
            case 0x50:   return "MPEG audio";
            case 0x55:   return "MP3";
            case 0x674f: case 0x6750: case 0x6751: case 0x676f: case 0x6770: case 0x6771:
                return "Ogg Vorbis";
            default:     return "format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4);
        }
    }

    constexpr const char* kWhatIsRead = "only PCM (8, 16, 24 or 32-bit) and 32-bit float WAV files are read";

    // The tail of every standard WAVE_FORMAT_EXTENSIBLE sub-format GUID, whose
    // first four bytes are then the format tag; and the framework's ambisonic
    // PCM sub-format, which it reads as PCM.
    constexpr juce::uint8 kStandardGuidTail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    constexpr juce::uint8 kAmbisonicPcmGuid[16] { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                  0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
} // namespace

WavInspection WavInspection::of (const juce::File& file)
{
    WavInspection w;
    juce::FileInputStream in (file);
    if (in.failedToOpen())
    {
        w.problem = in.getStatus().getErrorMessage();
        return w;
    }

    const auto fileSize = (juce::uint64) in.getTotalLength();
    juce::uint8 head[12] {};
    // A negative result from a failed read is raised to 0 before the cast, which would otherwise
    // make it a huge size.
    const auto headSize = (size_t) juce::jmax (0, in.read (head, sizeof (head)));
    const bool rf64 = headSize == 12 && named (head, "RF64") && named (head + 8, "WAVE");
    if (! rf64 && ! (headSize == 12 && named (head, "RIFF") && named (head + 8, "WAVE")))
    {
        const auto kind = kindOfOtherFile (head, headSize);
        w.problem = (kind.isEmpty() ? juce::String ("not a WAV file") : "it is " + kind) + "; " + kWhatIsRead;
        return w;
    }

    // The chunks are walked as the framework's reader walks them: up to the
    // end the RIFF size gives (RF64: its ds64 chunk), each at an even offset.
    juce::uint64 riffEnd = 8 + (juce::uint64) le32 (head + 4);
    juce::uint64 rf64DataSize = 0;
    bool haveFormat = false, haveData = false;
    juce::uint32 tag = 0;
    int bits = 0, bytesPerFrame = 0;
    juce::uint64 dataClaimed = 0, dataHeld = 0;

    // Both limits count: bytes past the RIFF end are ignored, and a chunk header must lie wholly
    // inside the file. The second also keeps `left` below from wrapping under zero.
    for (juce::uint64 pos = 12; pos < riffEnd && pos + 8 <= fileSize;)
    {
        juce::uint8 header[8];
        in.setPosition ((juce::int64) pos);
        if (in.read (header, 8) != 8)
            break;
        const auto start = pos + 8;
        const auto left = fileSize - start;
        juce::uint64 size = le32 (header + 4);

        if (named (header, "data"))
        {
            // In an RF64 file the chunk's own 32-bit size is passed over for the 64-bit one taken
            // from ds64.
            if (rf64)
                size = rf64DataSize;
            haveData = true;
            dataClaimed = size;
            // With 1000 bytes left and 4000 claimed, 1000 are held; at 4 bytes a frame that ends
            // as 1000 frames claimed and 250 held.
            dataHeld = juce::jmin (size, left);
            if (size > left)
                break; // the file ends inside its audio: nothing after it to walk
        }
        else
        {
            if (size > left)
            {
                w.problem = "its '" + fourCCText (header) + "' chunk claims " + juce::String ((juce::int64) size)
                            + " bytes, more than the " + juce::String ((juce::int64) left) + " left in the file";
                return w;
            }

            // 40 bytes reach exactly to the end of an extensible format's GUID (offset 24 plus
            // 16). A shorter chunk leaves the rest zero.
            juce::uint8 body[40] {};
            const auto bodySize = (int) juce::jmin<juce::uint64> (size, sizeof (body));
            if (in.read (body, bodySize) != bodySize)
                break;

            if (rf64 && pos == 12)
            {
                if (! named (header, "ds64") || size < 28)
                {
                    w.problem = "an RF64 file without its ds64 chunk";
                    return w;
                }
                // Replaces the end taken from the 32-bit RIFF field, so the loop's limit changes
                // from here on.
                riffEnd = 8 + le64 (body);
                rf64DataSize = le64 (body + 8);
            }
            else if (named (header, "fmt "))
            {
                if (size < 16)
                {
                    w.problem = "its format chunk is too short";
                    return w;
                }
                haveFormat = true;
                tag = le16 (body);
                w.channels = le16 (body + 2);
                w.sampleRate = (double) le32 (body + 4);
                bits = le16 (body + 14);
                // Worked out from channels and bits, not from the frame size the chunk stores:
                // stereo at 24 bits gives 2 * 24 / 8 = 6.
                bytesPerFrame = w.channels * bits / 8;

                // This tag only says that the real format is in the GUID, so `tag` is replaced
                // before the checks after the loop see it.
                if (tag == 0xfffe)
                {
                    if (size < 40)
                    {
                        w.problem = "its extensible format chunk is too short";
                        return w;
                    }
                    const auto* guid = body + 24;
                    if (std::memcmp (guid, kAmbisonicPcmGuid, 16) == 0)
                        tag = 1;
                    else if (std::memcmp (guid + 4, kStandardGuidTail, 12) == 0)
                        tag = le32 (guid);
                    else
                    {
                        w.problem = "its WAV format is an unknown extensible one; " + juce::String (kWhatIsRead);
                        return w;
                    }
                }
            }
        }
        // An odd size is followed by a pad byte: a 5-byte chunk moves on by 6. Here `size` is at
        // most `left`, so the sum cannot wrap, and each pass advances by at least the 8-byte
        // header.
        pos = start + size + (size & 1);
    }

    if (! haveFormat)
        w.problem = "a WAV file without its format chunk";
    else if (! ((tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (tag == 3 && bits == 32)))
        w.problem = "its WAV format is " + formatName (tag, bits) + "; " + kWhatIsRead;
    else if (! haveData)
        w.problem = "a WAV file without audio data";

    // Zero channels pass the format check but give 0 bytes per frame; the test avoids dividing by
    // that and leaves both counts at 0. The division drops an incomplete last frame.
    if (w.problem.isEmpty() && bytesPerFrame > 0)
    {
        w.framesClaimed = (juce::int64) (dataClaimed / (juce::uint64) bytesPerFrame);
        w.framesHeld = (juce::int64) (dataHeld / (juce::uint64) bytesPerFrame);
    }
    return w;
}
