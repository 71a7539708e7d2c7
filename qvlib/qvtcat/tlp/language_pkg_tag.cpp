// Tagging through a language package: the tagger's tag result with the package's compounds,
// the tag names of a text into a caller's bounded buffer, and the compound matcher alone.
#include "qvtcat/tlp/language_pkg.h"

#include "qvcl/clmatcher.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/wtagger/tag_result.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tlp/language_pkg_scratch.h"

#include <cstring>

tag_result *init_tag_result_tlp(const language_pkg *pkg)
{
    return init_tag_result(pkg != nullptr ? pkg->tagger : nullptr);
}

namespace {

// Each compound's text starts after the NUL of the one before.
void record_compound_offsets(tag_result *r, uint32_t n)
{
    const char *texts = get_buff_d_string(r->compound_infos);
    uint64_t at = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (set_at_dl_tab(r->compound_info_starts, i, static_cast<int32_t>(at)) == nullptr)
            return;
        at += strlen(texts + at) + 1;
    }
}

}  // namespace

uint32_t tag_string_tlp(tag_result *r, const char *text, const language_pkg *pkg, language_pkg_mem_engine *engine)
{
    if (r == nullptr || pkg == nullptr || pkg->tagger == nullptr || engine == nullptr)
        return 0;
    clear_tag_result(r);
    const uint32_t words = tag_string_wtagger(r, text, pkg->tagger, engine->tag_engine);
    if (pkg->compounds != nullptr) {
        const uint32_t n =
            match_string_clmatcher(r->compound_words, r->compound_offsets, r->compound_infos, text, 1, pkg->compounds);
        record_compound_offsets(r, n);
        r->nb_compounds = static_cast<int32_t>(n);
    }
    return words;
}

uint32_t tag_string(char *out, uint32_t capacity, uint32_t *starts, uint32_t *ends, uint32_t maximum, const char *text,
                    const language_pkg *pkg, language_pkg_mem_engine *engine)
{
    if (capacity > 0)
        out[0] = '\0';
    if (pkg == nullptr || pkg->tagger == nullptr || engine == nullptr || engine->sentence == nullptr || engine->sentence_tags == nullptr)
        return 0;
    const uint32_t words =
        tag_str_wtagger(engine->sentence, engine->sentence_tags, text, pkg->tagger, engine->tag_engine, 0);
    if (words == 0)
        return 0;
    // The tag names pass through a scratch string of the engine's pool.
    const language_pkg_scratch scratch(engine);
    d_string *name = scratch.get();
    if (name == nullptr)
        return words;
    uint64_t used = 0;
    bool full = capacity == 0;
    for (uint32_t w = 0; w < words && w < maximum; w++) {
        starts[w] = static_cast<uint32_t>(si_start(engine->sentence, w));
        ends[w] = static_cast<uint32_t>(si_end(engine->sentence, w));
        if (full)
            continue;
        if (get_first_tagging_sent_info_tags(name, w, engine->sentence_tags) == 0)
            clear_d_string(name);
        const uint64_t size = last_c_d_string(name) + (w > 0 ? 1 : 0);
        // One byte stays for the final NUL; a name that does not fit ends the list.
        if (used + size + 1 > capacity) {
            full = true;
            continue;
        }
        if (w > 0)
            out[used++] = ' ';
        memcpy(out + used, get_buff_d_string(name), last_c_d_string(name));
        used += last_c_d_string(name);
        out[used] = '\0';
    }
    return words;
}

uint32_t get_compounds_language_pkg(dl_tab *word_bounds, dl_tab *char_bounds, d_string *out, const char *text,
                                    const language_pkg *pkg)
{
    if (pkg != nullptr && pkg->compounds != nullptr)
        match_string_clmatcher(word_bounds, char_bounds, out, text, 1, pkg->compounds);
    return 0;
}
