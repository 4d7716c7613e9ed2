// The saved state: byte layout, round trip, A/B element, migration, damaged
// blocks, and what a restore must never do.

#include "support/HostSession.h"

#include "Parameters.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace tnmx::test;

/** A processor that is not in its default state: edits in both slots, B
    active, the detail flag on. */
void makeLived (TavrinMorvexProcessor& p)
{
    setPlain (p, "dryWet", 62.5f);
    setPlain (p, "tap7Azimuth", -120.0f);
    p.selectABSlot (1);
    setPlain (p, "roomSize", 25.0f);
    setPlain (p, "particleCount", 70.0f);
    p.setUiExpanded (true);
}

TEST (State, WrapperLayoutAndDocumentShape)
{
    TavrinMorvexProcessor processor;
    makeLived (processor);
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), size - 9);
    EXPECT_EQ (text.rfind ("<?xml", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    const int attributes = xml->getNumAttributes();
    ASSERT_GE (attributes, 2);
    EXPECT_EQ (xml->getAttributeName (attributes - 2), "uiExpanded");
    EXPECT_EQ (xml->getAttributeValue (attributes - 2), "1");
    EXPECT_EQ (xml->getAttributeName (attributes - 1), "stateFormat");
    EXPECT_EQ (xml->getAttributeValue (attributes - 1), "2");

    // 263 PARAM children with real values, then one AB element, last.
    ASSERT_EQ (xml->getNumChildElements(), tnmx::kNumParameters + 1);
    EXPECT_EQ (paramElement (*xml, "roomSize")->getDoubleAttribute ("value"), 25.0);
    auto* ab = xml->getChildElement (tnmx::kNumParameters);
    ASSERT_EQ (ab->getTagName(), "AB");
    EXPECT_EQ (ab->getStringAttribute ("active"), "1");
    ASSERT_EQ (ab->getNumChildElements(), 2);

    for (int s = 0; s < 2; ++s)
    {
        auto* slot = ab->getChildElement (s);
        SCOPED_TRACE (s);
        EXPECT_EQ (slot->getTagName(), "SLOT");
        EXPECT_EQ (slot->getAttributeName (0), "index");
        EXPECT_EQ (slot->getAttributeValue (0), juce::String (s));
        EXPECT_EQ (slot->getAttributeName (1), "valid");
        EXPECT_EQ (slot->getAttributeValue (1), "1");
        ASSERT_EQ (slot->getNumAttributes(), 2 + tnmx::kNumParameters - 1);
        EXPECT_EQ (slot->getAttributeName (2), "preset");
        EXPECT_FALSE (slot->hasAttribute ("bypass"));
        // Normalised values, not real ones.
        const auto room = slot->getDoubleAttribute ("roomSize");
        EXPECT_NEAR (room, parameter (processor, "roomSize").convertTo0to1 (s == 1 ? 25.0f : 12.0f), 1.0e-6);
    }
}

TEST (State, SaveAndRestoreGiveTheSameInstance)
{
    TavrinMorvexProcessor source;
    makeLived (source);
    choosePreset (source, 2);
    const auto block = saveState (source);
    const Observed saved (source);

    TavrinMorvexProcessor copy;
    ASSERT_TRUE (restore (copy, block));
    EXPECT_TRUE (Observed (copy) == saved);
    EXPECT_EQ (copy.getABState().slots[0].size(), (size_t) tnmx::kNumParameters - 1);

    // A second save writes the same document.
    EXPECT_EQ (saveState (copy), block);
}

TEST (State, WithoutABSlotALeadsWithTheRestoredSettingAndBIsInvalid)
{
    TavrinMorvexProcessor source;
    setPlain (source, "outputGain", -6.0f);
    auto xml = stateXml (source);
    xml->removeChildElement (xml->getChildByName ("AB"), true);

    TavrinMorvexProcessor processor;
    makeLived (processor);
    ASSERT_TRUE (restore (processor, wrap (*xml)));
    const auto ab = processor.getABState();
    EXPECT_EQ (ab.activeSlot, 0);
    EXPECT_TRUE (ab.slotValid[0]);
    EXPECT_FALSE (ab.slotValid[1]);
    tnui::ABState expected;
    expected.excludedIds = { "bypass" };
    expected.capture (processor.getValueTreeState(), expected.slots[0]);
    EXPECT_EQ (ab.slots[0], expected.slots[0]);
    EXPECT_FALSE (processor.isUiExpanded());
}

/** A document with a hand-made AB element. */
std::unique_ptr<juce::XmlElement> withSlots (TavrinMorvexProcessor& p, const char* abXml)
{
    auto xml = stateXml (p);
    xml->removeChildElement (xml->getChildByName ("AB"), true);
    xml->addChildElement (juce::parseXML (abXml).release());
    return xml;
}

TEST (State, SlotIndexesFoldAndTheLaterDuplicateWins)
{
    TavrinMorvexProcessor source;
    auto xml = withSlots (source, R"(<AB active="1">
        <SLOT index="7" valid="1" dryWet="0.25"/>
        <SLOT index="-1" valid="1" roomSize="0.5" unknownId="0.3"/>
        <OTHER index="1" valid="1" dryWet="0.75" kill="1.0"/>
    </AB>)");

    TavrinMorvexProcessor processor;
    ASSERT_TRUE (restore (processor, wrap (*xml)));
    const auto ab = processor.getABState();
    EXPECT_EQ (ab.activeSlot, 1);
    // B was named twice; the later child holds it, and as the active slot it is
    // then captured from the restored parameters.
    EXPECT_TRUE (ab.slotValid[1]);
    EXPECT_EQ (ab.slots[1].size(), (size_t) tnmx::kNumParameters - 1);
    EXPECT_TRUE (ab.slotValid[0]);
    const tnui::ABState::Slot a { { "roomSize", 0.5f }, { "unknownId", 0.3f } };
    EXPECT_EQ (ab.slots[0], a);

    // The unknown id is harmless when A is applied.
    processor.selectABSlot (0);
    EXPECT_NEAR (processor.rawValue ("roomSize"), parameter (processor, "roomSize").convertFrom0to1 (0.5f), 0.01f);
}

TEST (State, DuplicateSlotsLeaveTheLaterOne)
{
    TavrinMorvexProcessor source;
    auto xml = withSlots (source, R"(<AB active="0">
        <SLOT index="1" valid="1" dryWet="0.25"/>
        <SLOT index="1" valid="0" dryWet="0.75"/>
    </AB>)");
    TavrinMorvexProcessor processor;
    ASSERT_TRUE (restore (processor, wrap (*xml)));
    const tnui::ABState::Slot b { { "dryWet", 0.75f } };
    EXPECT_EQ (processor.getABState().slots[1], b);
    EXPECT_FALSE (processor.getABState().slotValid[1]);
}

TEST (State, NonFiniteOrNonNumericValuesAreIgnoredAndSlotValuesLimited)
{
    TavrinMorvexProcessor source;
    auto xml = withSlots (source, R"(<AB active="0">
        <SLOT index="1" valid="1" dryWet="nan" roomSize="inf" kill="abc" lowCut="1.5" highCut="-3" swing="0.5" bpm="1e99999999"/>
    </AB>)");
    const char* badValues[] { "nan", "-inf", "inf", "abc", "1e999", "", "12abc", "base", "1e99999999999", "1.5.5" };
    const char* ids[] { "dryWet", "ch1Gain", "tap1Gain", "particleGain", "outputGain", "roomSize", "bpm", "swing",
                        "lowCut", "highCut" };
    for (size_t i = 0; i < std::size (ids); ++i)
        paramElement (*xml, ids[i])->setAttribute ("value", badValues[i]);
    // An element of another type naming a parameter is read by the parameter
    // tree too (whose number reader overflows on this exponent).
    auto* dryWet = paramElement (*xml, "dryWet");
    dryWet->setAttribute ("value", "1e9999999999");
    dryWet->setTagName ("other");
    paramElement (*xml, "roomSize")->setTagName ("other");
    paramElement (*xml, "airAmount")->setAttribute ("value", " 55.5 ");
    paramElement (*xml, "motionSpeed")->setAttribute ("value", "2.5e-1");

    TavrinMorvexProcessor processor;
    makeLived (processor);
    const auto before = normalisedValues (processor);
    ASSERT_TRUE (restore (processor, wrap (*xml)));

    for (const auto* id : ids)
    {
        SCOPED_TRACE (id);
        auto& param = parameter (processor, id);
        EXPECT_EQ (param.getValue(), before[(size_t) param.getParameterIndex()]);
    }
    EXPECT_NEAR (processor.rawValue ("airAmount"), 55.5f, 0.01f);
    EXPECT_NEAR (processor.rawValue ("motionSpeed"), 0.25f, 0.001f);

    const tnui::ABState::Slot b { { "lowCut", 1.0f }, { "highCut", 0.0f }, { "swing", 0.5f } };
    EXPECT_EQ (processor.getABState().slots[1], b);

    // Nothing non-finite got anywhere, and the next save is clean.
    for (auto v : normalisedValues (processor))
        EXPECT_TRUE (std::isfinite (v));
    const auto saved = stateXml (processor);
    EXPECT_FALSE (saved->toString().containsIgnoreCase ("nan"));
}

TEST (State, DamagedBlocksChangeNothing)
{
    TavrinMorvexProcessor source;
    const auto good = saveState (source);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    const auto bytes = [] (std::initializer_list<int> list)
    {
        juce::MemoryBlock b;
        for (int v : list)
            b.append (&v, 1);
        return b;
    };
    const auto withLength = [&] (int32_t length)
    {
        juce::MemoryBlock b (good);
        auto l = juce::ByteOrder::swapIfBigEndian ((uint32_t) length);
        std::memcpy (static_cast<char*> (b.getData()) + 4, &l, 4);
        return b;
    };
    const auto document = [] (const char* text)
    {
        return wrap (*juce::parseXML (text));
    };

    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "header only", juce::MemoryBlock (goodBytes, 8) });
    cases.push_back ({ "wrong magic", [&] { juce::MemoryBlock b (good); static_cast<char*> (b.getData())[0] = 'X'; return b; }() });
    cases.push_back ({ "zero length", withLength (0) });
    cases.push_back ({ "negative length", withLength (-16) });
    cases.push_back ({ "truncated document", juce::MemoryBlock (goodBytes, good.getSize() / 2) });
    cases.push_back ({ "not XML", bytes ({ 0x56, 0x43, 0x32, 0x21, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0 }) });
    cases.push_back ({ "invalid UTF-8 text", [&]
    {
        juce::MemoryBlock b (good);
        auto* text = static_cast<char*> (b.getData());
        const auto at = std::string (text + 8, b.getSize() - 9).find ("value=\"") + 7;
        text[8 + at] = (char) 0xff;
        text[8 + at + 1] = (char) 0xfe;
        return b;
    }() });
    cases.push_back ({ "processing instruction inside an element", [&]
    {
        // The framework's reader loops for ever on this one.
        auto text = std::string (goodBytes + 8, good.getSize() - 9);
        text.insert (text.find ("<PARAM "), "<?pi?>text");
        const auto length = (uint32_t) text.size();
        juce::MemoryBlock b ("VC2!", 4);
        b.append (&length, 4);
        b.append (text.data(), text.size());
        b.append ("", 1);
        return b;
    }() });
    const auto raw = [] (const char* text)
    {
        const auto length = (uint32_t) std::strlen (text) + 1;
        juce::MemoryBlock b ("VC2!", 4);
        b.append (&length, 4);
        b.append (text, length);
        return b;
    };
    // UTF-8 that the framework's own check lets through: an overlong form (its
    // XML and string code then read it inconsistently) and a surrogate.
    cases.push_back ({ "overlong UTF-8", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10\"/><\xc1\xb2/></PARAMETERS>") });
    cases.push_back ({ "UTF-8 surrogate", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10\" x=\"\xed\xa0\x80\"/></PARAMETERS>") });
    // A character reference the text ends in (the framework's reader steps
    // past the end of the text), and one that is not well formed.
    cases.push_back ({ "unfinished character reference", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10\"/>&#x4") });
    cases.push_back ({ "malformed character reference", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"1&#xZ;\"/></PARAMETERS>") });
    cases.push_back ({ "reference to U+0000", raw ("<PARAMETERS>&<S>&#x0;") });
    cases.push_back ({ "reference beyond Unicode", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10&#1114112;\"/></PARAMETERS>") });
    // An unknown entity: the framework's reader reads its name as a document
    // of its own, here one that ends in a reference.
    cases.push_back ({ "unknown entity", raw ("<PARAMETERS>&<S>&#x5;") });
    cases.push_back ({ "bare ampersand", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10\" x=\"a & b\"/></PARAMETERS>") });
    // Each alone in an otherwise sound document, so that each check is reached
    // by one case that nothing else refuses: a reference to U+0000 (the
    // framework's reader steps past the end of the text on one), and a name
    // that starts like a predefined entity but is none.
    cases.push_back ({ "reference to U+0000 in a value", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10&#x0;\"/></PARAMETERS>") });
    cases.push_back ({ "an entity that only starts like one", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10\" x=\"&ampx;\"/></PARAMETERS>") });
    // Nesting deeper than a state's three levels (the framework's reader
    // recurses once per level), and what the first pass cannot follow as that
    // reader does: none of it is in a saved state.
    cases.push_back ({ "four levels", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10\"/><AB><SLOT index=\"0\"><x/></SLOT></AB></PARAMETERS>") });
    cases.push_back ({ "deep nesting behind a quote that opens no value", [&]
    {
        // The framework's reader takes the quote for text, and so must the first pass.
        std::string text = "<PARAMETERS><PARAM id=\"dryWet\" value=\"10\"/><a b \"x";
        for (int i = 0; i < 100000; ++i)
            text += "<c>";
        return raw (text.c_str());
    }() });
    cases.push_back ({ "a processing instruction before a value", // the reader skips it, then loops for ever on the second one
                       raw ("<PARAMETERS a=<?pi?>\"1\"><PARAM id=\"dryWet\" value=\"10\"/><?pi?>text</PARAMETERS>") });
    cases.push_back ({ "a comment", raw ("<PARAMETERS><!-- note --><PARAM id=\"dryWet\" value=\"10\"/></PARAMETERS>") });
    cases.push_back ({ "CDATA", raw ("<PARAMETERS><PARAM id=\"dryWet\" value=\"10\"/><![CDATA[<a><b><c>]]></PARAMETERS>") });
    // Another plug-in's "PARAMETERS": not one element names a parameter of ours
    // (adopted, it would reset every parameter to its default).
    cases.push_back ({ "another plug-in's PARAMETERS", document (R"(<PARAMETERS uiExpanded="1"><PARAM id="gain" value="0.5"/><PARAM id="Mix" value="1"/></PARAMETERS>)") });
    cases.push_back ({ "a PARAMETERS of slots only", document (R"(<PARAMETERS><AB active="1"><SLOT index="1" valid="1" dryWet="0.5"/></AB></PARAMETERS>)") });
    cases.push_back ({ "a parameter named one level too deep", document (R"(<PARAMETERS><group><PARAM id="dryWet" value="10"/></group></PARAMETERS>)") });
    cases.push_back ({ "wrong root", document (R"(<PARAMS><PARAM id="dryWet" value="10"/></PARAMS>)") });
    cases.push_back ({ "root with a prefix", document (R"(<PARAMETERSX><PARAM id="dryWet" value="10"/></PARAMETERSX>)") });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TavrinMorvexProcessor processor;
        makeLived (processor);
        const Observed before (processor);
        EXPECT_FALSE (restore (processor, c.block));
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_TRUE (Observed (processor) == before);
    }

    TavrinMorvexProcessor processor;
    EXPECT_FALSE (processor.adoptState (nullptr, 100));
}

TEST (State, DeepNestingIsRefusedBeforeItIsParsed)
{
    // The framework's XML reader recurses once per level: 100 000 levels
    // overflow any thread's stack, 3 000 a loader thread's of 1 MB.
    const auto nested = [] (int levels)
    {
        std::string text = R"(<PARAMETERS><PARAM id="dryWet" value="10"/>)";
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        text += "</PARAMETERS>";
        const auto length = (uint32_t) text.size() + 1;
        juce::MemoryBlock block ("VC2!", 4);
        block.append (&length, 4);
        block.append (text.c_str(), length);
        return block;
    };

    {
        TavrinMorvexProcessor processor;
        makeLived (processor);
        const Observed before (processor);
        EXPECT_FALSE (restore (processor, nested (100000)));
        EXPECT_TRUE (Observed (processor) == before);
    }

    struct Loader : juce::Thread
    {
        Loader (TavrinMorvexProcessor& p, const juce::MemoryBlock& b) : juce::Thread ("loader", 1 << 20), processor (p), block (b) {}
        void run() override { adopted = restore (processor, block); }
        TavrinMorvexProcessor& processor;
        const juce::MemoryBlock& block;
        std::atomic<bool> adopted { true };
    };
    TavrinMorvexProcessor processor;
    const auto block = nested (3000);
    Loader loader (processor, block);
    ASSERT_TRUE (loader.startThread());
    ASSERT_TRUE (loader.waitForThreadToExit (60000));
    EXPECT_FALSE (loader.adopted.load());
}

TEST (State, LargeDocumentsAreReadInTimeLinearInTheirSize)
{
    // 100 000 of each thing a reader could handle with a cost that grows with
    // the square of their number (which took minutes); the test only has to
    // finish. What each reads as is checked too.
    constexpr int n = 100000;
    const auto block = [] (const std::string& text)
    {
        juce::MemoryBlock b ("VC2!", 4);
        const auto length = (uint32_t) text.size() + 1;
        b.append (&length, 4);
        b.append (text.c_str(), length);
        return b;
    };
    const auto repeat = [] (const std::string& item, int count) // "#" counts
    {
        std::string text;
        const auto mark = item.find ('#');
        for (int i = 0; i < count; ++i)
            text += mark == std::string::npos ? item : item.substr (0, mark) + std::to_string (i) + item.substr (mark + 1);
        return text;
    };
    const std::string dryWet ("<PARAM id=\"dryWet\" value=\"20\"/>");

    // Refused: more different names than any state holds, in one element or
    // spread over many.
    for (const auto& text : { "<PARAMETERS" + repeat (" a#=\"1\"", n) + ">" + dryWet + "</PARAMETERS>",
                              "<PARAMETERS>" + dryWet + repeat ("<x a#=\"1\"/>", n) + "</PARAMETERS>" })
    {
        TavrinMorvexProcessor processor;
        makeLived (processor);
        const Observed before (processor);
        EXPECT_FALSE (restore (processor, block (text)));
        EXPECT_TRUE (Observed (processor) == before);
    }

    struct Case
    {
        const char* label;
        std::string text;
        bool expanded;      // the first "uiExpanded" is the one read
        size_t slotBPairs;  // what slot B holds, first value of each id
    };
    const Case cases[] = {
        { "one attribute given again and again", "<PARAMETERS uiExpanded=\"1\"" + repeat (" uiExpanded=\"0\"", n) + ">" + dryWet + "</PARAMETERS>", true, 0 },
        { "a binary attribute given again and again", "<PARAMETERS" + repeat (" base64:uiExpanded=\"4.AAAA\"", n) + ">" + dryWet + "</PARAMETERS>", false, 0 },
        { "a parameter named again and again", "<PARAMETERS>" + dryWet + repeat ("<PARAM id=\"dryWet\" value=\"#\"/>", n) + "</PARAMETERS>", false, 0 },
        { "values that are no number", "<PARAMETERS>" + dryWet + repeat ("<PARAM id=\"other#\" value=\"nan\"/>", n) + "</PARAMETERS>", false, 0 },
        { "text between elements", "<PARAMETERS>" + dryWet + repeat ("text &amp; more<x/>", n) + "</PARAMETERS>", false, 0 },
        { "A/B elements between the others", "<PARAMETERS>" + dryWet + repeat ("<AB/><x/>", n) + "</PARAMETERS>", false, 0 },
        { "a slot value given again and again", "<PARAMETERS>" + dryWet + "<AB active=\"0\"><SLOT index=\"1\" valid=\"1\" dryWet=\"0.75\""
                                                    + repeat (" dryWet=\"0.5\"", n) + "/></AB></PARAMETERS>", false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TavrinMorvexProcessor processor;
        ASSERT_TRUE (restore (processor, block (c.text)));
        EXPECT_FLOAT_EQ (processor.rawValue ("dryWet"), 20.0f);
        EXPECT_EQ (processor.isUiExpanded(), c.expanded);
        const auto slotB = processor.getABState().slots[1];
        ASSERT_EQ (slotB.size(), c.slotBPairs);
        if (c.slotBPairs > 0)
        {
            EXPECT_FLOAT_EQ (slotB[0].second, 0.75f);
        }

        // The next save holds each of them once.
        const auto saved = stateXml (processor);
        int named = 0;
        for (auto* e : saved->getChildIterator())
            named += e->getStringAttribute ("id") == "dryWet" ? 1 : 0;
        EXPECT_EQ (named, 1);
        EXPECT_LE (saved->getNumAttributes(), 6); // program, uiZoom, uiEchoes, headphonePreview, uiExpanded, stateFormat
    }
}

TEST (State, TextBetweenElementsIsDropped)
{
    TavrinMorvexProcessor source;
    setPlain (source, "kill", 1.0f);
    auto xml = stateXml (source);
    xml->prependChildElement (juce::XmlElement::createTextElement ("stray text"));
    xml->getChildByName ("AB")->addChildElement (juce::XmlElement::createTextElement ("more"));

    TavrinMorvexProcessor processor;
    ASSERT_TRUE (restore (processor, wrap (*xml)));
    EXPECT_GT (processor.rawValue ("kill"), 0.5f);
    EXPECT_EQ (processor.getABState().slots[0].size(), (size_t) tnmx::kNumParameters - 1);
}

TEST (State, LowerCaseRootAndOversizedLengthAreAccepted)
{
    TavrinMorvexProcessor source;
    setPlain (source, "wallSnap", 1.0f);
    auto xml = stateXml (source);
    xml->setTagName ("parameters");
    auto block = wrap (*xml);
    const uint32_t huge = 0x7fffffff;
    std::memcpy (static_cast<char*> (block.getData()) + 4, &huge, 4);

    TavrinMorvexProcessor processor;
    ASSERT_TRUE (restore (processor, block));
    EXPECT_GT (processor.rawValue ("wallSnap"), 0.5f);
    EXPECT_EQ (stateXml (processor)->getTagName(), "PARAMETERS"); // saved with the exact root again
}

TEST (State, AValueNamedTwiceIsAdoptedAndSavedFromTheSameElement)
{
    // The parameter tree ties a parameter to one element and every later save
    // writes what that element holds; a restore must adopt the value of that
    // same element, and an edit after it must reach the next save.
    struct Case
    {
        const char* label;
        const char* document;
    };
    const Case cases[] = {
        { "a second PARAM element", R"(<PARAMETERS><PARAM id="dryWet" value="20"/><PARAM id="dryWet" value="80"/></PARAMETERS>)" },
        { "another element naming it first", R"(<PARAMETERS><other id="dryWet" value="20"/><PARAM id="dryWet" value="80"/></PARAMETERS>)" },
        { "a repeated value attribute", R"(<PARAMETERS><PARAM id="dryWet" value="20" value="80"/></PARAMETERS>)" },
        { "a repeated root attribute", R"(<PARAMETERS uiExpanded="1" uiExpanded="0"><PARAM id="dryWet" value="20"/></PARAMETERS>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const juce::String text (c.document);
        juce::MemoryBlock block ("VC2!", 4);
        const auto length = (uint32_t) text.getNumBytesAsUTF8() + 1;
        block.append (&length, 4);
        block.append (text.toRawUTF8(), length);

        TavrinMorvexProcessor processor;
        ASSERT_TRUE (restore (processor, block));
        EXPECT_FLOAT_EQ (processor.rawValue ("dryWet"), 20.0f); // the first one named
        const bool expanded = processor.isUiExpanded();

        TavrinMorvexProcessor copy;
        ASSERT_TRUE (restore (copy, saveState (processor)));
        EXPECT_FLOAT_EQ (copy.rawValue ("dryWet"), 20.0f);
        EXPECT_EQ (copy.isUiExpanded(), expanded);

        setPlain (processor, "dryWet", 55.0f);
        TavrinMorvexProcessor edited;
        ASSERT_TRUE (restore (edited, saveState (processor)));
        EXPECT_FLOAT_EQ (edited.rawValue ("dryWet"), 55.0f);
    }
}

TEST (State, ControlCharactersAndTheirReferencesAreReadBack)
{
    // The framework writes a control character as a reference ("&#22;"): a
    // state holding one, raw or referred to, restores, and so does its save.
    const char* text = "<PARAMETERS><PARAM id=\"dryWet\" value=\"20\"/><note a=\"x\x16y\" b=\"&#1;&#x10FFFF;&amp;&LT;&quot;\"/></PARAMETERS>";
    const auto length = (uint32_t) std::strlen (text) + 1;
    juce::MemoryBlock block ("VC2!", 4);
    block.append (&length, 4);
    block.append (text, length);

    TavrinMorvexProcessor processor;
    ASSERT_TRUE (restore (processor, block));
    TavrinMorvexProcessor copy;
    ASSERT_TRUE (restore (copy, saveState (processor)));
    EXPECT_FLOAT_EQ (copy.rawValue ("dryWet"), 20.0f);
}

TEST (State, BinaryValuesAreDropped)
{
    // A state never holds a binary value; the framework would allocate what a
    // "base64:" attribute claims (here the size -1, -3 and a gigabyte) and
    // asserts on the prefix alone as a name.
    // A binary value is ignored like any other that is no number: "lowCut"
    // keeps its current value.
    const char* text = R"(<PARAMETERS base64:uiExpanded="-1.AA"><PARAM id="dryWet" value="30"/>)"
                       R"(<PARAM id="kill" value="1" base64:value="-3.AAAA"/><PARAM id="roomSize" value="20" base64:="4.AAAA"/>)"
                       R"(<PARAM id="lowCut" base64:value="2000000000.AAAA"/>)"
                       R"(<AB active="0"><SLOT index="1" valid="1" base64:mode="1000000000.A" dryWet="0.5"/></AB></PARAMETERS>)";
    const auto length = (uint32_t) std::strlen (text) + 1;
    juce::MemoryBlock block ("VC2!", 4);
    block.append (&length, 4);
    block.append (text, length);

    TavrinMorvexProcessor processor;
    setPlain (processor, "lowCut", 250.0f);
    ASSERT_TRUE (restore (processor, block));
    EXPECT_FLOAT_EQ (processor.rawValue ("dryWet"), 30.0f);
    EXPECT_FLOAT_EQ (processor.rawValue ("kill"), 1.0f);
    EXPECT_FLOAT_EQ (processor.rawValue ("roomSize"), 20.0f);
    EXPECT_NEAR (processor.rawValue ("lowCut"), 250.0f, 0.01f);
    EXPECT_FALSE (processor.isUiExpanded());
    const auto b = processor.getABState().slots[1];
    ASSERT_EQ (b.size(), 1u);
    EXPECT_EQ (b[0].first, "dryWet");
}

TEST (State, OldChannelFourDefaultsAreMigratedOnlyWhenAllConditionsHold)
{
    struct Case
    {
        const char* label;
        const char* stateFormat; // nullptr: attribute absent
        bool lfeBypass;
        float time, gain, feedback;
        bool migrated;
    };
    const Case cases[] {
        { "format absent", nullptr, true, 375, -3, 35, true },
        { "format 1", "1", true, 375, -3, 35, true },
        { "format 0", "0", true, 375.04f, -2.96f, 34.96f, true },
        { "format 2", "2", true, 375, -3, 35, false },
        { "LFE bypass off", "1", false, 375, -3, 35, false },
        { "channel 4 time moved", "1", true, 376, -3, 35, false },
        { "channel 4 gain moved", "1", true, 375, -4, 35, false },
        { "channel 4 feedback moved", "1", true, 375, -3, 30, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TavrinMorvexProcessor source;
        auto xml = stateXml (source);
        xml->removeAttribute ("stateFormat");
        if (c.stateFormat != nullptr)
            xml->setAttribute ("stateFormat", c.stateFormat);
        paramElement (*xml, "lfeBypass")->setAttribute ("value", c.lfeBypass ? 1.0 : 0.0);
        paramElement (*xml, "ch4Time")->setAttribute ("value", c.time);
        paramElement (*xml, "ch4Gain")->setAttribute ("value", c.gain);
        paramElement (*xml, "ch4Feedback")->setAttribute ("value", c.feedback);

        TavrinMorvexProcessor processor;
        ASSERT_TRUE (restore (processor, wrap (*xml)));
        EXPECT_NEAR (processor.rawValue ("ch4Time"), c.migrated ? 0.0f : c.time, 0.05f);
        EXPECT_NEAR (processor.rawValue ("ch4Gain"), c.migrated ? -100.0f : c.gain, 0.05f);
        EXPECT_NEAR (processor.rawValue ("ch4Feedback"), c.migrated ? 0.0f : c.feedback, 0.05f);
    }
}

TEST (State, ARestoreBringsBackTheSavedValuesNotTheFactoryPreset)
{
    TavrinMorvexProcessor source;
    choosePreset (source, 3); // "Rotating Cathedral"
    setPlain (source, "tap1Gain", -20.0f); // untracked: the name stays
    tick (source);
    ASSERT_EQ (presetIndex (source), 3);
    const auto block = saveState (source);

    for (int before : { 0, 3, 8, 10 })
    {
        SCOPED_TRACE (before);
        TavrinMorvexProcessor processor;
        choosePreset (processor, before);
        tick (processor);

        HostRecorder host (processor);
        ASSERT_TRUE (restore (processor, block));
        runMessageLoop (processor);
        tick (processor);
        tick (processor);

        EXPECT_EQ (presetIndex (processor), 3);
        EXPECT_NEAR (processor.rawValue ("tap1Gain"), -20.0f, 0.01f);
        EXPECT_EQ (normalisedValues (processor), normalisedValues (source));
    }
}

TEST (State, APresetChoiceStillWaitingIsSupersededByARestore)
{
    TavrinMorvexProcessor source;
    const auto block = saveState (source);

    TavrinMorvexProcessor processor;
    setPlain (processor, "preset", 5.0f); // chosen, not yet delivered
    ASSERT_TRUE (restore (processor, block));
    runMessageLoop (processor);
    tick (processor);
    EXPECT_EQ (normalisedValues (processor), normalisedValues (source));
}

TEST (State, SavingWhileTheEditorSwitchesSlotsNeverTearsASlot)
{
    // Two settings that differ in thirty parameters: A and B.
    TavrinMorvexProcessor processor;
    auto setting = [&] (float shift)
    {
        setPlain (processor, "dryWet", 40.0f + shift);
        setPlain (processor, "roomSize", 10.0f + shift);
        for (int ch = 1; ch <= 12; ++ch)
            setPlain (processor, "ch" + juce::String (ch) + "Time", 100.0f * (float) ch + 10.0f * shift);
        for (int tap = 1; tap <= 16; ++tap)
            setPlain (processor, "tap" + juce::String (tap) + "Azimuth", -150.0f + 15.0f * (float) tap + shift);
    };
    setting (0.0f);
    processor.selectABSlot (1);
    setting (20.0f);
    processor.selectABSlot (0);
    const auto reference = processor.getABState().slots;

    std::atomic<bool> stop { false };
    std::vector<juce::MemoryBlock> saved;
    std::thread host ([&]
    {
        // Saves keep racing the main thread; a sample of them is checked below.
        for (int n = 0; ! stop.load() || n < 20; ++n)
        {
            auto block = saveState (processor);
            if (n % 4 == 0 && saved.size() < 60)
                saved.push_back (std::move (block));
        }
    });

    // Each switch applies thirty parameters one by one; a save that captured
    // the active slot half way through would store a mix of A and B.
    for (int i = 0; i < 120; ++i)
        processor.selectABSlot ((i + 1) % 2);
    stop.store (true);
    host.join();

    TavrinMorvexProcessor check;
    for (const auto& block : saved)
    {
        ASSERT_TRUE (restore (check, block));
        const auto ab = check.getABState();
        for (size_t s = 0; s < 2; ++s)
        {
            SCOPED_TRACE (s == 0 ? "slot A" : "slot B");
            ASSERT_TRUE (ab.slotValid[s]);
            ASSERT_EQ (ab.slots[s].size(), reference[s].size());
            for (size_t k = 0; k < reference[s].size(); ++k)
            {
                ASSERT_EQ (ab.slots[s][k].first, reference[s][k].first);
                ASSERT_NEAR (ab.slots[s][k].second, reference[s][k].second, 1.0e-6f) << reference[s][k].first;
            }
        }
    }
}

} // namespace
