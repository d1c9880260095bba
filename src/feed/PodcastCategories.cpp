/*
 * Holds a fixed table of Apple Podcasts category names, each with its subcategory names, and
 * answers whether a category pair is listed in it. The subcategory lists are constexpr arrays that
 * the group table points into as spans, so the table and every view into it last for the whole
 * program. applePodcastCategories hands out the table in its listed order, and
 * isApplePodcastCategory searches it.
 */
#include "feed/PodcastCategories.h"

#include <array>

namespace {

using V = std::u16string_view;

// Each array's bound must equal its count of names. Fewer initializers still compile but leave
// empty entries in the span; more fail to compile.
constexpr std::array<V, 6> Arts = {u"Books", u"Design",          u"Fashion & Beauty",
                                   u"Food",  u"Performing Arts", u"Visual Arts"};
constexpr std::array<V, 6> Business = {u"Careers",    u"Entrepreneurship", u"Investing",
                                       u"Management", u"Marketing",        u"Non-Profit"};
constexpr std::array<V, 3> Comedy = {u"Comedy Interviews", u"Improv", u"Stand-Up"};
constexpr std::array<V, 4> Education = {u"Courses", u"How To", u"Language Learning",
                                        u"Self-Improvement"};
constexpr std::array<V, 3> Fiction = {u"Comedy Fiction", u"Drama", u"Science Fiction"};
constexpr std::array<V, 6> HealthFitness = {u"Alternative Health", u"Fitness",   u"Medicine",
                                            u"Mental Health",      u"Nutrition", u"Sexuality"};
constexpr std::array<V, 4> KidsFamily = {u"Education for Kids", u"Parenting", u"Pets & Animals",
                                         u"Stories for Kids"};
constexpr std::array<V, 8> Leisure = {
    u"Animation & Manga", u"Automotive",    u"Aviation",   u"Crafts", u"Games",
    u"Hobbies",           u"Home & Garden", u"Video Games"};
constexpr std::array<V, 3> Music = {u"Music Commentary", u"Music History", u"Music Interviews"};
constexpr std::array<V, 7> News = {u"Business News",   u"Daily News", u"Entertainment News",
                                   u"News Commentary", u"Politics",   u"Sports News",
                                   u"Tech News"};
constexpr std::array<V, 7> Religion = {u"Buddhism", u"Christianity", u"Hinduism",    u"Islam",
                                       u"Judaism",  u"Religion",     u"Spirituality"};
constexpr std::array<V, 9> Science = {u"Astronomy",     u"Chemistry",   u"Earth Sciences",
                                      u"Life Sciences", u"Mathematics", u"Natural Sciences",
                                      u"Nature",        u"Physics",     u"Social Sciences"};
constexpr std::array<V, 5> Society = {u"Documentary", u"Personal Journals", u"Philosophy",
                                      u"Places & Travel", u"Relationships"};
constexpr std::array<V, 15> Sports = {u"Baseball",   u"Basketball", u"Cricket",  u"Fantasy Sports",
                                      u"Football",   u"Golf",       u"Hockey",   u"Rugby",
                                      u"Running",    u"Soccer",     u"Swimming", u"Tennis",
                                      u"Volleyball", u"Wilderness", u"Wrestling"};
constexpr std::array<V, 5> TvFilm = {u"After Shows", u"Film History", u"Film Interviews",
                                     u"Film Reviews", u"TV Reviews"};

// The order here is the order callers of applePodcastCategories see. Four groups have no
// subcategories, and {} gives them an empty span.
const std::array<PodcastCategoryGroup, 19> Categories = {{
    {u"Arts", Arts},
    {u"Business", Business},
    {u"Comedy", Comedy},
    {u"Education", Education},
    {u"Fiction", Fiction},
    {u"Government", {}},
    {u"History", {}},
    {u"Health & Fitness", HealthFitness},
    {u"Kids & Family", KidsFamily},
    {u"Leisure", Leisure},
    {u"Music", Music},
    {u"News", News},
    {u"Religion & Spirituality", Religion},
    {u"Science", Science},
    {u"Society & Culture", Society},
    {u"Sports", Sports},
    {u"Technology", {}},
    {u"True Crime", {}},
    {u"TV & Film", TvFilm},
}};

} // namespace

std::span<const PodcastCategoryGroup> applePodcastCategories() {
    return Categories;
}

// Matches exactly and case-sensitively. An empty subcategory accepts any listed category;
// otherwise the subcategory must be in that category's own list. Example: ("Arts", "Books") is
// true, ("Arts", "Drama") is false since Drama is under Fiction, ("History", "") is true and
// ("History", "X") is false.
bool isApplePodcastCategory(std::u16string_view category, std::u16string_view subcategory) {
    for (const PodcastCategoryGroup& group : Categories) {
        if (group.name != category)
            continue;
        if (subcategory.empty())
            return true;
        for (V sub : group.subcategories)
            if (sub == subcategory)
                return true;
        // Group names are distinct, so the first name match decides and the remaining groups are
        // not searched.
        return false;
    }
    return false;
}
