/*
 * Carries two preferences to and from the attributes of a single XML element; when the file or its
 * root tag does not fit, the struct's own defaults stand.
 */
#include "presets/Preferences.h"

namespace tnmx
{

namespace
{
    const char* const kRoot = "MORVEX_PREFERENCES";
    const char* const kKeepMix = "presetsKeepMix";
    const char* const kEditorZoom = "editorZoom";
} // namespace

Preferences Preferences::read (const juce::File& file)
{
    Preferences preferences;
    // A preferences file is a few bytes; anything large is not one.
    if (! file.existsAsFile() || file.getSize() > 65536)
        return preferences;

    if (const auto xml = juce::parseXMLIfTagMatches (file.loadFileAsString(), kRoot))
    {
        preferences.presetsKeepMix = xml->getBoolAttribute (kKeepMix, false);
        // A missing attribute gives 100, and a number out of range is pulled to the nearer end:
        // 1000 reads as 400, 0 as 25.
        preferences.editorZoomPercent = juce::jlimit (25, 400, xml->getIntAttribute (kEditorZoom, 100));
    }
    return preferences;
}

bool Preferences::write (const juce::File& file) const
{
    juce::XmlElement xml (kRoot);
    xml.setAttribute (kKeepMix, presetsKeepMix);
    xml.setAttribute (kEditorZoom, editorZoomPercent);

    if (! file.getParentDirectory().createDirectory())
        return false;
    // The temporary file is made beside the target, which is why the folder has to exist by now.
    juce::TemporaryFile temporary (file);
    return xml.writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}

} // namespace tnmx
