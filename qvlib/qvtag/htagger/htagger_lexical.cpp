// The lexical matcher of own-form pattern tagging: the tagger's lexical patterns (phrases
// of a classifier) found in the lower-cased words, each match's information read as its
// output tags, its priority and the compound text that makes the phrase one complex word.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_patterns_scratch.h"
#include "qvtag/htagger/htagger_tag.h"

using htagger_scratch::append_entry;
using htagger_scratch::entry_cursor;
using htagger_scratch::pooled_string;
using htagger_scratch::pooled_table;

namespace {

// Priority text of a lexical pattern: exactly "-" forces the tag.
uint32_t priority_of(const char *text, uint64_t n, d_string *scratch)
{
    if (n == 1 && text[0] == '-')
        return HTAG_FORCED_PRIORITY;
    if (n == 0)
        return 0;
    // The number needs the text NUL-ended; it runs up to the next ':' inside a longer entry.
    // strtol reads what atol reads, without atol's undefined result for a huge number.
    if (strncpy_d_string(scratch, text, n) == 0)
        return 0;
    return static_cast<uint32_t>(strtol(get_buff_d_string(scratch), nullptr, 10));
}

}  // namespace

uint32_t match_lexical_htag(const htagger *tagger, char *text, htagger_engine *engine)
{
    if (tagger == nullptr || text == nullptr || engine == nullptr || engine->matches == nullptr ||
        engine->mrph_engine == nullptr)
        return 0;
    match_infos *m = engine->matches;
    for (char *p = text; *p != '\0'; p++)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    clear_d_string(m->tag_texts);
    clear_d_string(m->compound_texts);
    m->nb_lexical = 0;
    if (tagger->lexical_patterns == nullptr)
        return 0;
    pooled_table bounds(engine->mrph_engine);
    pooled_string infos(engine->mrph_engine);
    pooled_string number(engine->mrph_engine);
    if (bounds.t == nullptr || infos.s == nullptr || number.s == nullptr)
        return 0;
    const uint32_t n = match_pattern_with_string_classifier(m->positions, bounds.t, infos.s, text, '/',
                                                           tagger->lexical_patterns, 0, 1, nullptr);
    entry_cursor cursor(infos.s);
    for (uint32_t k = 0; k < n; k++) {
        uint64_t length = 0;
        const char *info = cursor.next(&length);
        const char *end = info + length;
        const char *first = static_cast<const char *>(memchr(info, ':', static_cast<size_t>(length)));
        const char *tag_end = first != nullptr ? first : end;
        uint32_t priority = 0;
        const char *compound = end;
        if (first != nullptr) {
            const char *second =
                static_cast<const char *>(memchr(first + 1, ':', static_cast<size_t>(end - first - 1)));
            const char *priority_end = second != nullptr ? second : end;
            priority = priority_of(first + 1, static_cast<uint64_t>(priority_end - first - 1), number.s);
            if (second != nullptr)
                compound = second + 1;
        }
        append_entry(m->tag_texts, info, static_cast<uint64_t>(tag_end - info));
        set_at_dl_tab(m->priorities, k, static_cast<int32_t>(priority));
        append_entry(m->compound_texts, compound, static_cast<uint64_t>(end - compound));
    }
    m->nb_lexical = n;
    return n;
}
