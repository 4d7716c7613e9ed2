#pragma once

#include "StateFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace tnmx
{

/** One file of the preset folder as the menu lists it. */
struct UserPresetEntry
{
    juce::String name;     ///< the file name without its extension
    juce::File file;
    juce::String problem;  ///< why it cannot be loaded; empty for a preset that can

    bool isReadable() const noexcept { return problem.isEmpty(); }
};

/** The user's presets: one file per preset, named after it, holding the saved
    state a host gets without what is no sound setting (the A/B slots, the
    host's program, the editor's and the preview's switches and its zoom),
    read back through the same state reader
    with all its checks. Writes go to a temporary file moved into place, so a
    preset is never half written. Keeps nothing between calls; message thread
    (or a tool's only thread). */
class UserPresetFolder
{
public:
    static constexpr const char* kExtension = ".tmvpreset";

    /** The presets in `folder` (it need not exist yet), read against the
        parameter list of `format`, which must outlive this. */
    UserPresetFolder (juce::File folder, const StateFormat& format);

    const juce::File& getFolder() const noexcept { return folder; }

    /** Every preset file of the folder, sorted by name (case and digits as
        people read them), each with the problem that keeps it from loading. */
    std::vector<UserPresetEntry> list() const;

    /** Why `name` cannot name a preset ("" when it can): it must not be empty,
        hold a path separator or a control character, start with a dot or be
        longer than 100 characters. */
    static juce::String nameProblem (const juce::String& name);

    /** The file of preset `name` (whether or not it exists). */
    juce::File fileFor (const juce::String& name) const;

    /** Reads a preset file as a restore would read a state (a stored value
        that is not a finite number keeps the current one of
        `currentPlainValues`); nothing, with the reason in `problem`, when the
        file cannot be loaded. */
    std::optional<AdoptedState> read (const juce::File& file, const std::vector<float>& currentPlainValues,
                                      juce::String& problem) const;

    /** Writes `setting` (StateFormat::writeSetting) as preset `name`,
        replacing one of that name. */
    juce::Result write (const juce::String& name, const juce::MemoryBlock& setting) const;

    /** Renames preset `from` to `to`; refused when `to` exists already. */
    juce::Result rename (const juce::String& from, const juce::String& to) const;

    /** Deletes preset `name`. */
    juce::Result remove (const juce::String& name) const;

private:
    juce::String problemWith (const juce::MemoryBlock& bytes, const std::vector<float>& currentPlainValues,
                              std::optional<AdoptedState>* adopted) const;
    juce::Result folderWritable() const;

    juce::File folder;
    const StateFormat& format;
};

} // namespace tnmx
