/*
 * Stores settings as files named after their presets, and judges a file by decoding it in full.
 * list() goes through read(), which checks the file's size and passes its bytes to problemWith();
 * that checks the wrapper before the state format sees it. An empty problem text means success
 * throughout. write() and rename() check the new name before they touch the disk, and the disk is
 * looked at afresh in each call, so changes made to the folder from outside are picked up.
 */
#include "presets/UserPresetFolder.h"

#include <algorithm>

namespace tnmx
{

namespace
{
    /** No preset is anywhere near this; a larger file is not read at all. */
    constexpr juce::int64 kMaxPresetBytes = 4 * 1024 * 1024;
    constexpr int kMaxNameLength = 100;
} // namespace

UserPresetFolder::UserPresetFolder (juce::File presetFolder, const StateFormat& stateFormat)
    : folder (std::move (presetFolder)), format (stateFormat)
{
}

juce::File UserPresetFolder::fileFor (const juce::String& name) const
{
    return folder.getChildFile (name + kExtension);
}

// The first rule broken decides the message, so a name of blanks alone is reported as missing, not
// as ending with a space.
juce::String UserPresetFolder::nameProblem (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "Give the preset a name.";
    if (name.containsAnyOf ("/\\"))
        return "A preset name cannot contain / or \\.";
    if (name.startsWithChar ('.'))
        return "A preset name cannot start with a dot.";
    // Goes by whole characters rather than bytes: a tab (0x09) is refused, while an accented
    // letter passes.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "A preset name cannot contain control characters.";
    if (name.length() > kMaxNameLength)
        return "A preset name can be at most " + juce::String (kMaxNameLength) + " characters long.";
    if (name != name.trim())
        return "A preset name cannot start or end with a space.";
    return {};
}

// Runs from the cheapest check to the full decode and returns the first reason found. `adopted`
// may be null, and it is written only when there is no problem.
juce::String UserPresetFolder::problemWith (const juce::MemoryBlock& bytes, const std::vector<float>& current,
                                            std::optional<AdoptedState>* adopted) const
{
    const auto size = bytes.getSize();
    if (size == 0)
        return "The file is empty.";

    // The framework's binary XML wrapper: "VC2!", the text's length, the text, a zero.
    const auto* data = static_cast<const char*> (bytes.getData());
    // Nine bytes are the wrapper around an empty text: four for the mark, four for the length and
    // one for the zero. The size is tested first so that neither the comparison nor the length
    // read below runs past the block.
    if (size < 9 || std::memcmp (data, "VC2!", 4) != 0)
        return "This is not a Tavrin Morvex preset file.";
    // Widened to 64 bits before the 9 is added: in 32 bits a stored length of 4294967295 would
    // wrap round to 8 and seem to fit.
    const auto stored = (juce::int64) juce::ByteOrder::littleEndianInt (data + 4);
    // A stored length of 500 needs 509 bytes, so a file of 300 is refused. Bytes beyond the needed
    // ones do not fail this test.
    if (stored + 9 > (juce::int64) size)
        return "The file is cut short: it holds " + juce::String ((juce::int64) size) + " of the "
               + juce::String (stored + 9) + " bytes it should.";

    bool anotherPlugIns = false;
    auto state = format.read (bytes.getData(), (int) size, current, &anotherPlugIns);
    // Asked before the test for a value, so that the more exact reason is the one reported.
    if (anotherPlugIns) // a document of the same shape that names none of ours
        return "The file holds another plug-in's setting.";
    if (! state.has_value())
        return "The file is damaged: its setting cannot be read.";

    if (adopted != nullptr)
        *adopted = std::move (state);
    return {};
}

std::optional<AdoptedState> UserPresetFolder::read (const juce::File& file, const std::vector<float>& current,
                                                    juce::String& problem) const
{
    problem = {};
    if (! file.existsAsFile())
    {
        problem = "The file does not exist.";
        return std::nullopt;
    }
    if (file.getSize() > kMaxPresetBytes)
    {
        problem = "The file is too large to be a preset.";
        return std::nullopt;
    }

    juce::MemoryBlock bytes;
    // An empty file skips the load and reaches problemWith() as an empty block, which calls it
    // empty rather than unreadable.
    if (file.getSize() > 0 && ! file.loadFileAsData (bytes))
    {
        problem = "The file cannot be read.";
        return std::nullopt;
    }

    std::optional<AdoptedState> adopted;
    problem = problemWith (bytes, current, &adopted);
    return adopted;
}

std::vector<UserPresetEntry> UserPresetFolder::list() const
{
    // A listing needs only the verdict on each file, so the parameters' defaults, converted from
    // 0..1 to plain values, stand in for the current ones, and the decoded state is dropped.
    std::vector<float> defaults;
    for (auto* parameter : format.getParameters())
        defaults.push_back (parameter->convertFrom0to1 (parameter->getDefaultValue()));

    std::vector<UserPresetEntry> entries;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kExtension))
    {
        UserPresetEntry entry { file.getFileNameWithoutExtension(), file, {} };
        read (file, defaults, entry.problem);
        entries.push_back (std::move (entry));
    }

    // Natural order puts "Hall 2" before "Hall 10", where a plain comparison would do the reverse.
    std::sort (entries.begin(), entries.end(), [] (const UserPresetEntry& a, const UserPresetEntry& b)
               { return a.name.compareNatural (b.name) < 0; });
    return entries;
}

juce::Result UserPresetFolder::folderWritable() const
{
    // createDirectory() also succeeds when the folder is there already, so the first save creates
    // it and later ones pass straight on.
    if (! folder.createDirectory() || ! folder.hasWriteAccess())
        return juce::Result::fail ("The preset folder cannot be written: " + folder.getFullPathName());
    return juce::Result::ok();
}

juce::Result UserPresetFolder::write (const juce::String& name, const juce::MemoryBlock& setting) const
{
    if (const auto problem = nameProblem (name); problem.isNotEmpty())
        return juce::Result::fail (problem);
    if (const auto writable = folderWritable(); writable.failed())
        return writable;

    // Written beside the preset and moved over it: the old one stays whole
    // until the new one is.
    juce::TemporaryFile temporary (fileFor (name));
    if (! temporary.getFile().replaceWithData (setting.getData(), setting.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The preset folder cannot be written: " + folder.getFullPathName());
    return juce::Result::ok();
}

juce::Result UserPresetFolder::rename (const juce::String& from, const juce::String& to) const
{
    if (const auto problem = nameProblem (to); problem.isNotEmpty())
        return juce::Result::fail (problem);

    const auto source = fileFor (from), target = fileFor (to);
    if (! source.existsAsFile())
        return juce::Result::fail ("There is no preset named \"" + from + "\".");
    // A change of case alone is a rename of the same file where names ignore case.
    if (target.existsAsFile() && target != source && ! from.equalsIgnoreCase (to))
        return juce::Result::fail ("A preset named \"" + to + "\" exists already.");
    if (! source.moveFileTo (target))
        return juce::Result::fail ("The preset folder cannot be written: " + folder.getFullPathName());
    return juce::Result::ok();
}

juce::Result UserPresetFolder::remove (const juce::String& name) const
{
    const auto file = fileFor (name);
    // deleteFile() reports success for a file that does not exist, so a missing preset has to be
    // caught before it.
    if (! file.existsAsFile())
        return juce::Result::fail ("There is no preset named \"" + name + "\".");
    if (! file.deleteFile())
        return juce::Result::fail ("The preset folder cannot be written: " + folder.getFullPathName());
    return juce::Result::ok();
}

} // namespace tnmx
