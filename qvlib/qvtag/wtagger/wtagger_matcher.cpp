// wtagger_matcher: the word tagger's matcher slots, sentence walks over whole texts.
#include "qvtag/wtagger/wtagger_matcher.h"

#include "qvltk/sentence_iteration.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/sent_info_tags.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtkzo/matcher_o.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Lets a word tagger stand behind the general matcher interface. The slot functions take the
// tagger out of the matcher's object and hand over to two walks that go through a text sentence by
// sentence or line by line. One walk only tokenizes and records positions; the other tags each
// sentence and also writes an entry per word. In both, a single counter numbers the words across
// all sentences, and positions refer to the whole text.
const matcher_o_slots wtagger_matcher_slots = {
    .write = writeO_wtagger,
    .rm = rmO_wtagger,
    .matchLargeStr = matchLargeStr_wtagger,
    .matchSubstituteLargeStr = matchSubstituteLargeStr_wtagger,
    .getMatcherType = getMatcherType_wtagger,
};

// Word offsets in si count from the sentence's start, and si_end names the last byte itself. For
// word c = 2 at bytes 3 to 6 of a sentence that starts at 10, cell 4 gets 13 and cell 5 gets 17.
// False when a cell cannot be stored.
bool put_positions(dl_tab *positions, uint32_t c, int32_t start, const sent_info *si, uint32_t k)
{
    return set_at_dl_tab(positions, 2 * c, start + si_start(si, k)) != nullptr &&
           set_at_dl_tab(positions, 2 * c + 1, start + si_end(si, k) + 1) != nullptr;
}

}  // namespace

matcher_o *init_matcher_o_wtagger()
{
    matcher_o *m = init_matcher_o();
    // The whole slot table is replaced, so a slot not listed in wtagger_matcher_slots does not
    // keep what init_matcher_o put there.
    if (m != nullptr)
        m->slots = wtagger_matcher_slots;
    return m;
}

matcher_o *wtagger_to_matcher_o(wtagger *t)
{
    if (QV_FAILED(t != nullptr))
        return nullptr;
    return wrap_matcher_o(init_matcher_o_wtagger, t);
}

int32_t match_large_str_wtagger(dl_tab *positions, const char *text, wtagger *t, void *, int by_lines)
{
    tokenizer_o *tk = get_tokenizer_o_wtagger(t);
    if (QV_FAILED(positions != nullptr && text != nullptr && tk != nullptr))
        return 0;
    sent_info *si = init_sent_info();
    if (si == nullptr)
        return 0;
    // Runs on from sentence to sentence, while k starts again at 0 in each.
    uint32_t c = 0;
    for_each_sentence_token(text, tk, by_lines != 0, [&](const sentence_token *at) {
        const auto start = static_cast<int32_t>(get_start_sentence_token(at));
        const char *sentence = get_buff_sentence_token(at);
        // The same si is refilled for every sentence, so its offsets must be used before the next
        // one is tokenized.
        const uint32_t n = tokenize_to_sent_info(si, sentence, tk);
        for (uint32_t k = 0; k < n; k++, c++)
            if (!put_positions(positions, c, start, si, k))
                return false;
        return true;
    });
    rm_sent_info(si, tk, 0);
    return static_cast<int32_t>(c);
}

int32_t match_substitute_large_wtagger(dl_tab *positions, d_string *output, dl_tab *offsets, const char *text, void *,
                                       wtagger *t, int by_lines)
{
    tokenizer_o *tk = get_tokenizer_o_wtagger(t);
    if (QV_FAILED(positions != nullptr && output != nullptr && offsets != nullptr && text != nullptr && tk != nullptr))
        return 0;
    // Only output is emptied. The cells of positions and offsets are overwritten one by one, so
    // read them no further than the returned count.
    clear_d_string(output);
    tag_engine *e = init_tag_engine();
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    d_string *tagging = init_d_string(100);
    uint32_t c = 0;
    // If any scratch object is missing the walk is skipped, and the call ends with 0 and an empty
    // output.
    if (e != nullptr && si != nullptr && tags != nullptr && tagging != nullptr) {
        for_each_sentence_token(text, tk, by_lines != 0, [&](const sentence_token *at) {
            const auto start = static_cast<int32_t>(get_start_sentence_token(at));
            const char *sentence = get_buff_sentence_token(at);
            const uint32_t n = tag_str_wtagger(si, tags, sentence, t, e, 0);
            for (uint32_t k = 0; k < n; k++, c++) {
                get_first_tagging_sent_info_tags(tagging, k, tags);
                // Taken before anything is appended, so it is where this word's entry begins; it
                // hides the sentence token of the same name. If the first entry is "ab/(N)", its 6
                // bytes and the NUL put the second at offset 7. The NUL lets a caller read each
                // entry as a C string.
                const uint64_t at = last_c_d_string(output);
                // A failure leaves before c is raised, so the result counts complete entries only,
                // though part of the failed one may stand at the end of output.
                if (!put_positions(positions, c, start, si, k) ||
                    set_at_dl_tab(offsets, c, static_cast<int32_t>(at)) == nullptr ||
                    fast_strcat_d_string(output, si_word(si, k)) == 0 || fast_strcat_d_string(output, "/(") == 0 ||
                    fast_strcat_d_string(output, get_buff_d_string(tagging)) == 0 ||
                    fast_strcat_d_string(output, ")") == 0 || d_string_add_char(output, '\0') == 0)
                    return false;
            }
            return true;
        });
    }
    free_d_string(tagging);
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, tk, 0);
    rm_tag_engine(e, 0);
    return static_cast<int32_t>(c);
}

int writeO_wtagger(matcher_o *m, FILE *file)
{
    if (QV_FAILED(m != nullptr && file != nullptr))
        return 0;
    // The type word goes out twice in a row: here for the matcher, and again as the first word of
    // the record, where read_wtagger expects it.
    return qv_write_int32_t(file, WTAGGER_TYPE) != 0 && write_wtagger(file, static_cast<wtagger *>(m->object)) != 0
               ? 1
               : 0;
}

void rmO_wtagger(matcher_o *m, int32_t owner)
{
    if (!release_owned_use_record(m, owner))
        return;
    // The wrapper took a use only of a tagger without an owner; one with an owner (a header
    // over an image among them) stays its owner's. Owner 0: the use taken was an owner-0 use.
    auto *t = static_cast<wtagger *>(m->object);
    if (t != nullptr && t->owner == 0)
        rm_wtagger(t, 0);
    qv_free(m);
}

// The slot's flag arrives as by_lines: nonzero walks the text by lines, zero by sentences.
int32_t matchLargeStr_wtagger(matcher_o *m, dl_tab *matches, const char *text, void *argument, uint8_t flag)
{
    return match_large_str_wtagger(matches, text, static_cast<wtagger *>(m->object), argument, flag);
}

// The unnamed string argument is ignored, as the form of an entry is fixed in
// match_substitute_large_wtagger.
int32_t matchSubstituteLargeStr_wtagger(matcher_o *m, dl_tab *matches, d_string *replacements, dl_tab *offsets,
                                        const char *text, void *argument, const char *, uint8_t flag)
{
    return match_substitute_large_wtagger(matches, replacements, offsets, text, argument,
                                          static_cast<wtagger *>(m->object), flag);
}

int32_t getMatcherType_wtagger(matcher_o *)
{
    return WTAGGER_MATCHER_TYPE;
}
