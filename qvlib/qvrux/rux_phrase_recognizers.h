// The phrase recognisers of the -query run mode: one phrase matcher per language, loaded
// from the files -phrase_recognizer names and attached to the index the server searches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct at_val;
struct rux;

// The matchers loaded, in slot order; the mode releases them after the server ends.
struct phrase_recognizers_rux {
    std::vector<void *> matchers;
    bool owns_slots = false;   // the index's slot table is ours to free
    struct {
        uint32_t count = 0;
        void **matchers = nullptr;
    } original;                // the index's own table, put back on detach
};

// For each numbered recogniser of the options, loads its file and gives its language a slot
// of the index (a language named twice keeps its later matcher). The index's language index
// is made when absent. true, or false with the file that could not be loaded in *failed.
bool attach_phrase_recognizers_rux(rux *index, const at_val *options, phrase_recognizers_rux *recognizers,
                                   std::string *failed);
// Takes the slots off the index and releases the matchers.
void detach_phrase_recognizers_rux(rux *index, phrase_recognizers_rux *recognizers);
