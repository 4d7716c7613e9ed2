#pragma once

// Runs the real morvex-render binary as a user would.

#include <juce_core/juce_core.h>

namespace tnmx::test
{

struct RenderRun
{
    int exitCode = -1;
    juce::String output; ///< standard output and error, without the framework's banner
};

inline RenderRun runMorvexRender (const juce::StringArray& arguments)
{
    juce::StringArray command { MORVEX_RENDER_PATH };
    command.addArray (arguments);
    juce::ChildProcess process;
    RenderRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    juce::StringArray lines, ours;
    lines.addLines (process.readAllProcessOutput());
    for (const auto& line : lines)
        if (! line.startsWith ("JUCE v"))
            ours.add (line);
    run.output = ours.joinIntoString ("\n").trim();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

} // namespace tnmx::test
