// Tagging with the pattern tagger: strings (through the wrapped tagger, or cut and tagged
// with the own-form patterns, in the caller's encoding with offsets given back in the
// caller's bytes), one sentence (matches chosen by priority, roots picked for the chosen
// tags, tags written through the tag map) and a file line by line.
#include <cstring>

#include "qvcl/chmap_convert.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_patterns_scratch.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// The record still belongs to the sentence, so a change made through this pointer, as map_back
// does, changes the sentence itself.
token *token_of(const sent_info *si, uint32_t j)
{
    return static_cast<token *>(get_at_dp_tab(si->tokens, j));
}

// The rebuilt sentence text: ". " then the flat words with '/' as word breaks and the
// escape " s" back to a '/' inside a word.
void rebuild_sentence_text(d_string *out, const char *flat, uint64_t length)
{
    clear_d_string(out);
    if (length == 0)
        return;
    // The added '.' becomes word 0 of the second cut, which shifts the caller's words up by one
    // until write_tags drops it. An empty flat string gets no '.', so the text stays empty.
    fast_strcat_d_string(out, ". ");
    for (uint64_t i = 0; i < length; i++) {
        char c = flat[i];
        if (c == '/') {
            // With the escape below, flat "km sh/now" becomes ". km/h now": the '/' separates
            // words, and " s" is the slash inside "km/h". A blank followed by another letter is
            // copied as it is.
            c = ' ';
        } else if (c == ' ' && i + 1 < length && flat[i + 1] == 's') {
            c = '/';
            i++;
        }
        d_string_add_char(out, c);
    }
}

// Next '/'-separated tag of a match's tag text; advances the cursor past it.
void next_tag(const char *&cursor, const char *end, d_string *out)
{
    // On "N/V" the first call gives N and the second V. The cursor then stands at end, so a
    // further call gives an empty tag and does not read past the text.
    const char *slash = static_cast<const char *>(memchr(cursor, '/', static_cast<size_t>(end - cursor)));
    const char *stop = slash != nullptr ? slash : end;
    strncpy_d_string(out, cursor, static_cast<uint64_t>(stop - cursor));
    cursor = slash != nullptr ? slash + 1 : end;
}

// Read as unsigned, like the match priority it is compared with in apply_matches, so a negative
// priority from the rules would rank above the positive ones.
uint32_t priority_at(const htag_info *info, uint32_t w)
{
    return static_cast<uint32_t>(get_at_dl_tab(info->word_priorities, w));
}

// Priority and tag change together, so a later match has to beat the rule that gave the current
// tag. The callers test with a strict less-than, which leaves a word with the earlier match when
// priorities are equal.
void retag(htag_info *info, uint32_t w, uint32_t priority, const d_string *tag)
{
    set_at_dl_tab(info->word_priorities, w, static_cast<int32_t>(priority));
    set_at_d_strings(info->word_tags, w, get_buff_d_string(tag));
}

// Step 7: every match in order gives its tags to its words where it outranks what they have.
void apply_matches(const match_infos *m, htag_info *info, d_string *tag)
{
    // The tag texts lie one after another, each ended by a NUL, in the same order as positions and
    // priorities. The cursor therefore has to move one text on for each k, even when a match
    // changes no word.
    const char *text = get_buff_d_string(m->tag_texts);
    const char *text_end = text + last_c_d_string(m->tag_texts);
    const char *cursor = text;
    const auto nb_matches = static_cast<uint32_t>(m->nb_matches > 0 ? m->nb_matches : 0);
    for (uint32_t k = 0; k < nb_matches && cursor < text_end; k++) {
        const char *match_text = cursor;
        const char *match_end = match_text + strnlen(match_text, static_cast<size_t>(text_end - match_text));
        // Moved on before the match is looked at, so the continue below cannot leave the texts out
        // of step with k.
        cursor = match_end + 1;
        // Entries 2k and 2k + 1 are the first and last word of match k, both included. They are
        // kept in 64 bits so that the differences below cannot overflow.
        const int64_t s = get_at_dl_tab(m->positions, 2 * k);
        const int64_t e = get_at_dl_tab(m->positions, 2 * k + 1);
        const auto p = static_cast<uint32_t>(get_at_dl_tab(m->priorities, k));
        int64_t d = 0;
        for (const char *c = match_text; c < match_end; c++)
            d += *c == '/' ? 1 : 0;
        const char *tags = match_text;
        // d counts slashes, one less than the number of tags, so equality means one tag per word.
        // Words 3 to 5 with "DT/JJ/NN" give d = 2 = 5 - 3, and the tags go to words 3, 4 and 5 in
        // turn.
        if (d == e - s) {
            for (int64_t w = s; w <= e; w++) {
                // The tag is taken off the text before the tests, so a word that is out of range
                // or already ranked higher still uses up its tag and the next words get the right
                // ones.
                next_tag(tags, match_end, tag);
                if (w >= 0 && w < info->nb_words && priority_at(info, static_cast<uint32_t>(w)) < p)
                    retag(info, static_cast<uint32_t>(w), p, tag);
            }
            continue;
        }
        // The match passed compounds: its tags fall on complex words ending at the anchor.
        int64_t c = e - info->nb_complex;
        // Walks back from the last word to the nearest one with a nonzero complex position, at
        // most nb_complex steps. Zero counts as not found here; if the walk finds nothing, c keeps
        // the value set above, and a negative c gives n = 0.
        for (int64_t back = 0; back <= info->nb_complex && e - back >= 0; back++)
            if (get_complex_position_of_word_at_pos(info, static_cast<uint32_t>(e - back)) != 0) {
                c = e - back;
                break;
            }
        const int64_t n = c >= 0 ? get_complex_position_of_word_at_pos(info, static_cast<uint32_t>(c)) : 0;
        // The last tag lands on complex word n and the others on those before it. With n = 6 and d
        // = 2, the three tags go to complex words 4, 5 and 6.
        for (int64_t t = 0; t <= d; t++) {
            next_tag(tags, match_end, tag);
            const int64_t complex = n - d + t;
            if (complex < 0 || complex >= info->nb_complex)
                continue;
            // Turns the complex word's number into an index among the flat words, where tags and
            // priorities are kept. The bounds are checked before the index is used.
            const int32_t g = get_at_dl_tab(info->complex_starts, static_cast<uint32_t>(complex));
            if (g < 0 || static_cast<uint32_t>(g) >= info->nb_words)
                continue;
            const auto word = static_cast<uint32_t>(g);
            // A word reported as the first of a compound keeps its present tag, whatever the
            // priority of the match.
            if (priority_at(info, word) < p && is_first_word_of_compound(info, word) == 0)
                retag(info, word, p, tag);
        }
    }
}

// The length test comes first, so a text shorter than the suffix is refused before the pointer is
// moved back.
bool ends_with(const char *text, size_t length, const char *suffix)
{
    const size_t n = strlen(suffix);
    return length >= n && memcmp(text + length - n, suffix, n) == 0;
}

// Step 8: the root that goes with each word's tag, from its analysis.
void choose_roots(htag_info *info, d_string *root)
{
    for (uint32_t w = 0; w < info->nb_words; w++) {
        const char *a = get_at_d_strings(nullptr, info->word_analyses, w);
        const size_t length = strlen(a);
        // These analyses may hold commas that belong to the text, which the split at ',' further
        // down would cut apart. The length of at least 6 asks for something in front of the
        // five-letter suffix.
        if (a[0] == ',' || (length >= 6 && (ends_with(a, length, "ASCII") || ends_with(a, length, "digit")))) {
            // Numbers and such keep their own text as root whatever a match said.
            const char *colon = strrchr(a, ':');
            // Without a colon there is no root and tag to separate, so both stay as they were.
            if (colon == nullptr)
                continue;
            // The last colon divides the two: "1,200:digit" gives root "1,200" and tag "digit".
            // This replaces a tag that apply_matches may have set.
            strncpy_d_string(root, a, static_cast<uint64_t>(colon - a));
            set_at_d_strings(info->word_roots, w, get_buff_d_string(root));
            strcpy_d_string(root, colon + 1);
            set_at_d_strings(info->word_tags, w, get_buff_d_string(root));
            continue;
        }
        // This is the tag left by apply_matches, so the roots have to be chosen after the matches
        // are applied.
        const char *tag = get_at_d_strings(nullptr, info->word_tags, w);
        const size_t tag_length = strlen(tag);
        const char *end = a + length;
        for (const char *alt = a; alt < end;) {
            const char *comma = static_cast<const char *>(memchr(alt, ',', static_cast<size_t>(end - alt)));
            const char *alt_end = comma != nullptr ? comma : end;
            const char *colon = nullptr;
            // The last colon inside the alternative is the one that counts, so a root may itself
            // contain a colon.
            for (const char *c = alt; c < alt_end; c++)
                colon = *c == ':' ? c : colon;
            // An alternative without a colon has an empty tag and so fits just a word whose own
            // tag is empty.
            const char *alt_tag = colon != nullptr ? colon + 1 : alt_end;
            const char *root_end = colon != nullptr ? colon : alt_end;
            if (alt_end > alt && static_cast<size_t>(alt_end - alt_tag) == tag_length &&
                memcmp(alt_tag, tag, tag_length) == 0) {
                // For the word "saw" with analysis "see:VBD,saw:NN", tag VBD gives the field
                // "see,saw", while tag NN gives plain "saw", since root and word agree. The first
                // alternative that fits wins; if none does, the root field is left alone.
                strncpy_d_string(root, alt, static_cast<uint64_t>(root_end - alt));
                const char *word = si_word(info->sentence, w);
                if (root_end > alt && strcmp(get_buff_d_string(root), word) != 0) {
                    d_string_add_char(root, ',');
                    fast_strcat_d_string(root, word);
                }
                set_at_d_strings(info->word_roots, w, get_buff_d_string(root));
                break;
            }
            alt = alt_end + 1;
        }
    }
}

// Step 10: the caller's words (word 0, the added '.', dropped) with their reported tags
// and roots.
void write_tags(sent_info_tags *tags, const htag_info *info, const htagger *tagger, hash_string *lexicon,
                d_string *scratch)
{
    clear_d_string(tags->str1);
    clear_d_string(tags->str2);
    tags->has_strings = 1;
    // The test keeps the unsigned subtraction from wrapping when the sentence has no words.
    const uint32_t n = info->nb_words > 0 ? info->nb_words - 1 : 0;
    tags->n_words = n;
    for (uint32_t x = 0; x < n; x++) {
        const uint32_t w = x + 1;
        set_at_dl_tab(tags->elt_count, x, 1);
        const char *tag = get_at_d_strings(nullptr, info->word_tags, w);
        // The present length is where this tag will begin. Tags "DT" and "NN" start at 0 and 3,
        // because the NUL is stored with each text.
        set_at_dl_tab(tags->str1_start, x, static_cast<int32_t>(last_c_d_string(tags->str1)));
        // A tag without an entry in the map is reported under its own name.
        if (tagger->output_tags != nullptr &&
            get_string_static_hash_string(scratch, tag, tagger->output_tags) != QV_NONE)
            tag = get_buff_d_string(scratch);
        // tag may point into scratch, so it has to be copied out before the lexicon look-up below
        // writes to scratch again.
        memcat_d_string(tags->str1, tag, strlen(tag) + 1);
        const char *root = get_at_d_strings(nullptr, info->word_roots, w);
        // No root was chosen, so the word stands in for it and the word's scratch byte is set to
        // mark that. A lexicon hit is kept apart in scratch_strings; str2 still gets the word
        // itself.
        if (root[0] == 0) {
            root = si_word(info->sentence, w);
            set_at_d_string(tags->scratch_bytes, x, 1);
            if (lexicon != nullptr && get_string_hash_string(scratch, root, lexicon) != QV_NONE)
                set_at_d_strings(tags->scratch_strings, x, get_buff_d_string(scratch));
        }
        set_at_dl_tab(tags->str2_start, x, static_cast<int32_t>(last_c_d_string(tags->str2)));
        memcat_d_string(tags->str2, root, strlen(root) + 1);
    }
}

// The end of a word in the caller's bytes: the byte before the next converted byte's
// source, so a last character of several bytes stays whole.
int32_t caller_end(const dl_tab *map, int32_t end, uint64_t converted_length, int32_t caller_length)
{
    // If a two-byte letter became one converted byte, with map 0, 2, 3, a word ending at converted
    // byte 0 ends at 2 - 1 = 1 in the caller's text. At the last converted byte there is no next
    // entry, so the end of the caller's text is used.
    if (end >= 0 && static_cast<uint64_t>(end) + 1 < converted_length)
        return get_at_dl_tab(map, static_cast<uint32_t>(end + 1)) - 1;
    return caller_length - 1;
}

// Step 5 of the string call: offsets and word texts of the converted text given back in
// the caller's bytes.
void map_back(htagger_result *r, uint32_t n, const char *text, const dl_tab *map, uint64_t converted_length)
{
    const auto length = static_cast<int32_t>(strlen(text));
    hntagger_result *wrapped = r->hntagger_result;
    const sent_info *si = wrapped != nullptr ? wrapped->sentence : r->sentence;
    // The offsets are read as converted positions and overwritten with the caller's, so this may
    // run just once per tagging; a second pass would send the caller's offsets through the map
    // again.
    for (uint32_t j = 0; j < n; j++) {
        const int32_t start = get_start_htagger_result(r, j);
        const int32_t end = get_end_htagger_result(r, j);
        int32_t s = start >= 0 && static_cast<uint64_t>(start) < converted_length
                        ? get_at_dl_tab(map, static_cast<uint32_t>(start))
                        : -1;
        int32_t f = caller_end(map, end, converted_length, length);
        if (s < 0 || s >= length || f < s || f >= length) {
            s = s >= 0 && s < length ? s : 0;   // a map out of step: keep the bytes in the text
            f = s <= f && f < length ? f : s - 1;
        }
        // Both ends are included, hence the + 1. The fallback f = s - 1 gives zero bytes, so such
        // a word ends up with empty text.
        const uint64_t bytes = f >= s ? static_cast<uint64_t>(f - s + 1) : 0;
        token *t = si != nullptr && j < nb_words_sent_info(si) ? token_of(si, j) : nullptr;
        if (t != nullptr) {
            t->start = s;
            t->end = f;
            strncpy_d_string(t->text, text + s, bytes);
        }
        // A wrapped result keeps spans and words in its own tables beside the tokens, so both
        // places are changed to agree.
        if (wrapped != nullptr) {
            set_at_dl_tab(wrapped->offsets, 2 * j, s);
            set_at_dl_tab(wrapped->offsets, 2 * j + 1, f);
            if (t != nullptr)
                set_at_d_strings(wrapped->words, j, get_buff_d_string(t->text));
        }
    }
}

}   // namespace

// With no context the text is taken to be in the tagger's internal encoding already, so nothing is
// converted and the offsets refer to text directly.
uint32_t tag_string_htagger(htagger_result *result, const char *text, hash_string *lexicon, const htagger *tagger,
                            htagger_engine *engine, tokenizer_o *tokenizer, const sentence_tkzo *sentence_tokenizer)
{
    return tag_string_with_context_htagger(result, text, lexicon, tagger, nullptr, engine, tokenizer,
                                           sentence_tokenizer);
}

uint32_t tag_string_with_context_htagger(htagger_result *result, const char *text, hash_string *lexicon,
                                         const htagger *tagger, const htagger_context *context,
                                         htagger_engine *engine, tokenizer_o *tokenizer,
                                         const sentence_tkzo *sentence_tokenizer)
{
    if (result == nullptr || text == nullptr || tagger == nullptr || engine == nullptr)
        return 0;
    const int32_t internal = get_internal_encoding_htagger(tagger);
    int32_t caller = 0;
    // From here on, caller is nonzero just while a conversion is in force. It stays 0 without a
    // context, without an internal encoding, or when the two encodings are equal.
    if (context != nullptr && internal != 0)
        caller = context->encoding == internal ? 0 : context->encoding;
    // The four buffers are borrowed from the engine's pool and handed back at the bottom, so the
    // code between has no early return.
    dt_engine *pool = engine->dt_engine;
    d_string *converted = get_ds_dt_engine(pool);
    dl_tab *map = get_dl_dt_engine(pool);
    dl_tab *scratch_a = get_dl_dt_engine(pool);
    dl_tab *scratch_b = get_dl_dt_engine(pool);
    uint32_t n = 0;
    if (converted != nullptr && map != nullptr && scratch_a != nullptr && scratch_b != nullptr) {
        if (caller != 0 && map_map_chmap(converted, map, nullptr, text, internal, caller, get_chmap_htagger(tagger),
                                         scratch_a, scratch_b) == 0)
            caller = 0;   // refused: the text goes in as it is
        // A separate test, not an else, because a refused conversion has just set caller to 0 and
        // needs this plain copy too. The same 0 later skips map_back, whose map would be
        // meaningless.
        if (caller == 0)
            strcpy_d_string(converted, text);
        const char *input = get_buff_d_string(converted);
        clear_htagger_result(result);
        // Tagger and result have to be of the same form, both wrapped or both own. A mixed pair
        // enters neither branch and gives 0 words.
        if (tagger->hntagger != nullptr && result->hntagger_result != nullptr) {
            n = tag_string_hntagger(result->hntagger_result, input, tagger->hntagger, engine->hntagger_engine,
                                    tokenizer, sentence_tokenizer);
        } else if (tagger->hntagger == nullptr && result->sentence != nullptr) {
            // A tokenizer passed by the caller decides just this first cut, and with it the
            // reported words. tag_sent_info_htagger cuts the rebuilt sentence again with the
            // tagger's own.
            tokenizer_o *cutter = tokenizer != nullptr ? tokenizer : tagger->tokenizer;
            if (cutter != nullptr) {
                n = tokenize_to_sent_info(result->sentence, input, cutter);
                if (n > 0)
                    tag_sent_info_htagger(result->tags, result->sentence, lexicon, tagger, engine);
                else
                    result->tags->n_words = 0;
            }
        }
        // Has to come before the releases, since it reads both the map and the length of the
        // converted text.
        if (caller != 0)
            map_back(result, n, text, map, last_c_d_string(converted));
    }
    release_ds_dt_engine(pool, converted);
    release_dl_dt_engine(pool, map);
    release_dl_dt_engine(pool, scratch_a);
    release_dl_dt_engine(pool, scratch_b);
    return n;
}

// Tags a sentence that is already cut into words. The words are joined to text again, cut with the
// tagger's tokenizer behind an added '.', matched, and the outcome is written to tags. The
// engine's matches and info are cleared and refilled, so one engine cannot serve two calls at the
// same time.
int tag_sent_info_htagger(sent_info_tags *tags, const sent_info *sentence, hash_string *lexicon,
                          const htagger *tagger, htagger_engine *engine)
{
    if (tags == nullptr || sentence == nullptr || tagger == nullptr || engine == nullptr ||
        tagger->hntagger != nullptr || tagger->tokenizer == nullptr)
        return 0;   // the own-form components do the work
    match_infos *m = engine->matches;
    htag_info *info = engine->info;
    // Scratch strings of this sentence, given back on every way out.
    const htagger_scratch::pooled_string scratch[] = {htagger_scratch::pooled_string(engine->mrph_engine),
                                                      htagger_scratch::pooled_string(engine->mrph_engine),
                                                      htagger_scratch::pooled_string(engine->mrph_engine),
                                                      htagger_scratch::pooled_string(engine->mrph_engine)};
    // Tested before anything is cleared, so a refused scratch string leaves tags as they were. The
    // returns further down come after tags has been cleared.
    for (const htagger_scratch::pooled_string &x : scratch)
        if (x.s == nullptr)
            return 0;
    d_string *flat = scratch[0].s, *rebuilt = scratch[1].s, *pattern = scratch[2].s, *work = scratch[3].s;
    clear_match_infos(m);
    clear_htag_info(info);
    clear_sent_info_tags(tags);
    // Comes before the second cut, which uses info->tokenizer.
    if (bind_tokenizer_htagger_engine(engine, tagger->tokenizer) == 0)
        return 0;

    if (sent_info_to_flat_string(flat, sentence, 0, nullptr) == nullptr)
        return 0;
    rebuild_sentence_text(rebuilt, get_buff_d_string(flat), last_c_d_string(flat));
    // This count includes the added '.', and the word indexes in info and the matches follow this
    // cut, not the caller's sentence.
    info->nb_words = tokenize_to_sent_info(info->sentence, get_buff_d_string(rebuilt), info->tokenizer);

    // The engine keeps a use of the first lexicon, which engines of other threads may hold
    // too: the count changes atomically.
    if (lexicon != nullptr && info->lexicon == nullptr) {
        // Set once: a different lexicon in a later call does not replace it, though write_tags
        // still looks words up in the one passed in.
        info->lexicon = lexicon;
        take_shared_use(lexicon->count);
    }
    if (info->nb_words > 0) {
        if (sent_info_to_flat_string(pattern, info->sentence, 0, nullptr) == nullptr)
            return 0;
        // The lexical matches are found first and the grammatical ones are counted after them. As
        // apply_matches lets the earlier match win at equal priority, this order is part of the
        // outcome.
        m->nb_lexical = match_lexical_htag(tagger, get_buff_d_string(pattern), engine);
        clear_sent_info(info->complex_sentence);
        const uint32_t g = match_grammatical_patterns_with_string(tagger, engine, m, info->complex_sentence);
        m->nb_matches = static_cast<int32_t>(m->nb_lexical + g);
        apply_matches(m, info, work);
        choose_roots(info, work);
    }
    // Runs for an empty sentence too, so that tags reports zero words.
    write_tags(tags, info, tagger, lexicon, work);
    return 1;
}

// Tags in line by line with one engine, one sentence and one tags record reused throughout, and
// takes own-form taggers alone. Both streams stay open for the caller. An input without lines
// still returns 1 if the output is sound.
int tag_file_htagger(FILE *out, FILE *in, hash_string *lexicon, const htagger *tagger)
{
    if (out == nullptr || in == nullptr || tagger == nullptr || tagger->hntagger != nullptr ||
        tagger->tokenizer == nullptr)
        return 0;
    htagger_engine *engine = init_htagger_engine();
    sent_info_tags *tags = init_sent_info_tags();
    // The sentence is borrowed from the engine's pool, so a non-null sentence also means that the
    // engine exists.
    sent_info *sentence = engine != nullptr ? get_sent_info_mrph_engine(engine->mrph_engine, tagger->tokenizer) : nullptr;
    int done = sentence != nullptr && tags != nullptr ? 1 : 0;
    if (done) {
        line_reader lines(in);
        while (lines.next()) {
            tags->n_words = tokenize_to_sent_info(sentence, lines.text(), tagger->tokenizer);
            // A line without words writes nothing to out, so output blocks need not correspond one
            // to one with input lines.
            if (tags->n_words == 0)
                continue;
            tag_sent_info_htagger(tags, sentence, lexicon, tagger, engine);
            display_sent_info_tags(out, sentence, tags, engine->mrph_engine);
        }
        // Flushing first brings out write errors that would otherwise stay hidden in the buffer
        // until the caller closes the stream.
        if (fflush(out) != 0 || ferror(out))
            done = 0;   // the output is short: no success to report
    }
    // Given back before the engine is removed, because the pool it returns to belongs to that
    // engine.
    if (sentence != nullptr)
        release_sent_info_mrph_engine(engine->mrph_engine, sentence);
    rm_sent_info_tags(tags, 0);
    rm_htagger_engine(engine, 0);
    return done;
}
