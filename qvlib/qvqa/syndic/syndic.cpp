// The synonym dictionary's records: entries, results, engines and the dictionary shell.
#include "qvqa/syndic/syndic.h"

#include <cstring>
#include <new>

#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/lset.h"

namespace {

// Turns dictionary lines into packed bytes and packed bytes back into entries. A line is split
// into strings, the strings become letters, and packing appends these to a byte buffer while
// registering the canonical form in the dictionary's form set. Unpacking reverses this from the
// dictionary's offset and form tables, and words are spelt out again only on request. The
// dictionary shell supplies the tokenizer, alphabet, noise flags and weights that both directions
// draw on. Dictionary and entries alike are released by owner and use count.
struct concept_weight {
    const char *type;
    int32_t weight;
};

// Fills the weight table of a new dictionary in init_syndic, and answers directly when
// get_concept_weight_syndic has no table to ask.
constexpr concept_weight concept_weights[] = {
    {"COUNTRY", 500}, {"LOC", 400},    {"NOUNPHRASE", 100}, {"NHUM", 500},       {"ORG", 500},    {"POSITION", 500},
    {"BE", 500},      {"DET", 500},    {"OCCUPATION", 500}, {"PERSON", 500},     {"PREP", 500},   {"RELATIVE", 500},
};

template <typename Record> Record *new_record()
{
    Record *r = new (std::nothrow) Record();
    if (r == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
    return r;
}

// A wrong owner leaves the record untouched. Counts 0 and 1 both mean the last use, since a new
// entry starts at 0; a count of 2 drops to 1 and the record survives.
template <typename Record> void release_record(Record *r, int32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    if (r->count > 1) {
        r->count--;
        return;
    }
    delete r;
}

}  // namespace

int is_noise_letter_syndic(int32_t letter, const syndic *dic)
{
    // A letter outside the flags counts as no noise: with 3 flags, letters 0 to 2 are looked up
    // and 3 gives 0.
    if (dic == nullptr || letter < 0 || static_cast<size_t>(letter) >= dic->noise_flags.size())
        return 0;
    return dic->noise_flags[static_cast<size_t>(letter)] != 0;
}

int32_t get_concept_weight_syndic(const char *type, const syndic *dic)
{
    if (type == nullptr)
        return 0;
    if (dic != nullptr && dic->weights != nullptr) {
        // QV_NONE marks a type the table lacks and must not be cast into a weight. The built-in
        // list is not tried after such a miss.
        const uint32_t w = get_info_hash_string(type, dic->weights);
        return w == QV_NONE ? 0 : static_cast<int32_t>(w);
    }
    for (const concept_weight &w : concept_weights)
        if (std::strcmp(w.type, type) == 0)
            return w.weight;
    return 0;
}

namespace {

// Question concepts: every type at priority 10 but these, matched without case.
bool set_question_context(concepts_context *context)
{
    set_default_priority_concepts_context(context, 10);
    set_case_insensitive_concepts_context(context, 1);
    // The first step that does not return 1 ends the chain, and init_syndic then gives up the
    // dictionary.
    return set_match_type_concepts_context(context, 0) == 1 &&
           set_priority_concepts_context(context, "POSSIBLY_MISSING", 0) == 1 &&
           set_priority_concepts_context(context, "NOUNPHRASE", 1) == 1 &&
           set_priority_concepts_context(context, "LOC", 2) == 1;
}

}  // namespace

syndic *init_syndic()
{
    syndic *dic = new_record<syndic>();
    if (dic == nullptr)
        return nullptr;
    dic->context = init_concepts_context();
    dic->weights = init_hash_string(31, 0);
    bool ok = dic->context != nullptr && dic->weights != nullptr && set_question_context(dic->context);
    // Once ok is false the additions are skipped, which also keeps a null weights table from being
    // used.
    for (const concept_weight &w : concept_weights)
        ok = ok && add_elt_hash_string(dic->weights, w.type, static_cast<uint32_t>(w.weight)) != HASH_STRING_ADD_FAILED;
    if (!ok) {
        rm_syndic(dic, dic->owner);
        return nullptr;
    }
    return dic;
}

void rm_syndic(syndic *dic, int32_t owner)
{
    if (dic == nullptr || dic->owner != owner)
        return;
    if (dic->count > 1) {
        dic->count--;
        return;
    }
    // Each component is released under its own owner value, which need not equal the dictionary's;
    // the null tests come first because that value is read from the component. The extractor,
    // tokenizer and words are held by one use, so other holders may keep them alive.
    if (dic->extractor != nullptr)
        rm_concepts(dic->extractor, dic->extractor->owner);
    if (dic->context != nullptr)
        rm_concepts_context(dic->context, dic->context->owner);
    free_hash_string(dic->weights);
    if (dic->tokenizer != nullptr)
        rm_tokenizer_o(dic->tokenizer, dic->tokenizer->owner);
    if (dic->words != nullptr)
        rm_alph_o(dic->words, dic->words->owner);
    free_hash_string(dic->noise_words);
    rm_fsobject(dic->automaton);
    free_lset(dic->forms);
    delete dic;
}

const mul_dir_4 *compact_automaton_syndic(const syndic *dic)
{
    // The type tag is checked before surface is read as a mul_dir_4; an automaton of another kind
    // gives null.
    if (dic == nullptr || dic->automaton == nullptr || dic->automaton->type != static_cast<uint32_t>(MUL_DIR_4_TYPE))
        return nullptr;
    return static_cast<const mul_dir_4 *>(dic->automaton->surface);
}

syndic_entry *init_syndic_entry()
{
    return new_record<syndic_entry>();
}

void rm_syndic_entry(syndic_entry *e, int32_t owner)
{
    release_record(e, owner);
}

// The entry is written only after all five fields are found, so a refused line leaves it
// unchanged. The line "a b;b a;T;;x" gives key "a b", canonical "b a", key type "T", an empty
// transformation text and info "x".
int parse_syndic_entry(syndic_entry *e, const char *line)
{
    if (line == nullptr || line[0] == '\0' || line[0] == '#')
        return 0;
    std::string fields[5];
    int n = 0;
    const char *p = line;
    for (; n < 5; n++) {
        // The first four fields end at a semicolon, the fifth at CR, LF or the end of the string.
        // Further semicolons therefore stay in the INFO: "a;b;c;d;e;f" ends with the field "e;f".
        const char *semi = n < 4 ? std::strchr(p, ';') : nullptr;
        if (n < 4 && semi == nullptr)
            return 0;
        const char *end = semi != nullptr ? semi : p + std::strcspn(p, "\r\n");
        fields[n].assign(p, end);
        if (semi == nullptr)
            break;
        p = semi + 1;
    }
    e->key = fields[0];
    e->canonical = fields[1];
    e->key_type = fields[2];
    e->trans_text = fields[3];
    e->info = fields[4];
    // The strings came from the line itself, so expand_string_syndic_entry must not replace them
    // with a spelling from letters.
    e->strings_made = 1;
    return 1;
}


int32_t tok_syn_entry(std::vector<int32_t> *letters, std::vector<int32_t> *links, const char *text,
                      tokenizer_o *tokenizer, alph_o *alphabet, int add)
{
    letters->clear();
    if (links != nullptr)
        links->clear();
    int32_t n = 0;
    if (text != nullptr && tokenizer != nullptr) {
        held_token held(tokenizer);
        token *t = held.get();
        std::string word;
        for (token *at = t != nullptr ? first_token_tokenizer_o(tokenizer, t, text) : nullptr; at != nullptr;
             at = next_token_tokenizer_o(tokenizer, t, text)) {
            word = get_buff_d_string(at->text);
            int32_t link = 0;
            // Just one digit is taken off: "w12" becomes word "w1" with link 2, and "3" becomes an
            // empty word with link 3. A token without a digit gets link 0, the same as one ending
            // in 0.
            if (!word.empty() && word.back() >= '0' && word.back() <= '9') {
                link = word.back() - '0';
                word.pop_back();
            }
            uint32_t letter = QV_NONE;
            if (alphabet != nullptr)
                letter = add ? inAddString_alph_o(alphabet, word.c_str())
                             : inString_alph_o(alphabet, word.c_str(), nullptr);
            // An unknown word, a failed addition or a null alphabet still takes a place, so
            // letters and links stay in step with the tokens.
            letters->push_back(letter == QV_NONE ? SYNDIC_ABSENT : static_cast<int32_t>(letter));
            if (links != nullptr)
                links->push_back(link);
            n++;
        }
    }
    // The mark is added even for null text, so letters holds n + 1 values and is never empty,
    // while links holds n.
    letters->push_back(SYNDIC_END);
    return n;
}

// Packed entry, int32 little-endian: key length n, n key letters, canonical form number,
// transformation (pair count m, m pairs), INFO length k, k bytes of INFO.
namespace {

// Shifting the unsigned value puts the lowest byte first on any machine: 258 gives 2, 1, 0, 0 and
// -1 gives four bytes of 255.
void put_int32(std::vector<uint8_t> &out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// The letters from at up to the end mark, which must lie inside table.
bool letters_at(std::vector<int32_t> *out, const std::vector<int32_t> &table, int32_t at)
{
    out->clear();
    if (at < 0)
        return false;
    for (size_t i = static_cast<size_t>(at); i < table.size(); i++) {
        out->push_back(table[i]);
        if (table[i] == SYNDIC_END)
            return true;
    }
    // A run reaching the end of the table without a mark is discarded, so the caller never sees a
    // cut form.
    out->clear();
    return false;
}

// Rebuilds one side of a transformation from letters that must hold at least the end mark, or the
// length would be -1. Two letters and the mark give length 2, two zero links and two noise flags;
// the copied letters keep the mark.
void supply_side(const std::vector<int32_t> &letters, const syndic *dic, int32_t *length,
                 std::vector<int32_t> *to_letters, std::vector<int32_t> *links, std::vector<uint8_t> *noise)
{
    *to_letters = letters;
    *length = static_cast<int32_t>(letters.size()) - 1;
    links->assign(static_cast<size_t>(*length), 0);
    noise->clear();
    for (int32_t i = 0; i < *length; i++)
        noise->push_back(static_cast<uint8_t>(is_noise_letter_syndic(letters[static_cast<size_t>(i)], dic)));
}

// A letter that cannot be turned back into a word becomes "?", so the number of words still shows,
// as in "a ? c". Link digits are not restored.
std::string spell(const std::vector<int32_t> &letters, alph_o *words)
{
    std::string out;
    d_string *scratch = init_d_string(32);
    for (int32_t l : letters) {
        if (l == SYNDIC_END)
            break;
        if (!out.empty())
            out += ' ';
        if (scratch != nullptr && words != nullptr && l >= 0 && l != SYNDIC_ABSENT &&
            getDString_alph_o(words, scratch, static_cast<uint32_t>(l)) == 1)
            out += get_buff_d_string(scratch);
        else
            out += '?';
    }
    free_d_string(scratch);
    return out;
}

}  // namespace

int32_t pack_syndic_entry(std::vector<uint8_t> &out, syndic_entry *e, syndic *dic, syndic_engine *engine)
{
    if (e == nullptr || dic == nullptr || dic->forms == nullptr || dic->tokenizer == nullptr)
        return 0;
    std::vector<int32_t> key_links, can_links;
    const int32_t n = tok_syn_entry(&e->key_letters, &key_links, e->key.c_str(), dic->tokenizer, dic->words);
    tok_syn_entry(&e->can_letters, &can_links, e->canonical.c_str(), dic->tokenizer, dic->words);
    // Link digits are not part of the letters, so canonicals "a1 b2" and "a2 b1" lead to the same
    // form. This check comes before the first write, so a failure leaves out as it was.
    const uint32_t form = in_add_lset(dic->forms, e->can_letters.data());
    if (form == QV_NONE)
        return 0;
    e->form = static_cast<int32_t>(form);
    // The link numbers exist only in the two local vectors, so the transformation has to be set
    // from them before it is packed.
    set_implicit_syndic_trans(&e->trans, e->key_letters.data(), key_links.data(), e->can_letters.data(),
                              can_links.data(), e->trans_text.c_str(), dic);
    // The buffer may already hold earlier entries, hence a length taken as a difference. A key of
    // 2 letters and an INFO of 3 bytes take 4 + 8 + 4 + 4 + 3 = 23 bytes plus the transformation.
    const size_t before = out.size();
    put_int32(out, n);
    for (int32_t i = 0; i < n; i++)
        put_int32(out, e->key_letters[static_cast<size_t>(i)]);
    put_int32(out, e->form);
    pack_syndic_trans(out, &e->trans, dic, engine);
    put_int32(out, static_cast<int32_t>(e->info.size()));
    out.insert(out.end(), e->info.begin(), e->info.end());
    return static_cast<int32_t>(out.size() - before);
}

int unpack_syndic_entry(syndic_entry *e, int32_t number, const syndic *dic, syndic_engine *engine)
{
    if (e == nullptr || dic == nullptr || number < 0 || number >= dic->nb_entries ||
        static_cast<size_t>(number) >= dic->entry_offsets.size())
        return 0;
    const int32_t offset = dic->entry_offsets[static_cast<size_t>(number)];
    if (offset < 0 || static_cast<size_t>(offset) >= dic->packed.size())
        return 0;
    qv_memory_source in(dic->packed.data() + offset, dic->packed.data() + dic->packed.size());
    int32_t n = 0;
    // The size is computed in 64 bits: for n = 2^30, 4 * n would wrap to 0 in 32 bits. It is
    // checked before n sizes the vector, and the unchecked reads in the loop rely on it.
    if (!in.i32(&n) || n < 0 || !in.need(uint64_t{4} * static_cast<uint32_t>(n)))
        return 0;
    // The stored key has no end mark; the extra slot, filled beforehand, supplies it.
    std::vector<int32_t> key(static_cast<size_t>(n) + 1, SYNDIC_END);
    for (int32_t i = 0; i < n; i++)
        in.i32(&key[static_cast<size_t>(i)]);
    int32_t form = 0;
    if (!in.i32(&form) || form < 0 || form >= dic->nb_forms ||
        static_cast<size_t>(form) >= dic->form_letter_pos.size())
        return 0;
    std::vector<int32_t> can;
    // The entry stores just the form number; the canonical letters come from the dictionary's
    // shared table.
    if (!letters_at(&can, dic->form_letters, dic->form_letter_pos[static_cast<size_t>(form)]))
        return 0;
    // Only the returned length tells where the transformation ends, and skipping it brings the
    // cursor to the INFO length.
    const int32_t used = unpack_syndic_trans(&e->trans, in.cursor, static_cast<size_t>(in.remaining()), dic, engine);
    if (used <= 0 || in.skip(static_cast<uint32_t>(used)) == nullptr)
        return 0;
    int32_t k = 0;
    const unsigned char *info = nullptr;
    if (!in.i32(&k) || k < 0 || (info = in.skip(static_cast<uint32_t>(k))) == nullptr)
        return 0;
    // All checks are passed: the fields outside trans are replaced only from here on.
    e->info.assign(reinterpret_cast<const char *>(info), static_cast<size_t>(k));
    e->key_letters = std::move(key);
    e->form = form;
    e->can_letters = std::move(can);
    syndic_trans &t = e->trans;
    // These calls read the letters just moved into e, so they must follow the moves.
    supply_side(e->key_letters, dic, &t.key_length, &t.key_letters, &t.key_links, &t.key_noise);
    supply_side(e->can_letters, dic, &t.can_length, &t.can_letters, &t.can_links, &t.can_noise);
    // The record may have held another entry, as in display_syndic, so its old texts must go. The
    // key type is not packed and stays empty; the cleared flag makes the next expansion spell key
    // and canonical anew.
    e->key_type.clear();
    e->trans_text.clear();
    t.text.clear();
    e->strings_made = 0;
    return 1;
}

void expand_string_syndic_entry(syndic_entry *e, const syndic *dic, syndic_engine *)
{
    if (e == nullptr || e->strings_made)
        return;
    // Without a dictionary each letter is spelt "?", and the flag set below keeps that spelling
    // until the next unpacking.
    alph_o *words = dic != nullptr ? dic->words : nullptr;
    e->key = spell(e->key_letters, words);
    e->canonical = spell(e->can_letters, words);
    e->strings_made = 1;
}

void display_syndic_entry(FILE *file, syndic_entry *e, const syndic *dic, syndic_engine *engine)
{
    if (file == nullptr || e == nullptr)
        return;
    // Expansion writes into e, which is why the entry is not const here.
    expand_string_syndic_entry(e, dic, engine);
    std::fprintf(file, "------- KEY: %s --------\n", e->key.c_str());
    std::fprintf(file, "CANONICAL: %s\n", e->canonical.c_str());
    std::fprintf(file, "KEY TYPE: %s\n", e->key_type.c_str());
    std::fprintf(file, "INFO: %s\n", e->info.c_str());
    display_syndic_trans(file, &e->trans, dic, engine);
}

void display_syndic(FILE *file, const syndic *dic)
{
    if (file == nullptr || dic == nullptr)
        return;
    std::fprintf(file, "SYNDIC %d entries.\n", dic->nb_entries);
    syndic_entry *e = init_syndic_entry();
    if (e == nullptr)
        return;
    // One record serves the whole loop. An entry that does not unpack is skipped, so fewer blocks
    // may appear than the first line announces.
    for (int32_t i = 0; i < dic->nb_entries; i++)
        if (unpack_syndic_entry(e, i, dic, nullptr)) {
            display_syndic_entry(file, e, dic, nullptr);
            std::fputs("<<<<\n\n", file);
        }
    rm_syndic_entry(e, e->owner);
}
