#pragma once
// Apple Podcasts' category list, two levels deep: the values itunes:category
// takes in its "text" attribute. Names are compared exactly ("Health &
// Fitness", "How To"), as Apple does.

#include <span>
#include <string_view>

struct PodcastCategoryGroup {
    std::u16string_view name;
    // Empty for a category without subcategories.
    std::span<const std::u16string_view> subcategories;
};

// Every category in Apple's order.
std::span<const PodcastCategoryGroup> applePodcastCategories();

// The category is on the list, and so is the subcategory under it when one is
// given (empty: none).
bool isApplePodcastCategory(std::u16string_view category, std::u16string_view subcategory);
