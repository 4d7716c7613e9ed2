#pragma once

// The user's own folder stays out of the tests: the runner points the
// plug-in's per-user folder at a temporary one for the whole run, and a test
// that looks at presets or preferences gives itself an empty one.

#include "presets/UserFolders.h"

#include <cstdlib>

namespace tnmx::test
{

/** Points the per-user folder (presets, preferences) at a fresh temporary
    folder for the life of the object, for this process and the processes it
    starts, and back to the previous one after. */
class ScopedUserData
{
public:
    ScopedUserData()
        : previous (juce::SystemStats::getEnvironmentVariable (UserFolders::kTestOverrideVariable, {})),
          root (juce::File::createTempFile ("morvex-user-data"))
    {
        root.createDirectory();
        ::setenv (UserFolders::kTestOverrideVariable, root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedUserData()
    {
        if (previous.isEmpty())
            ::unsetenv (UserFolders::kTestOverrideVariable);
        else
            ::setenv (UserFolders::kTestOverrideVariable, previous.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    /** What stands for the application data folder. */
    const juce::File& getRoot() const noexcept { return root; }

    ScopedUserData (const ScopedUserData&) = delete;
    ScopedUserData& operator= (const ScopedUserData&) = delete;

private:
    juce::String previous;
    juce::File root;
};

} // namespace tnmx::test
