/*
 * Writes output so that a regular file appears under its final name only once complete, while
 * pipes and character devices are written in place. OutputFile judges the path on construction,
 * open() hands out a DescriptorOutputStream, and commit() renames the temporary over the target.
 * The stream records its first failure in an error number it shares with its OutputFile, so it
 * must be destroyed before commit() and must not outlive that object. A small slot table lets the
 * signal handler remove temporaries whose destructors will not run.
 */
#include "RenderOutput.h"

#include "RenderFailure.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    //==============================================================================
    // The temporary files being written, for the signal handler: each path is
    // written in full before its slot is armed, and the handler only reads
    // armed slots, unlinks and raises, all async-signal-safe.
    constexpr int kSlots = 4;
    char temporaryPaths[kSlots][PATH_MAX];
    volatile std::sig_atomic_t armed[kSlots];

    // Returns -1 if the path does not fit or the slots are all taken. open() carries on with -1:
    // the file is written as usual, but the handler does not know of it.
    int armSlot (const std::string& path)
    {
        if (path.size() >= PATH_MAX)
            return -1;
        for (int i = 0; i < kSlots; ++i)
        {
            if (armed[i] == 0)
            {
                std::memcpy (temporaryPaths[i], path.c_str(), path.size() + 1);
                // Keeps the compiler from moving the copy below the flag, which would let the
                // handler unlink a half-written path.
                std::atomic_signal_fence (std::memory_order_seq_cst);
                armed[i] = 1;
                return i;
            }
        }
        return -1;
    }

    // Resets the caller's slot to -1, so commit() and the destructor can both call this without
    // freeing a slot that another file has since taken.
    void disarmSlot (int& slot)
    {
        if (slot >= 0)
            armed[slot] = 0;
        slot = -1;
    }

    extern "C" void removeTemporariesAndRaise (int signalNumber)
    {
        for (int i = 0; i < kSlots; ++i)
            if (armed[i] != 0)
                ::unlink (temporaryPaths[i]);
        // SA_RESETHAND has restored the default action; the signal stays
        // blocked until this handler returns, and then ends the process.
        ::raise (signalNumber);
    }

    juce::String reasonFor (int errorNumber) { return juce::String (std::strerror (errorNumber)); }

    std::string absolutePath (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName().toStdString();
    }

    /** The place a path names, for comparing names of files that do not exist
        yet: its folder's real path and its name. */
    std::string placeOf (const std::string& absolute)
    {
        // If /music links to /data/music, "/music/a.wav" becomes "/data/music/a.wav". A file in
        // the root keeps "/" as its folder and yields "//a.wav", which does no harm because
        // results are only compared with each other.
        const auto slash = absolute.find_last_of ('/');
        const auto folder = absolute.substr (0, slash == 0 ? 1 : slash);
        char real[PATH_MAX];
        if (::realpath (folder.c_str(), real) == nullptr)
            return absolute;
        return std::string (real) + "/" + absolute.substr (slash + 1);
    }

    // Two existing files are compared by device and inode, so hard and symbolic links count as the
    // same file. If just one exists they differ.
    bool sameFile (const std::string& a, const std::string& b)
    {
        struct stat sa, sb;
        const bool haveA = ::stat (a.c_str(), &sa) == 0, haveB = ::stat (b.c_str(), &sb) == 0;
        if (haveA && haveB)
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        return ! haveA && ! haveB && placeOf (a) == placeOf (b);
    }
} // namespace

//==============================================================================
DescriptorOutputStream::DescriptorOutputStream (int fileDescriptor, bool canSeek, bool holdsHeader, int& errorNumber)
    : fd (fileDescriptor), seekable (canSeek), holding (holdsHeader), error (errorNumber)
{
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    // A delayed write error may surface only at close; an earlier error is kept because it is
    // nearer the cause.
    if (::close (fd) != 0 && error == 0)
        error = errno;
}

// Continues after short writes: if 600 of 1000 bytes are taken, the next call sends the other 400.
// Once an error is recorded, later calls fail at once.
bool DescriptorOutputStream::writeAll (const void* data, size_t numBytes)
{
    if (error != 0)
        return false;
    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        bytes += written;
        numBytes -= (size_t) written;
    }
    return true;
}

bool DescriptorOutputStream::write (const void* data, size_t numBytes)
{
    if (holding)
        held.append (data, numBytes);
    else if (! dropping && ! writeAll (data, numBytes))
        return false;
    // Held and dropped bytes count too, so the writer sees the position it expects.
    position += (juce::int64) numBytes;
    return true;
}

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    // A seek that does not move must not switch an unseekable stream to dropping.
    if (newPosition == position)
        return true;
    if (seekable)
    {
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            if (error == 0)
                error = errno;
            return false;
        }
    }
    else
    {
        // A stream cannot go back: what the writer writes from here on (its
        // final header) was sent with the right sizes already.
        dropping = true;
    }
    position = newPosition;
    return true;
}

// Needs the audio length in advance, and must be called after the header is written and before the
// audio.
bool DescriptorOutputStream::releaseHeader (juce::uint64 audioBytes)
{
    if (! holding)
        return true;
    holding = false;

    auto* h = static_cast<juce::uint8*> (held.getData());
    const auto size = held.getSize();
    const auto put32 = [] (juce::uint8* p, juce::uint64 n)
    {
        // Sizes beyond 32 bits are capped at the largest value instead of wrapping to a small one.
        const auto v = n <= 0xffffffffu ? (juce::uint32) n : 0xffffffffu;
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (v >> (8 * i));
    };
    if (size >= 12 && std::memcmp (h, "RIFF", 4) == 0)
    {
        // The RIFF size leaves out its own first 8 bytes and includes the pad byte after odd data:
        // a 44-byte header with 1001 audio bytes gives 44 - 8 + 1001 + 1 = 1038, while the data
        // chunk says 1001.
        put32 (h + 4, size - 8 + audioBytes + (audioBytes & 1));
        for (size_t pos = 12; pos + 8 <= size;)
        {
            if (std::memcmp (h + pos, "data", 4) == 0)
            {
                put32 (h + pos + 4, audioBytes);
                break;
            }
            const auto chunkSize = juce::ByteOrder::littleEndianInt (h + pos + 4);
            // Chunks are padded to even length: a 16-byte format chunk at 12 puts the next one at
            // 12 + 8 + 16 = 36.
            pos += 8 + chunkSize + (chunkSize & 1);
        }
    }
    const bool ok = writeAll (h, size);
    held.reset();
    return ok;
}

//==============================================================================
OutputFile::OutputFile (const juce::String& path, const juce::String& whatItIs) : givenPath (path), what (whatItIs)
{
    const auto absolute = absolutePath (path);
    struct stat link, st;
    if (::stat (absolute.c_str(), &st) != 0)
    {
        if (errno != ENOENT)
            refuse (reasonFor (errno));
        // stat follows links and lstat does not, so success here means a dangling link.
        if (::lstat (absolute.c_str(), &link) == 0)
            refuse ("it is a link to nothing");
        target = absolute; // a new name
    }
    else if (S_ISDIR (st.st_mode))
        refuse ("it is a directory");
    else if (S_ISCHR (st.st_mode) || S_ISFIFO (st.st_mode))
    {
        stream = true;
        target = absolute;
    }
    else if (! S_ISREG (st.st_mode))
        refuse (S_ISBLK (st.st_mode) ? "it is a block device" : S_ISSOCK (st.st_mode) ? "it is a socket" : "it is not a file");
    else
    {
        // Root may write any file; a file that nobody may write is still the
        // user's word that it must stay as it is.
        if ((st.st_mode & 0222) == 0 || ::access (absolute.c_str(), W_OK) != 0)
            refuse ("the file is read-only");
        char real[PATH_MAX];
        if (::realpath (absolute.c_str(), real) == nullptr)
            refuse (reasonFor (errno));
        // With links resolved, the rename replaces the file itself and leaves a link to it in
        // place.
        target = real;
        existed = true;
        existingMode = st.st_mode & 07777;
    }
}

OutputFile::~OutputFile()
{
    if (! temporary.empty() && ! committed)
        ::unlink (temporary.c_str());
    disarmSlot (slot);
}

bool OutputFile::isSameFileAs (const juce::String& otherPath) const
{
    return sameFile (target, absolutePath (otherPath));
}

bool OutputFile::isSameFileAs (const OutputFile& other) const
{
    return sameFile (target, other.target);
}

// Does not return; callers rely on the throw to stop them.
void OutputFile::refuse (const juce::String& reason) const
{
    throw Failure { "cannot write " + what + " '" + givenPath + "': " + reason };
}

std::unique_ptr<DescriptorOutputStream> OutputFile::open (bool wavHeader)
{
    jassert (temporary.empty());
    int fd = -1;
    if (stream)
    {
        fd = ::open (target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            refuse (reasonFor (errno));
        return std::make_unique<DescriptorOutputStream> (fd, false, wavHeader, error);
    }

    // The temporary sits beside the target because rename cannot cross file systems.
    const auto slash = target.find_last_of ('/');
    for (int attempt = 0; fd < 0; ++attempt)
    {
        temporary = target.substr (0, slash + 1) + "." + target.substr (slash + 1) + ".tmp-"
                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toStdString();
        slot = armSlot (temporary); // before the file exists, so that no signal can leave it behind
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            // Saved before other calls can change errno. Clearing the name keeps the destructor
            // from unlinking a file that O_EXCL found already there. Name clashes are retried, up
            // to ten attempts in all.
            const auto reason = errno;
            disarmSlot (slot);
            temporary.clear();
            if (reason != EEXIST || attempt > 8)
                refuse (reasonFor (reason));
        }
    }
    // The mode given at creation is cut by the umask; this restores the replaced file's
    // permissions.
    if (existed)
        ::fchmod (fd, existingMode);
    return std::make_unique<DescriptorOutputStream> (fd, true, false, error);
}

void OutputFile::commit()
{
    // Throwing before the rename leaves an existing target untouched, and the destructor then
    // removes the temporary.
    if (error != 0)
        refuse (reasonFor (error));
    if (! temporary.empty())
    {
        if (::rename (temporary.c_str(), target.c_str()) != 0)
            refuse (reasonFor (errno));
        committed = true;
    }
    disarmSlot (slot);
}

//==============================================================================
void removeTemporaryFilesOnInterrupt()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndRaise;
    sigemptyset (&action.sa_mask);
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&action.sa_mask, signalNumber); // one handler at a time
    // Raising the signal again under its default action lets the parent process see that a signal
    // ended this one.
    action.sa_flags = SA_RESETHAND;
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}
