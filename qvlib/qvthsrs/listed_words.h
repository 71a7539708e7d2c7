// listed_words: the walk over the words of a thesaurus list ("a,b,c") or a user line's
// colon group, empty words included, so that every reader of lists cuts them alike.
#pragma once

#include <cstddef>
#include <string_view>

// Calls each(word) for every sep-separated word of list, in order, until it gives true;
// true then. An empty list is one empty word.
template <class Each> bool find_listed_word(std::string_view list, char sep, Each each)
{
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(sep, start);
        if (end == std::string_view::npos)
            end = list.size();
        if (each(list.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}
