// morvex-render and the files a user owns: what it refuses to write over, what
// it writes straight to, and what an interrupted render leaves behind.

#include "support/RenderRun.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using tnmx::test::runMorvexRender;
using tnmx::test::TempFolder;

juce::AudioBuffer<float> clicks (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; i += 480)
            b.setSample (c, i, 0.5f);
    return b;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

int hiddenFiles (const TempFolder& tmp)
{
    return tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*");
}

bool isKind (const juce::File& file, mode_t kind)
{
    struct stat st;
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

/** A device node like the one of /dev (major, minor) in the test's folder,
    where writing over it by mistake costs nothing; false where this user may
    not make one. */
bool makeDevice (const juce::File& file, unsigned major, unsigned minor)
{
    return ::mknod (file.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (major, minor)) == 0;
}

TEST (RenderFiles, NothingTheUserOwnsIsWrittenOver)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> args; // $ is the test's folder
        const char* message;
    };
    const Case cases[] {
        { "OUT is the input", { "$in.wav", "$in.wav" }, "cannot write output '$in.wav': it is the input" },
        { "OUT is a link to the input", { "$in.wav", "$link.wav" }, "cannot write output '$link.wav': it is the input" },
        { "OUT is a directory", { "$in.wav", "$folder" }, "cannot write output '$folder': it is a directory" },
        { "OUT is read-only", { "$in.wav", "$readonly.wav" }, "cannot write output '$readonly.wav': the file is read-only" },
        { "OUT is a link to nothing", { "$in.wav", "$dangling.wav" },
          "cannot write output '$dangling.wav': it is a link to nothing" },
        { "OUT is the state read", { "$in.wav", "$saved.state", "--state", "$saved.state" },
          "cannot write output '$saved.state': it is the --state file" },
        { "--save-state is the input", { "$in.wav", "$out.wav", "--save-state", "$in.wav" },
          "cannot write state '$in.wav': it is the input" },
        { "--save-state is OUT", { "$in.wav", "$out.wav", "--save-state", "$out.wav" },
          "cannot write state '$out.wav': it is OUT as well" },
        { "--save-state is a directory", { "--save-state", "$folder" }, "cannot write state '$folder': it is a directory" },
        { "--save-state of a render that fails", { "$in.wav", "$out.wav", "--save-state", "$new.state", "--at", "5", "mode=TAPS" },
          "--at 5 is past the end of the render (0.100 s)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder tmp;
        ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", clicks (2, 4800), 48000));
        const auto inputBytes = bytesOf (tmp / "in.wav");
        ASSERT_TRUE ((tmp / "folder").createDirectory());
        ASSERT_TRUE ((tmp / "readonly.wav").replaceWithText ("keep me"));
        ASSERT_TRUE ((tmp / "readonly.wav").setReadOnly (true));
        ASSERT_TRUE ((tmp / "in.wav").createSymbolicLink (tmp / "link.wav", false));
        ASSERT_EQ (::symlink ("nothing.wav", (tmp / "dangling.wav").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (runMorvexRender ({ "--save-state", (tmp / "saved.state").getFullPathName() }).exitCode, 0);
        const auto stateBytes = bytesOf (tmp / "saved.state");

        const auto inFolder = [&] (const char* text) { return juce::String (text).replace ("$", tmp.dir.getFullPathName() + "/"); };
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (inFolder (a));
        const auto run = runMorvexRender (args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_EQ (run.output, "morvex-render: " + inFolder (c.message));

        EXPECT_TRUE (bytesOf (tmp / "in.wav") == inputBytes);
        EXPECT_TRUE (isKind (tmp / "link.wav", S_IFLNK));
        EXPECT_TRUE (isKind (tmp / "dangling.wav", S_IFLNK));
        EXPECT_TRUE ((tmp / "folder").isDirectory());
        EXPECT_EQ ((tmp / "folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ ((tmp / "readonly.wav").loadFileAsString(), "keep me");
        EXPECT_TRUE (bytesOf (tmp / "saved.state") == stateBytes);
        EXPECT_FALSE ((tmp / "out.wav").exists());
        EXPECT_FALSE ((tmp / "new.state").exists());
        EXPECT_EQ (hiddenFiles (tmp), 0);
    }
}

// A pipe or a device is written straight to: the bytes that come out of a
// pipe are those of the same render to a file (the header's sizes included),
// and a device stays a device.
TEST (RenderFiles, WritesStraightToAPipeOrADevice)
{
    TempFolder tmp;
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", clicks (2, 4800), 48000));
    const auto in = (tmp / "in.wav").getFullPathName();
    const juce::StringArray settings { "--tail", "0.5", "--set", "ch1Time=100ms" };

    auto toFile = juce::StringArray { in, (tmp / "out.wav").getFullPathName() };
    toFile.addArray (settings);
    ASSERT_EQ (runMorvexRender (toFile).exitCode, 0);
    const auto expected = bytesOf (tmp / "out.wav");
    ASSERT_GT (expected.getSize(), (size_t) 100000); // more than a pipe holds at once

    // The test holds the pipe open for reading and writing, so that neither
    // side waits for the other to open it, and drains it while the render runs.
    const auto pipePath = (tmp / "pipe").getFullPathName();
    ASSERT_EQ (::mkfifo (pipePath.toRawUTF8(), 0600), 0);
    const int reader = ::open (pipePath.toRawUTF8(), O_RDWR | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    auto toPipe = juce::StringArray { MORVEX_RENDER_PATH, in, pipePath };
    toPipe.addArray (settings);
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (toPipe, juce::ChildProcess::wantStdErr));
    juce::MemoryBlock received;
    const auto drain = [&]
    {
        char chunk[65536];
        for (ssize_t n; (n = ::read (reader, chunk, sizeof (chunk))) > 0;)
            received.append (chunk, (size_t) n);
    };
    for (int waited = 0; process.isRunning() && waited < 60000; ++waited)
    {
        drain();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    drain();
    ::close (reader);
    EXPECT_EQ (process.getExitCode(), 0u) << process.readAllProcessOutput();
    EXPECT_TRUE (isKind (tmp / "pipe", S_IFIFO));
    EXPECT_TRUE (received == expected) << received.getSize() << " bytes from the pipe, " << expected.getSize() << " in the file";

    // A null device made here (where /dev's own is not at stake).
    if (makeDevice (tmp / "null", 1, 3))
    {
        auto toDevice = juce::StringArray { in, (tmp / "null").getFullPathName() };
        toDevice.addArray (settings);
        const auto run = runMorvexRender (toDevice);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (isKind (tmp / "null", S_IFCHR));
    }
    EXPECT_EQ (hiddenFiles (tmp), 0);
}

// "cannot write output" says why, in the system's words.
TEST (RenderFiles, AFailedWriteSaysWhy)
{
    TempFolder tmp;
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", clicks (1, 4800), 48000));
    const auto in = (tmp / "in.wav").getFullPathName();

    const auto noFolder = (tmp / "no-such-folder/out.wav").getFullPathName();
    EXPECT_EQ (runMorvexRender ({ in, noFolder }).output,
               "morvex-render: cannot write output '" + noFolder + "': " + juce::String (std::strerror (ENOENT)));
    EXPECT_EQ (runMorvexRender ({ "--save-state", noFolder }).output,
               "morvex-render: cannot write state '" + noFolder + "': " + juce::String (std::strerror (ENOENT)));

    // A device that is always full, like /dev/full.
    if (makeDevice (tmp / "full", 1, 7))
    {
        const auto full = (tmp / "full").getFullPathName();
        const auto run = runMorvexRender ({ in, full });
        EXPECT_NE (run.exitCode, 0);
        EXPECT_EQ (run.output, "morvex-render: cannot write output '" + full + "': " + juce::String (std::strerror (ENOSPC)));
        EXPECT_TRUE (isKind (tmp / "full", S_IFCHR));
    }
}

// Ctrl-C, a kill or a closed terminal: the hidden temporary file goes, what
// was at OUT stays, and the process ends by the signal as it would have.
TEST (RenderFiles, AnInterruptedRenderLeavesNothingBehind)
{
    TempFolder tmp;
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", clicks (1, 4800), 48000));
    ASSERT_TRUE ((tmp / "out.wav").replaceWithText ("an earlier render"));
    const auto in = (tmp / "in.wav").getFullPathName().toStdString();
    const auto out = (tmp / "out.wav").getFullPathName().toStdString();

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        // An hour of tail: long enough to be interrupted well inside it.
        std::string path = MORVEX_RENDER_PATH, tail = "--tail", hour = "3600";
        char* argv[] { path.data(), const_cast<char*> (in.c_str()), const_cast<char*> (out.c_str()), tail.data(), hour.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy (&actions);
        struct Reaper // a render that a failed check leaves running is ended
        {
            pid_t pid;
            bool reaped = false;
            ~Reaper()
            {
                if (! reaped && ::kill (pid, SIGKILL) == 0)
                    ::waitpid (pid, nullptr, 0);
            }
        } reaper { pid };

        // Interrupted once the temporary file is there and growing.
        juce::Array<juce::File> temporaries;
        for (int waited = 0; waited < 30000; waited += 10)
        {
            temporaries = tmp.dir.findChildFiles (juce::File::findFiles, false, ".*");
            if (! temporaries.isEmpty() && temporaries[0].getSize() > 100000)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        ASSERT_EQ (temporaries.size(), 1);
        ASSERT_EQ (::kill (pid, signalNumber), 0);

        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        reaper.reaped = true;
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << status;
        EXPECT_EQ (hiddenFiles (tmp), 0);
        EXPECT_EQ ((tmp / "out.wav").loadFileAsString(), "an earlier render");
    }
}

} // namespace
