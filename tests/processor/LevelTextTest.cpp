// Typed levels: whatever the text, a level parameter ends up holding a finite
// value in its range.

#include "support/HostSession.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnmx::test;

// Runs text through the parameter's own parser and then sets the result as a host would, so both
// the parsing and the value that finally arrives are covered, for one gain from each of the three
// modes.
TEST (LevelText, NanTextGivesSilenceAndOtherTextReadsItsLeadingNumber)
{
    struct Case
    {
        const char* text;
        float expectedDb;
    };
    // Not-a-number and minus infinity end at the -100 floor, a trailing unit is ignored, and 99 is
    // held to the upper limit of 12.
    const Case cases[] { { "nan", -100.0f }, { "NaN", -100.0f }, { " nan dB", -100.0f }, { "-nan", -100.0f },
                         { "-inf", -100.0f }, { "-6.0", -6.0f }, { "3 dB", 3.0f }, { "99", 12.0f } };

    TavrinMorvexProcessor processor;
    for (const char* id : { "ch1Gain", "tap5Gain", "particleGain" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (id) + " '" + c.text + "'");
            auto& param = parameter (processor, id);
            const auto normalised = param.getValueForText (c.text);
            // Checked before the value is set, so a NaN never reaches the parameter.
            ASSERT_TRUE (std::isfinite (normalised));
            param.setValueNotifyingHost (normalised);
            EXPECT_NEAR (processor.rawValue (id), c.expectedDb, 0.01f);
        }
    }
}

} // namespace
