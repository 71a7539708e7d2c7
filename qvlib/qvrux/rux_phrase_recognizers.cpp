// Phrase recognisers by language, loaded through the phrase matcher's own file reader.
#include "qvrux/rux_phrase_recognizers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qvix/index/rux.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"

#include "qvcl/clmatcher.h"

namespace {

// The matcher travels as void * because the index's slot table and the list in
// phrase_recognizers_rux both hold untyped pointers; release_matcher casts it back. Null means the
// file could not be loaded.
void *load_matcher(const char *path)
{
    return load_clmatcher(path);
}

void release_matcher(void *matcher)
{
    rm_clmatcher(static_cast<clmatcher *>(matcher), 0);
}

}  // namespace

// A false return undoes nothing: matchers loaded so far stay in recognizers and on the index, and
// the caller has to call detach_phrase_recognizers_rux. *failed is set only when a file does not
// load; the other failures leave it as it was.
bool attach_phrase_recognizers_rux(rux *index, const at_val *options, phrase_recognizers_rux *recognizers,
                                   std::string *failed)
{
    const char *count_text = get_info_value_at_val("number_of_phrase_recognizers", options);
    const long count = count_text != nullptr ? std::strtol(count_text, nullptr, 10) : 0;
    if (count <= 0)
        return true;
    if (index->phrase_languages == nullptr)
        index->phrase_languages = init_hash_string(8, 0);
    if (index->phrase_languages == nullptr)
        return false;
    for (long i = 0; i < count; i++) {
        const std::string n = std::to_string(i);
        const char *language = get_info_value_at_val(("phrase_recognizer_language_" + n).c_str(), options);
        const char *path = get_info_value_at_val(("phrase_recognizer_filename_" + n).c_str(), options);
        if (language == nullptr || path == nullptr)
            continue;
        void *matcher = load_matcher(path);
        if (matcher == nullptr) {
            *failed = path;
            return false;
        }
        // Listed before a slot is sought, so that detach releases the matcher even if a later step
        // fails. A matcher whose slot a repeated language takes over also stays listed, and is
        // released from here.
        recognizers->matchers.push_back(matcher);
        const uint32_t slot = add_if_absent_hash_string_id(language, index->phrase_languages);
        if (slot == QV_NONE)
            return false;
        // The table grows just far enough: with 2 slots and slot 3 wanted, the new one has 4, the
        // first two copied and the rest null.
        if (slot >= index->nb_phrase_matchers) {
            // A table of our own: the index's may sit in its region and cannot grow.
            auto **slots = static_cast<void **>(qv_alloc(sizeof(void *) * (slot + 1)));
            if (slots == nullptr)
                return false;
            for (uint32_t s = 0; s <= slot; s++)
                slots[s] = s < index->nb_phrase_matchers ? index->phrase_matchers[s] : nullptr;
            // Only the first growth saves the index's own table. Later ones replace a table made
            // here, which is freed, so original keeps what detach must put back.
            if (recognizers->owns_slots)
                qv_free(index->phrase_matchers);
            else
                {
                recognizers->original.count = index->nb_phrase_matchers;
                recognizers->original.matchers = index->phrase_matchers;
            }
            recognizers->owns_slots = true;
            index->phrase_matchers = slots;
            index->nb_phrase_matchers = slot + 1;
        }
        index->phrase_matchers[slot] = matcher;
    }
    return true;
}

// May be called again with nothing attached: owns_slots is then false and the list empty.
// take_extras_off and the end of query_mode can both reach it for the same recognizers.
void detach_phrase_recognizers_rux(rux *index, phrase_recognizers_rux *recognizers)
{
    if (recognizers->owns_slots) {
        qv_free(index->phrase_matchers);
        // Pointer and count go back together, since the count is the bound for reading the table.
        index->phrase_matchers = recognizers->original.matchers;
        index->nb_phrase_matchers = recognizers->original.count;
        recognizers->owns_slots = false;
    }
    for (void *matcher : recognizers->matchers)
        release_matcher(matcher);
    recognizers->matchers.clear();
}
