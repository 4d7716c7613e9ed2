#pragma once

#include "Product.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnui
{

/** The coloured column at the left of the page: maker, product name,
    subtitle, icon and footer, in the product's colours. Compact mode (the
    editor's small size) tightens the upper part. Message thread. */
class BrandPanel : public juce::Component
{
public:
    explicit BrandPanel (Product productToShow);

    /** Switches the compact layout; repaints on a change. */
    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    /** Panels lower than this have no room for the icon. */
    static constexpr int kMinHeightForIcon = 361;

    //==============================================================================
    void paint (juce::Graphics&) override;

private:
    const Product product;
    bool compact = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandPanel)
};

} // namespace tnui
