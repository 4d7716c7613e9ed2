#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <sys/types.h>

/** The stream an OutputFile is written through: a file descriptor, with the
    system's reason kept when a write fails. Written straight to a device or a
    pipe (which cannot seek), a WAV header is held back until the size of the
    audio is known (releaseHeader), so the stream carries the sizes a file
    would; when the writer later goes back to rewrite its header, that and
    everything after it is dropped. */
class DescriptorOutputStream : public juce::OutputStream
{
public:
    DescriptorOutputStream (int fileDescriptor, bool canSeek, bool holdsHeader, int& errorNumber);
    ~DescriptorOutputStream() override;

    /** Sends the held WAV header with its RIFF and data sizes made those of
        `audioBytes` bytes of audio (the streaming placeholder 0xffffffff when
        they do not fit in 32 bits); nothing when no header is held. */
    bool releaseHeader (juce::uint64 audioBytes);

    //==============================================================================
    void flush() override {}
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeAll (const void* data, size_t numBytes);

    int fd;
    bool seekable, holding, dropping = false;
    int& error;
    juce::int64 position = 0;
    juce::MemoryBlock held;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DescriptorOutputStream)
};

//==============================================================================
/** A file morvex-render writes (the rendered WAV, a saved state), checked
    before anything is read or written so that nothing the user owns is lost:

    - a new name, or an existing regular file (through a symbolic link, the
      file it names) that is not read-only, is written to a hidden temporary
      file beside it and renamed over it once complete: a failed or
      interrupted run leaves what was there as it was;
    - a character device (/dev/null, a terminal) or a pipe is written straight
      to, as a stream;
    - anything else is refused: a directory, a read-only file, a block device,
      a socket, a link that names nothing.

    A refusal throws a Failure ("cannot write output 'PATH': it is a
    directory"), as do a failed write and a failed rename, with the system's
    reason. Main thread. */
class OutputFile
{
public:
    /** `path` as given, relative to the working directory; `what` names it in
        messages ("output", "state"). */
    OutputFile (const juce::String& path, const juce::String& what);
    ~OutputFile();

    /** True when the file is written straight to (a device or a pipe). */
    bool isStream() const noexcept { return stream; }

    /** True when `otherPath` names this file (the same inode, or for a new
        name the same place). */
    bool isSameFileAs (const juce::String& otherPath) const;
    bool isSameFileAs (const OutputFile& other) const;

    /** Throws a Failure saying that the file is `reason` ("the input"). */
    [[noreturn]] void refuse (const juce::String& reason) const;

    /** Opens the temporary file, or the device or pipe; `wavHeader` holds a
        stream's WAV header back (see DescriptorOutputStream). Once. */
    std::unique_ptr<DescriptorOutputStream> open (bool wavHeader);

    /** After the stream is closed: throws if any write failed, else renames
        the temporary file over the target. */
    void commit();

private:
    juce::String givenPath, what;
    std::string target;     ///< where the file goes (a link resolved)
    std::string temporary;  ///< the temporary file beside it; empty for a stream
    bool stream = false, existed = false, committed = false;
    mode_t existingMode = 0;
    int slot = -1;          ///< the interrupt handler's record of the temporary file
    int error = 0;          ///< errno of the first failed write or close

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

/** From now on SIGINT, SIGTERM and SIGHUP remove the temporary files of the
    OutputFiles being written, then end the process as the signal would have
    (the default action, so a shell sees the signal). Main thread, once,
    before any OutputFile is opened. */
void removeTemporaryFilesOnInterrupt();
