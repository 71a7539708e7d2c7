// The lexical stage of the tagging pipeline: one scan of the sentence's word buffer with the
// phrase matcher, then each phrase found forces, raises or adds its words' tags, records a
// compound for the grammatical rules and a lexical concept for the concept search.
#include <cstdio>

#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/hntagger/hntagger_result.h"

namespace {

// The candidates of word j become the single tag, forced.
bool force_tag(hntagger_internal *in, uint32_t j, int32_t tag)
{
    // Older candidates may remain in the row past column 0, but a count of 1 hides them. Unlike
    // raise_tag, this also sets chosen_tag and chosen_weight. The writes stop at the first
    // failure, which can leave the word half changed.
    const int32_t forced = static_cast<int32_t>(HNTAGGER_FORCED_WEIGHT);
    return set_at_dl_tab(in->cand_count, j, 1) != nullptr && set_at_dl2_tab(in->cand_tags, j, 0, tag) != nullptr &&
           set_at_dl2_tab(in->cand_weights, j, 0, forced) != nullptr &&
           set_at_dl_tab(in->chosen_tag, j, tag) != nullptr && set_at_dl_tab(in->chosen_weight, j, forced) != nullptr;
}

// Word j's candidate tag weighs at least weight (unsigned); a tag it lacks is appended.
bool raise_tag(hntagger_internal *in, uint32_t j, int32_t tag, uint32_t weight)
{
    const uint32_t n = static_cast<uint32_t>(get_at_dl_tab(in->cand_count, j));
    const int32_t *tags = get_line_dl2_tab(in->cand_tags, j);
    const int32_t *weights = get_line_dl2_tab(in->cand_weights, j);
    // Only the first n columns are live; the row may hold leftovers beyond them.
    for (uint32_t k = 0; k < n && tags != nullptr && weights != nullptr; k++) {
        if (tags[k] != tag)
            continue;
        // Weights only go up: a rule weight of 60 lifts a candidate at 40 to 60 but leaves one at
        // 80 alone. The unsigned comparison ranks a weight stored as negative above the positive
        // ones.
        if (static_cast<uint32_t>(weights[k]) < weight)
            return set_at_dl2_tab(in->cand_weights, j, k, static_cast<int32_t>(weight)) != nullptr;
        return true;
    }
    // The new tag and weight go to column n before the count is raised, so a failed write leaves
    // the count covering complete entries only. With 2 candidates the new one lands in column 2
    // and the count becomes 3.
    return set_at_dl2_tab(in->cand_tags, j, n, tag) != nullptr &&
           set_at_dl2_tab(in->cand_weights, j, n, static_cast<int32_t>(weight)) != nullptr &&
           set_at_dl_tab(in->cand_count, j, static_cast<int32_t>(n + 1)) != nullptr;
}

// Applies rule r to words a to b, both included and with a not above b, which the caller checks.
// The word at a + k gets output k of the rule's row. A rule with an equivalent tag also records
// the words as one compound. False means that memory ran out.
bool apply_rule(hntagger_internal *in, const hntagger_lexical *lex, uint32_t r, uint32_t a, uint32_t b)
{
    // The shorter of match and rule decides. A match of 4 words under a rule of length 3 changes
    // the first 3; a match of 2 words uses only the first 2 outputs.
    const uint32_t length = static_cast<uint32_t>(lex->lex_lengths[r]);
    uint32_t span = b - a + 1;
    if (span > length)
        span = length;
    // A rule of length 0 changes nothing and records no compound; without this return, a + span -
    // 1 below would fall before a.
    if (span == 0)
        return true;
    const int32_t equivalent = lex->lex_equivalents[r];
    const uint32_t weight = static_cast<uint32_t>(lex->lex_weights[r]);
    const bool compound = static_cast<uint32_t>(equivalent) != QV_NONE;
    for (uint32_t j = a; j < a + span; j++) {
        const int32_t tag = get_at_static_dl2_tab(lex->lex_outputs, r, j - a);
        // A compound's words are forced whatever the rule's weight says; other rules force only at
        // HNTAGGER_FORCED_WEIGHT.
        const bool ok = compound || weight == HNTAGGER_FORCED_WEIGHT ? force_tag(in, j, tag) : raise_tag(in, j, tag, weight);
        if (!ok)
            return false;
    }
    // compound_at leads from the first word to the compound's number, which indexes the other two
    // tables. The last word comes from the shortened span: a = 5 and span = 2 store 6. A later
    // compound starting at the same word takes over compound_at, while the earlier one keeps its
    // number and its entries.
    if (compound) {
        const uint32_t c = in->compound_count;
        if (set_at_dl_tab(in->compound_at, a, static_cast<int32_t>(c)) == nullptr ||
            set_at_dl_tab(in->compound_symbol, c, equivalent) == nullptr ||
            set_at_dl_tab(in->compound_last, c, static_cast<int32_t>(a + span - 1)) == nullptr)
            return false;
        in->compound_count++;
    }
    return true;
}

// Stores concept m and lists it under both its first and its last word. If one concept already
// starts at word 4, starting is 1, so m goes into column 1 of row 4 and the counter becomes 2.
// Each column is written before its counter, so a counter does not cover an unwritten entry.
bool record_lexical_concept(hntagger_internal *in, int32_t symbol, uint32_t a, uint32_t b)
{
    const uint32_t m = in->lexcon_count;
    const int32_t starting = get_at_dl_tab(in->lexcon_starting, a);
    const int32_t ending = get_at_dl_tab(in->lexcon_ending, b);
    if (set_at_dl_tab(in->lexcon_symbol, m, symbol) == nullptr ||
        set_at_dl_tab(in->lexcon_first, m, static_cast<int32_t>(a)) == nullptr ||
        set_at_dl_tab(in->lexcon_last, m, static_cast<int32_t>(b)) == nullptr ||
        set_at_dl2_tab(in->lexcon_by_start, a, static_cast<uint32_t>(starting), static_cast<int32_t>(m)) == nullptr ||
        set_at_dl_tab(in->lexcon_starting, a, starting + 1) == nullptr ||
        set_at_dl2_tab(in->lexcon_by_end, b, static_cast<uint32_t>(ending), static_cast<int32_t>(m)) == nullptr ||
        set_at_dl_tab(in->lexcon_ending, b, ending + 1) == nullptr)
        return false;
    // Raised last, so a concept whose writes failed is not counted.
    in->lexcon_count++;
    return true;
}

}  // namespace

// Returns how many rules were applied; recorded concepts do not add to it. 0 also covers null
// arguments, an empty sentence and no match, and when memory runs out midway the result is the
// number applied until then.
int match_lexical_rules_hntagger(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                                 hntagger_engine *engine)
{
    if (result == nullptr || internal == nullptr || tagger == nullptr || engine == nullptr)
        return 0;
    const uint32_t n = result->sentence != nullptr ? nb_words_sent_info(result->sentence) : 0;
    // The reset comes before the early returns below, so a sentence without rules or matches does
    // not keep compounds and concepts of the previous one.
    internal->compound_count = 0;
    internal->lexcon_count = 0;
    // The bound includes n, so one slot past the last word is reset too: 3 words clear slots 0 to
    // 3.
    for (uint32_t p = 0; p <= n; p++) {
        if (set_at_dl_tab(internal->compound_at, p, static_cast<int32_t>(QV_NONE)) == nullptr ||
            set_at_dl_tab(internal->lexcon_starting, p, 0) == nullptr ||
            set_at_dl_tab(internal->lexcon_ending, p, 0) == nullptr)
            return 0;
    }
    const hntagger_lexical *lex = tagger->lexical;
    if (lex == nullptr || lex->phrase_matcher == nullptr || n == 0)
        return 0;
    const char *buffer = get_buff_d_string(internal->word_buffer);
    if (buffer == nullptr)
        return 0;
    // Fills match_byte_positions with byte positions and work with the pattern values that the
    // loop below decodes.
    const uint32_t count = match_string_fpat(engine->match_byte_positions, nullptr, engine->work, buffer,
                                             lex->phrase_matcher, FPAT_MATCH_ALL);
    if (count == 0)
        return 0;
    // Turns byte positions into word numbers, since the rules work on words. Match i then has its
    // first word at 2 * i and its last at 2 * i + 1.
    char_pos_to_word_pos_fpat(engine->match_word_positions, engine->match_text_offsets, count, buffer, '/',
                              get_pointer_dl_tab(engine->match_byte_positions), get_pointer_dl_tab(internal->byte_word),
                              get_pointer_dl_tab(internal->word_offsets));
    const bool has_concepts = lex->lex_concept_count != 0 && lex->pattern_count != 0;
    const bool trace = get_trace_hntagger() != 0;
    alph_o *tags = tagger->dictionary != nullptr ? tagger->dictionary->tag_alphabet : nullptr;
    int applied = 0;
    // Matches are applied in the order the matcher gives, and the order matters. A forced tag
    // discards the candidates raised before it, while a later raise with another tag adds a second
    // candidate and leaves chosen_tag as it was.
    for (uint32_t i = 0; i < count; i++) {
        // The phrase dictionary stores each pattern number plus one; 0 is a match without one.
        const uint32_t p = static_cast<uint32_t>(get_at_dl_tab(engine->work, i)) - 1;
        const uint32_t a = static_cast<uint32_t>(get_at_dl_tab(engine->match_word_positions, 2 * i));
        const uint32_t b = static_cast<uint32_t>(get_at_dl_tab(engine->match_word_positions, 2 * i + 1));
        // Positions come from the matcher over this buffer; a stray one is skipped, not trusted.
        if (a > b || b >= n)
            continue;
        uint32_t rule = QV_NONE;
        // With concepts present, a pattern number goes through pattern_rule; otherwise it is the
        // rule number itself. Pattern 7 means rule pattern_rule[7] in the first case and rule 7 in
        // the second.
        if (has_concepts) {
            if (p < lex->pattern_count)
                rule = static_cast<uint32_t>(lex->pattern_rule[p]);
        } else {
            rule = p;
        }
        // This test also drops matches without a rule. A stored 0 makes p wrap to 4294967295,
        // which is below no count, and a pattern entry of QV_NONE is meant to fail here as well.
        if (rule < lex->lex_count) {
            if (trace) {
                FILE *out = qv_diag_stream(QV_DIAG_OUTPUT);
                std::fprintf(out, "APPLIED LEXICAL RULES:\n<%d-%d>:\n", static_cast<int>(a), static_cast<int>(b));
                display_rule_hntagger_lexical(out, rule, lex, tags);
                std::fprintf(out, "END OF APPLIED LEXICAL RULE\n");
            }
            if (!apply_rule(internal, lex, rule, a, b))
                return applied;
            applied++;
        }
        // Independent of the rule above: one pattern may carry a rule, a concept, both or neither.
        // The concept covers the whole match a to b, even where the rule was shortened to its own
        // length.
        if (has_concepts && p < lex->pattern_count) {
            const uint32_t c = static_cast<uint32_t>(lex->pattern_concept[p]);
            if (c < lex->lex_concept_count && !record_lexical_concept(internal, lex->lex_concept_symbols[c], a, b))
                return applied;
        }
    }
    return applied;
}
