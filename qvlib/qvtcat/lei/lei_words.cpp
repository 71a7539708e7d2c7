/*
 * Fills a lattice's word layer from a morphological dictionary or from a tagger. Both paths first
 * bring the lattice's alphabet in line with the engine's, because root and tag labels become
 * letters of it, and tokenize next, because chain states are numbered above the word positions. A
 * builder made for the sentence then turns roots and tags into items, relations and a chain of
 * transitions per word. Dictionary analyses can give a word several roots and tags; a tagger gives
 * one of each. For an engine set the alphabet is the set engine's own, while tokenizer, dictionary
 * and taggers come from member 0.
 */
#include "qvtcat/lei/lei_words.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_htagger/u_htagger_tag.h"
#include "qvfs/alph/alph_set.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_long.h"

namespace {

// Passed to both the Unicode tokenizer and the Unicode tagger, so that the two read the same
// string under one encoding.
constexpr int32_t UTF8_ENCODING = 85;
constexpr uint32_t SECONDARY_TABLE_SIZE = 1000;

// ---------------------------------------------------------------- alphabets

int sync_with_set(tei *lattice, alph_o *engine_alph)
{
    if (lattice->alphabet != nullptr) {
        // The code below reads the alphabet's object as an alphabet set, so the type has to be
        // checked before the cast.
        if (get_object_type_alph_o(lattice->alphabet) != ALPH_SET) {
            QV_RAISE_AT("qvtcat/lei/lei_d", 630, "sync_tei_lei", "Incorrect Mixture of alphabets");
            return 0;
        }
        alph_set *set = static_cast<alph_set *>(lattice->alphabet->object);
        // A lattice that last served another engine keeps its set and only has the primary
        // exchanged. The reset follows an exchange; when the primary already matches, the set is
        // left untouched.
        if (primary_of_alph_set_lei(lattice->alphabet) != engine_alph) {
            if (set_primary_alph_alph_set(set, engine_alph) == 0)
                return 0;
            reset_last_alph_alph_set(set);
        }
        return 1;
    }
    alph_o *shell = init_lattice_alph_set_lei(engine_alph, SECONDARY_TABLE_SIZE);
    if (shell == nullptr)
        return 0;
    // The shell is stored twice below, in the lattice and as band 0 of its graph. The count is
    // raised only when shell and lattice have the same owner.
    if (shell->owner == lattice->owner)
        add_count_alph_o(shell);
    lattice->alphabet = shell;
    lattice->graph->alphabets[0] = shell;
    return 1;
}

// ---------------------------------------------------------------- engine parts

// Tokenizer, dictionary and taggers of an engine set are those of its member 0.
const lei *word_source(const lei *engine)
{
    // An engine outside a set serves as its own source. An empty set gives null, which both
    // producers turn into a return of 0.
    if (engine->set == nullptr)
        return engine;
    return engine->set->nb_members > 0 ? static_cast<const lei *>(get_at_dp_tab(engine->set->members, 0)) : nullptr;
}

// ---------------------------------------------------------------- building the layer

// Adds items, transitions and relations for one sentence; chain states are handed out two
// at a time above the word positions.
struct word_layer_builder {
    tei *lattice;
    // Word w runs from position w to w + 1, so n words use positions 0 to n and the first free
    // state is n + 1. With 3 words the first chain gets states 4 and 5, the next 6 and 7. The
    // builder must therefore be made after tokenizing, when nb_words is final.
    uint32_t next_chain;
    uint32_t marker_letter;
    std::string label;   // reused for every label of the sentence

    explicit word_layer_builder(tei *l)
        : lattice(l), next_chain(l->nb_words + 1), marker_letter(inAddString_alph_o(l->alphabet, TEI_CHAIN_LABEL))
    {
    }

    // The prefix keeps roots and tags apart in the shared alphabet: the same text gives "r_x" as a
    // root and ":x" as a tag, two different letters. Callers test the result for QV_NONE before
    // making an item from it.
    uint32_t letter_of(const char *prefix, const char *text, size_t length)
    {
        label.assign(prefix);
        label.append(text, length);
        return inAddString_alph_o(lattice->alphabet, label.c_str());
    }

    // An item over the word's span; its index, or QV_NONE when memory ran out.
    uint32_t add_item(uint32_t word, uint32_t letter)
    {
        tei_item *item = get_new_item_tei(lattice);
        if (item == nullptr)
            return QV_NONE;
        item->kind = TEI_ITEM_PLAIN;
        item->letter = letter;
        item->weight = 1;
        set_fixed_range_tei_item(item, word, word + 1);
        add_item_tei(lattice, item);
        return item->index;
    }

    // Marker from the word's position, then the word itself; the chain's first state.
    uint32_t open_chain(uint32_t word, uint32_t word_item)
    {
        // For word 1 of a 3-word sentence and the first chain: 1 to 4 on the marker, 4 to 5 on the
        // word item, and later 5 to 2 on a tag. The marker transition has a letter and no item;
        // the others name an item and pass 0 as the letter.
        const uint32_t s = next_chain;
        next_chain += 2;
        add_trans_for_item_fso(lattice, word, QV_NONE, s, marker_letter);
        add_trans_for_item_fso(lattice, s, word_item, s + 1, 0);
        return s;
    }

    // May be called several times for one chain: each further tag becomes a parallel transition
    // from the chain's second state to the position after the word.
    void close_chain(uint32_t chain, uint32_t word, uint32_t tag_item)
    {
        add_trans_for_item_fso(lattice, chain + 1, tag_item, word + 1, 0);
    }

    // One root and one tag, as a tagger gives them; the root text stops at its first ':'.
    void add_tagged_word(uint32_t word, const char *root, const char *tag)
    {
        // Both letters are made before the first item, so a failure to get either leaves the word
        // with its word item alone.
        const uint32_t word_item = static_cast<uint32_t>(get_at_dl_tab(lattice->word_items, word));
        const size_t root_length = strcspn(root, ":");
        const uint32_t root_letter = letter_of("r_", root, root_length);
        const uint32_t tag_letter = letter_of(":", tag, strlen(tag));
        if (root_letter == QV_NONE || tag_letter == QV_NONE)
            return;
        const uint32_t root_item = add_item(word, root_letter);
        if (root_item == QV_NONE)
            return;
        add_rel_tei(lattice, TEI_REL_ROOT, word_item, root_item);
        const uint32_t chain = open_chain(word, word_item);
        const uint32_t tag_item = add_item(word, tag_letter);
        if (tag_item == QV_NONE)
            return;
        close_chain(chain, word, tag_item);
        add_rel_tei(lattice, TEI_REL_POS, word_item, tag_item);
        add_rel_tei(lattice, TEI_REL_ROOT_POS, root_item, tag_item);
    }
};

// Every analysis of "root:tag,root:tag..." of one word. A root runs to ':' or the end (so
// a ',' before any ':' stays in the root); a tag runs to ',' or the end. seen maps the
// letters already made for this word to their items.
void add_analysed_word(word_layer_builder &builder, hash_long *seen, std::vector<uint32_t> &tags, uint32_t word,
                       const char *analyses)
{
    tei *lattice = builder.lattice;
    const uint32_t word_item = static_cast<uint32_t>(get_at_dl_tab(lattice->word_items, word));
    // The map has to be emptied for each word. An entry left from the previous word would hand
    // back an item that spans the wrong position, and its tags would be taken for duplicates.
    clear_hash_long(seen);
    tags.clear();
    uint32_t chain = QV_NONE;
    const char *p = analyses;
    // Traced on "walk:V,walk:N": the first round makes items for r_walk and :V and opens the
    // chain. The second finds r_walk in seen, makes :N, closes the same chain with it and adds an
    // exclusion from :N to :V.
    while (*p != '\0') {
        const size_t root_length = strcspn(p, ":");
        const uint32_t root_letter = builder.letter_of("r_", p, root_length);
        if (root_letter == QV_NONE)
            return;
        uint32_t root_item = get_info_hash_long(static_cast<int32_t>(root_letter), seen);
        if (root_item == QV_NONE) {
            root_item = builder.add_item(word, root_letter);
            if (root_item == QV_NONE || add_elt_hash_long(seen, static_cast<int32_t>(root_letter), root_item) == 0)
                return;
            add_rel_tei(lattice, TEI_REL_ROOT, word_item, root_item);
        }
        // Opened once per word, at its first root, and shared by the tags that follow, so two
        // states are enough however many tags there are.
        if (chain == QV_NONE)
            chain = builder.open_chain(word, word_item);
        p += root_length;
        // No ':' means the root ran to the end of the text: it has its item and relation, but
        // there is no tag left to read.
        if (*p != ':')
            break;
        p++;
        const size_t tag_length = strcspn(p, ",");
        const uint32_t tag_letter = builder.letter_of(":", p, tag_length);
        p += tag_length;
        if (*p == ',')
            p++;
        // Checked after p has moved past the tag and its ',', so continuing goes on with the next
        // analysis. A tag already made for this word adds no second item or transition; its
        // root-to-tag relation stays with the root that came with it first.
        if (tag_letter == QV_NONE || get_info_hash_long(static_cast<int32_t>(tag_letter), seen) != QV_NONE)
            continue;
        const uint32_t tag_item = builder.add_item(word, tag_letter);
        if (tag_item == QV_NONE || add_elt_hash_long(seen, static_cast<int32_t>(tag_letter), tag_item) == 0)
            return;
        builder.close_chain(chain, word, tag_item);
        add_rel_tei(lattice, TEI_REL_POS, word_item, tag_item);
        add_rel_tei(lattice, TEI_REL_ROOT_POS, root_item, tag_item);
        // Tags of one word exclude each other: the newer one points at each older one.
        for (uint32_t earlier : tags)
            add_rel_tei(lattice, TEI_REL_EXCLUDE, tag_item, earlier);
        tags.push_back(tag_item);
    }
}

// One root and tag per tagged word; root_and_tag gives them for a word. The tagger cuts its
// own words: only the lattice's words have items, so words past either count are left.
template <typename RootAndTag> void add_tagged_words(tei *lattice, uint32_t tagged, RootAndTag root_and_tag)
{
    const uint32_t n = tagged < lattice->nb_words ? tagged : lattice->nb_words;
    word_layer_builder builder(lattice);
    // Tagger and lattice words are paired by index alone. A word for which the tagger gives no
    // root or no tag is passed over and keeps its word item.
    for (uint32_t w = 0; w < n; w++) {
        const auto [root, tag] = root_and_tag(w);
        if (root != nullptr && tag != nullptr)
            builder.add_tagged_word(w, root, tag);
    }
}

int tag_with_hntagger(tei *lattice, const lei *source, hntagger *tagger, lei_engine *scratch)
{
    // Both are tested before tokenizing, so this failure leaves the word layer as it was.
    tokenizer_o *tokenizer = get_tkzo_lei(source);
    if (tokenizer == nullptr || scratch->hntagger_engine == nullptr)
        return 0;
    tokenize_tei(lattice, tokenizer);
    // A string without words is a success, and the tagger is not run for it.
    if (lattice->nb_words == 0)
        return 1;
    hntagger_result *result = get_hntagger_result_lei_engine(scratch, tagger);
    if (result == nullptr)
        return 0;
    // Result and tagger get the tokenizer that just cut the lattice's words, since word w of one
    // is later matched with word w of the other.
    set_tkzo_hntagger_result(result, tokenizer);
    tag_string_hntagger(result, get_current_string_tei(lattice), tagger, scratch->hntagger_engine, tokenizer,
                        nullptr);
    add_tagged_words(lattice, get_word_count_hntagger_result(result), [result](uint32_t w) {
        return std::pair(get_root_hntagger_result(result, w), get_tagname_hntagger_result(result, w));
    });
    return 1;
}

int tag_with_uhtagger(tei *lattice, u_htagger *tagger, lei_engine *scratch)
{
    // Here the tokenizer and character map come from the tagger itself, not from the engine as in
    // the other tagger's path.
    u_tokenizer_o *tokenizer = get_utkzo_u_htagger(tagger);
    if (tokenizer == nullptr || scratch->uhtagger_engine == nullptr)
        return 0;
    utokenize_tei(lattice, tokenizer, get_chmap_u_htagger(tagger), UTF8_ENCODING);
    u_htagger_result *result = get_uhtagger_result_lei_engine(scratch, tagger);
    if (result == nullptr)
        return 0;
    tag_string_u_htagger(result, get_current_string_tei(lattice), UTF8_ENCODING, tagger, scratch->uhtagger_engine,
                         nullptr);
    add_tagged_words(lattice, nb_words_u_htagger_result(result), [result](uint32_t w) {
        return std::pair(get_word_u_htagger_result(result, w), get_tagname_u_htagger_result(result, w));
    });
    return 1;
}

}  // namespace

int sync_tei_lei(tei *lattice, const lei *engine, lei_engine *scratch)
{
    if (QV_FAILED(lattice != nullptr && engine != nullptr && scratch != nullptr))
        return 0;
    alph_o *engine_alph = get_alph_lei(engine);
    if (engine_alph != nullptr && get_object_type_alph_o(engine_alph) == ALPH_SET) {
        if (sync_with_set(lattice, engine_alph) == 0)
            return 0;
    } else if (engine_alph == nullptr && lattice->alphabet == nullptr) {
        return 0;
    }
    // With the lattice alphabet in place this only gives band 1 its integer alphabet.
    set_alph_tei(lattice, engine_alph, scratch);
    // Success is judged by the outcome: callers may go on only with an alphabet for the labels and
    // one for band 1.
    return lattice->alphabet != nullptr && lattice->graph->alphabets[1] != nullptr ? 1 : 0;
}

int morpho_lei(tei *lattice, const lei *engine, lei_engine *scratch)
{
    if (sync_tei_lei(lattice, engine, scratch) == 0)
        return 0;
    const lei *source = word_source(engine);
    // Everything the loop needs is tested before the string is tokenized, so a missing part adds
    // no word.
    if (source == nullptr || source->tokenizer == nullptr || source->mdic == nullptr ||
        scratch->mrph_engine == nullptr || scratch->dt_engine == nullptr || scratch->seen == nullptr)
        return 0;
    dt_lent_ds factors(scratch->dt_engine), analyses(scratch->dt_engine);
    if (factors.item == nullptr || analyses.item == nullptr)
        return 0;
    tokenize_tei(lattice, source->tokenizer);
    word_layer_builder builder(lattice);
    std::vector<uint32_t> tags;
    for (uint32_t w = 0; w < lattice->nb_words; w++) {
        const char *word = si_word(lattice->sentence, w);
        // A result other than 1, or an empty text, skips just this word; the rest of the sentence
        // is still analysed.
        if (analyze_gcompound_mdic(factors.item, analyses.item, word, source->mdic, scratch->mrph_engine, 1) != 1)
            continue;
        const char *text = get_buff_d_string(analyses.item);
        if (text != nullptr && *text != '\0')
            add_analysed_word(builder, scratch->seen, tags, w, text);
    }
    return 1;
}

int tagging_lei(tei *lattice, const lei *engine, lei_engine *scratch)
{
    if (sync_tei_lei(lattice, engine, scratch) == 0)
        return 0;
    const lei *source = word_source(engine);
    if (source == nullptr)
        return 0;
    // The first tagger found decides. If it is there but fails, its 0 is returned and the Unicode
    // tagger is not tried.
    if (hntagger *tagger = get_hntagger_lei(source); tagger != nullptr)
        return tag_with_hntagger(lattice, source, tagger, scratch);
    if (u_htagger *tagger = get_uhtagger_lei(source); tagger != nullptr)
        return tag_with_uhtagger(lattice, tagger, scratch);
    return 0;
}
