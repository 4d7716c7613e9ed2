// The state fuzzers' seed corpora (fuzz/corpus/) restored by the processor:
// every seed is adopted or refused as listed here. Many seeds stand for a
// fault the reader once let through; should a change let one through again,
// or refuse a real state, it shows here, without a fuzzing run.

#include "support/HostSession.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace tnmx::test;

/** The seeds a restore adopts; every other seed is refused. */
const std::set<std::string> kAdopted = {
    // fuzz/corpus/state/
    "state/duplicate-slots", "state/huge-integers", "state/long-exponent", "state/lower-case-root",
    "state/many-attributes", "state/many-repeated-attributes", "state/no-ab", "state/old-format-1",
    "state/old-format-no-attribute", "state/oversized-length", "state/param-duplicates-and-junk",
    "state/param-values-damaged", "state/parameter-named-twice", "state/real-cathedral-edited",
    "state/real-default", "state/real-fixture-both-slots", "state/real-particle-halo", "state/real-slap-wall",
    "state/repeated-attribute", "state/slot-index-7-and-minus-1", "state/slot-unknown-ids",
    "state/slot-values-damaged", "state/text-between-elements", "state/two-ab",
    // fuzz/corpus/reader/
    "reader/binary-values", "reader/huge-exponent-other-element", "reader/parameter-named-twice",
    "reader/repeated-attribute", "reader/small", "reader/small-duplicates", "reader/small-lower-case-root",
    "reader/small-many-names", "reader/small-no-ab", "reader/small-old-format", "reader/small-slots-damaged",
    "reader/small-values-damaged",
};

TEST (StateSeeds, EverySeedIsAdoptedOrRefusedAsListed)
{
    std::set<std::string> seen;
    for (const char* corpus : { "state", "reader" })
    {
        const juce::File folder (juce::String (MORVEX_FUZZ_CORPUS_DIR) + "/" + corpus);
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.state");
        ASSERT_GT (files.size(), 10) << folder.getFullPathName();

        for (const auto& file : files)
        {
            const auto name = std::string (corpus) + "/" + file.getFileNameWithoutExtension().toStdString();
            SCOPED_TRACE (name);
            seen.insert (name);
            juce::MemoryBlock block;
            ASSERT_TRUE (file.loadFileAsData (block));

            TavrinMorvexProcessor processor;
            setPlain (processor, "dryWet", 62.5f);
            processor.selectABSlot (1);
            const Observed before (processor);
            const bool adopted = restore (processor, block);
            EXPECT_EQ (adopted, kAdopted.count (name) == 1);
            if (! adopted)
            {
                EXPECT_TRUE (Observed (processor) == before);
                continue;
            }

            // What was adopted saves and restores as itself.
            for (auto v : normalisedValues (processor))
                EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
            TavrinMorvexProcessor copy;
            ASSERT_TRUE (restore (copy, saveState (processor)));
            EXPECT_TRUE (Observed (copy) == Observed (processor));
        }
    }

    for (const auto& name : kAdopted)
        EXPECT_EQ (seen.count (name), 1u) << name << " is listed but is no seed";
}

} // namespace
