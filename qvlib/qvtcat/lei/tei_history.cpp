// The name history's records, the linking of its entries and its rewriting of fact results.
#include "qvtcat/lei/tei_history.h"

#include <cctype>
#include <cstring>
#include <new>

#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "qvtcat/lei/lei_result.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"

namespace {

// Value initialisation starts the record empty, and the window is the one field that needs a value
// of its own. Null when memory runs out, which callers must test.
template <class T> T *new_history_record()
{
    T *record = new (std::nothrow) T{};
    if (record != nullptr)
        record->window = TEI_HISTORY_WINDOW;
    return record;
}

// The record is deleted only when last_use_lei reports the last use by this owner; until then
// other holders can keep using it.
template <class H> void rm_history_part(H *part, int32_t owner)
{
    if (last_use_lei(part, owner))
        delete part;
}

template <class H> void clear_history_part(H *part)
{
    // Only the count goes back to 0; the entries stay in the vector for reuse. Loops must
    // therefore stop at nb_entries, never at entries.size().
    if (part != nullptr)
        part->nb_entries = 0;
}

uint32_t letter_or_none(alph_o *alphabet, const char *text)
{
    if (text == nullptr || alphabet == nullptr)
        return QV_NONE;
    return inAddString_alph_o(alphabet, text);
}

// Looks at e's own first name and at the names derived for e, not at names derived for the other
// mention, so the order of the two matters. An absent first name matches nothing, not even another
// absent one.
bool has_first_name(const tei_history_entry &e, uint32_t first_name)
{
    if (first_name == QV_NONE)
        return false;
    if (e.first_name == first_name)
        return true;
    for (uint32_t d : e.derived)
        if (d == first_name)
            return true;
    return false;
}

// The antecedent of a linked mention; its own entry otherwise.
template <class H> int normalize_match(d_string *out, uint32_t first_word, uint32_t last_word, const H *h)
{
    // The first entry with exactly this span decides. 0 leaves out untouched, whether the span has
    // no entry or its entry has no link. Just one link is followed: the name comes from the entry
    // linked to, even if that entry has a link itself.
    if (h == nullptr)
        return 0;
    for (uint32_t i = 0; i < h->nb_entries; i++) {
        const tei_history_entry &e = h->entries[i];
        if (e.first_word != first_word || e.last_word != last_word)
            continue;
        if (e.link == QV_NONE || e.link >= h->nb_entries)
            return 0;
        strcpy_d_string(out, h->entries[e.link].name.c_str());
        return 1;
    }
    return 0;
}

template <class H>
int fusion_on_result(lei_result *result, const H *h, const lei *engine, lei_engine *scratch)
{
    // With nothing to consult or no scratch to work with, the result stays as it is and the call
    // still counts as done.
    if (result == nullptr || h == nullptr || h->nb_entries == 0 || scratch == nullptr)
        return 1;
    dt_lent_ds text(scratch->dt_engine);
    if (text.item == nullptr)
        return 1;
    for (uint32_t f = 0; f < get_nb_facts_lei_result(result); f++) {
        const uint32_t n = get_fact_nb_args_lei_result(f, result);
        // QV_NONE instead of an argument count must be caught here, or it would be taken as a huge
        // loop bound.
        for (uint32_t p = 0; n != QV_NONE && p < n; p++) {
            uint32_t first = QV_NONE;
            uint32_t last = QV_NONE;
            get_fact_arg_pos_lei_result(&first, &last, f, p, result);
            // The argument's word span is the key into the history. On a match the argument's
            // string becomes the antecedent's name, so a fact about "he" shows the full name; its
            // position is not changed.
            if (first != QV_NONE && normalize_match(text.item, first, last, h) == 1)
                update_fact_arg_matching_string_lei_result(result, f, p, get_buff_d_string(text.item));
        }
    }
    (void)engine;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

tei_history *init_tei_history()
{
    auto *history = new (std::nothrow) tei_history{};
    if (history == nullptr)
        return nullptr;
    // A history without its name record is not handed out: the half-built one is deleted and null
    // returned.
    history->nh = init_tei_nh_history();
    if (history->nh == nullptr) {
        delete history;
        return nullptr;
    }
    // The history counts as a user of the record; rm_tei_history gives it up again through
    // rm_tei_nh_history.
    history->nh->count++;
    return history;
}

void rm_tei_history(tei_history *history, int32_t owner)
{
    // The parts are released only together with the history, so an earlier release by one of
    // several users leaves them in place.
    if (!last_use_lei(history, owner))
        return;
    rm_tei_nh_history(history->nh, owner);
    rm_tei_gen_history(history->gen, owner);
    delete history;
}

void clear_tei_history(tei_history *history)
{
    if (history == nullptr)
        return;
    clear_tei_nh_history(history->nh);
    clear_tei_gen_history(history->gen);
}

tei_nh_history *init_tei_nh_history()
{
    return new_history_record<tei_nh_history>();
}

void rm_tei_nh_history(tei_nh_history *nh, int32_t owner)
{
    rm_history_part(nh, owner);
}

void clear_tei_nh_history(tei_nh_history *nh)
{
    clear_history_part(nh);
}

tei_gen_history *init_tei_gen_history()
{
    return new_history_record<tei_gen_history>();
}

void rm_tei_gen_history(tei_gen_history *gen, int32_t owner)
{
    rm_history_part(gen, owner);
}

void clear_tei_gen_history(tei_gen_history *gen)
{
    clear_history_part(gen);
}

// ---------------------------------------------------------------- entries

uint32_t add_elt_tei_nh_history(tei_nh_history *nh, uint32_t first_word, uint32_t last_word, const char *text,
                                const char *pronoun, const char *first_name, const char *second,
                                alph_o *alphabet)
{
    if (nh == nullptr)
        return QV_NONE;
    // Entries of an earlier text are reused in place, so their strings keep their room.
    if (nh->nb_entries == nh->entries.size())
        nh->entries.emplace_back();
    // The reference is taken after the possible emplace_back, since growing the vector can move
    // the entries and would leave an earlier reference dangling.
    tei_history_entry &e = nh->entries[nh->nb_entries];
    e.name.assign(text != nullptr ? text : "");
    e.first_word = first_word;
    e.last_word = last_word;
    // The slot may still hold an entry of an earlier text, so each computed field is reset here; a
    // stale link or derived name would otherwise tie the new mention to the old text.
    e.weight = 0;
    e.link = QV_NONE;
    e.first_name = QV_NONE;
    e.first_name_text.clear();
    e.derived.clear();
    e.second_value = QV_NONE;
    // Only the presence of a pronoun is recorded. With one, first_name and second are ignored and
    // stay QV_NONE, which gives the entry weight 0 and keeps it from becoming an antecedent.
    e.pronoun = pronoun != nullptr ? 1 : 0;
    if (pronoun == nullptr) {
        e.first_name = letter_or_none(alphabet, first_name);
        if (e.first_name != QV_NONE)
            e.first_name_text.assign(first_name);
        e.second_value = letter_or_none(alphabet, second);
    }
    // Returns the new entry's index, and only now counts the entry in.
    return nh->nb_entries++;
}

int add_concept_tei_gen_history(tei_gen_history *)
{
    return 1;
}

// ---------------------------------------------------------------- linking

int compute_derived_first_names_tei_nh_history(tei_nh_history *nh, const lei *engine, alph_o *alphabet,
                                                lei_engine *scratch)
{
    const classifier *names = engine != nullptr && engine->history != nullptr && engine->history->nh_history != nullptr
                                  ? engine->history->nh_history->first_names
                                  : nullptr;
    if (nh == nullptr)
        return 1;
    // Done before the early returns below, so that names of a previous run never survive and a
    // repeated call does not add them twice.
    for (uint32_t i = 0; i < nh->nb_entries; i++)
        nh->entries[i].derived.clear();
    if (names == nullptr || alphabet == nullptr || scratch == nullptr)
        return 1;
    dt_lent_ds info(scratch->dt_engine);
    if (info.item == nullptr)
        return 1;
    for (uint32_t i = 0; i < nh->nb_entries; i++) {
        tei_history_entry &e = nh->entries[i];
        if (e.first_name == QV_NONE ||
            lookup_string_entry_classifier(info.item, e.first_name_text.c_str(), '/', names,
                                           scratch->classifier_engine) != 1)
            continue;
        // Copied out of the lent string, which the next entry's lookup writes into again.
        std::string list = get_buff_d_string(info.item);
        size_t from = 0;
        // The list is cut at ':'. For "a::b" the pieces are "a", "" and "b"; from then is 5, past
        // the size of 4, and the loop ends. An empty list or a trailing ':' gives one empty piece
        // at from == size, where substr is still valid.
        while (from <= list.size()) {
            size_t to = list.find(':', from);
            if (to == std::string::npos)
                to = list.size();
            const std::string one = list.substr(from, to - from);
            // Empty pieces and names for which the alphabet gives no letter are dropped;
            // has_first_name compares letters, so they could match no entry.
            const uint32_t letter = one.empty() ? QV_NONE : inString_alph_o(alphabet, one.c_str(), nullptr);
            if (letter != QV_NONE)
                e.derived.push_back(letter);
            from = to + 1;
        }
    }
    return 1;
}

void compute_weight_tei_nh_history(tei_nh_history *nh, uint32_t entry)
{
    if (nh == nullptr || entry >= nh->nb_entries)
        return;
    tei_history_entry &e = nh->entries[entry];
    // Ranks how much of a name a mention gives. A first name with 2 derived names weighs 12, a
    // second value alone 100, both together 112, a pronoun 0. The derived names must be computed
    // before this, as their number counts.
    e.weight = e.first_name == QV_NONE ? 0 : static_cast<uint32_t>(e.derived.size()) + 10;
    if (e.second_value != QV_NONE)
        e.weight += 100;
}

void compute_weights_tei_nh_history(tei_nh_history *nh)
{
    for (uint32_t i = 0; nh != nullptr && i < nh->nb_entries; i++)
        compute_weight_tei_nh_history(nh, i);
}

void compute_weight_tei_gen_history(tei_gen_history *gen, uint32_t entry)
{
    if (gen != nullptr && entry < gen->nb_entries)
        gen->entries[entry].weight = 0;
}

void compute_weights_tei_gen_history(tei_gen_history *gen)
{
    for (uint32_t i = 0; gen != nullptr && i < gen->nb_entries; i++)
        compute_weight_tei_gen_history(gen, i);
}

// Asks whether mention i can stand for the fuller mention j; swapping the two can change the
// answer. Without a second value, i needs its first name among j's own and derived ones. With one,
// j must have the same, and i's first name must be absent or known to j. An i with neither part
// matches nothing.
int are_unifyable_tei_nh_history(uint32_t i, uint32_t j, const tei_nh_history *nh)
{
    if (nh == nullptr || i >= nh->nb_entries || j >= nh->nb_entries)
        return 0;
    const tei_history_entry &a = nh->entries[i];
    const tei_history_entry &b = nh->entries[j];
    if (a.second_value == QV_NONE)
        return has_first_name(b, a.first_name) ? 1 : 0;
    if (a.second_value == b.second_value)
        return a.first_name == QV_NONE || has_first_name(b, a.first_name) ? 1 : 0;
    return 0;
}

// Two entries of this history are never taken for the same, whatever they hold.
int are_unifyable_tei_gen_history(uint32_t, uint32_t, const tei_gen_history *)
{
    return 0;
}

uint32_t get_last_full_elt_tei_nh_history(uint32_t entry, const tei_nh_history *nh)
{
    if (nh == nullptr)
        return QV_NONE;
    // An entry beyond the end is cut back to nb_entries. The condition tests f before lowering it,
    // so the search starts at the entry just before the given one, and entry 0 gives QV_NONE.
    for (uint32_t f = entry < nh->nb_entries ? entry : nh->nb_entries; f-- > 0;)
        if (nh->entries[f].pronoun == 0)
            return f;
    return QV_NONE;
}

uint32_t get_last_full_elt_frompos_tei_nh_history(uint32_t word, const tei_nh_history *nh)
{
    if (nh == nullptr)
        return QV_NONE;
    // Goes by text position instead of entry index: the latest full entry that starts before the
    // word. One starting at the word itself does not count.
    for (uint32_t f = nh->nb_entries; f-- > 0;)
        if (nh->entries[f].pronoun == 0 && nh->entries[f].first_word < word)
            return f;
    return QV_NONE;
}

uint32_t get_last_full_elt_tei_gen_history(uint32_t, const tei_gen_history *)
{
    return QV_NONE;
}

uint32_t get_last_full_elt_frompos_tei_gen_history(uint32_t, const tei_gen_history *)
{
    return QV_NONE;
}

int fusion_tei_nh_history(tei_nh_history *nh, const lei *engine, alph_o *alphabet, lei_engine *scratch)
{
    if (nh == nullptr)
        return 1;
    // The order is fixed: weights count the derived names, and the linking below compares weights
    // and looks into the derived names.
    compute_derived_first_names_tei_nh_history(nh, engine, alphabet, scratch);
    compute_weights_tei_nh_history(nh);
    std::vector<tei_history_entry> &e = nh->entries;
    const uint32_t n = nh->nb_entries;
    for (uint32_t c = 0; c < n; c++) {
        // Links are reset as the loop arrives at them. The backward search reads links of entries
        // already settled in this run, and the forward search reads no links, so old ones ahead do
        // no harm.
        e[c].link = QV_NONE;
        if (e[c].pronoun != 0) {
            const uint32_t f = get_last_full_elt_tei_nh_history(c, nh);
            // A pronoun takes the nearest earlier full mention, at any distance, or the antecedent
            // that mention was given. If entry 1 links to entry 0, a pronoun at entry 2 links to 0
            // as well.
            if (f != QV_NONE)
                e[c].link = e[f].link != QV_NONE ? e[f].link : f;
            continue;
        }
        // Backwards within the window; the farthest unifiable candidate wins.
        const uint32_t reach = nh->window > 0 ? nh->window - 1 : 0;
        // A window of 3 looks at the 2 entries before c, one of 0 or 1 at none. The search does
        // not stop at a match, so a farther one overwrites a nearer one.
        for (uint32_t back = 1; back <= reach && back <= c; back++) {
            const uint32_t f = c - back;
            uint32_t candidate = QV_NONE;
            // The antecedent of f is preferred to f itself. The weight must be strictly greater,
            // which also keeps c from linking to itself when an earlier f was linked forward to c.
            if (e[f].link != QV_NONE && e[e[f].link].weight > e[c].weight)
                candidate = e[f].link;
            else if (e[f].weight > e[c].weight)
                candidate = f;
            if (candidate != QV_NONE && are_unifyable_tei_nh_history(c, candidate, nh) == 1)
                e[c].link = candidate;
        }
        if (e[c].link != QV_NONE)
            continue;
        // Tried only when nothing behind matched, as when a text gives the short form before the
        // full name. The window does not limit it, and here the nearest match wins. Pronouns weigh
        // 0 and so are never chosen.
        for (uint32_t f = c + 1; f < n; f++)
            if (e[f].weight > e[c].weight && are_unifyable_tei_nh_history(c, f, nh) == 1) {
                e[c].link = f;
                break;
            }
    }
    return 1;
}

int fusion_tei_gen_history(tei_gen_history *gen)
{
    compute_weights_tei_gen_history(gen);
    // Clears the links without setting new ones, so after this step consulting these entries
    // rewrites nothing.
    for (uint32_t c = 0; gen != nullptr && c < gen->nb_entries; c++)
        gen->entries[c].link = QV_NONE;
    return 1;
}

int fusion_tei_history(tei_history *history, const lei *engine, alph_o *alphabet, lei_engine *scratch)
{
    if (history == nullptr)
        return 1;
    fusion_tei_nh_history(history->nh, engine, alphabet, scratch);
    fusion_tei_gen_history(history->gen);
    return 1;
}

// ---------------------------------------------------------------- consulting

int normalize_match_tei_nh_history(d_string *out, uint32_t first_word, uint32_t last_word,
                                   const tei_nh_history *nh, const lei *)
{
    return normalize_match(out, first_word, last_word, nh);
}

int normalize_match_tei_gen_history(d_string *out, uint32_t first_word, uint32_t last_word,
                                    const tei_gen_history *gen, const lei *)
{
    return normalize_match(out, first_word, last_word, gen);
}

int normalize_match_tei_history(d_string *out, uint32_t first_word, uint32_t last_word, const char *type,
                                const tei_history *history, const lei *engine)
{
    // The type is compared exactly, case included; any other type gives 0 and leaves out as it
    // was.
    if (history == nullptr || type == nullptr || std::strcmp(type, "NHUM") != 0)
        return 0;
    return normalize_match_tei_nh_history(out, first_word, last_word, history->nh, engine);
}

int fusion_on_result_tei_nh_history(lei_result *result, const tei_nh_history *nh, const lei *engine,
                                    const lei_context *, lei_engine *scratch)
{
    return fusion_on_result(result, nh, engine, scratch);
}

int fusion_on_result_tei_gen_history(lei_result *result, const tei_gen_history *gen, const lei *engine,
                                     const lei_context *, lei_engine *scratch)
{
    return fusion_on_result(result, gen, engine, scratch);
}

int fusion_on_results_tei_history(lei_result *result, const tei_history *history, const lei *engine,
                                  const lei_context *options, lei_engine *scratch)
{
    if (history == nullptr)
        return 1;
    // Names are rewritten first, the general history second. The results of both calls are ignored
    // and 1 is returned.
    fusion_on_result_tei_nh_history(result, history->nh, engine, options, scratch);
    fusion_on_result_tei_gen_history(result, history->gen, engine, options, scratch);
    return 1;
}

// ---------------------------------------------------------------- test lines

int parse_test_history(d_string *first, d_string *second, const char *line, uint32_t *first_number,
                       uint32_t *second_number)
{
    // Expects first,second,number,number. "he,Smith,4,12" gives "he", "Smith", 4 and 12. A missing
    // comma returns 0, but outputs read before that point have already been written.
    if (line == nullptr)
        return 0;
    const char *comma = std::strchr(line, ',');
    if (comma == nullptr)
        return 0;
    strncpy_d_string(first, line, static_cast<uint64_t>(comma - line));
    const char *at = comma + 1;
    if ((comma = std::strchr(at, ',')) == nullptr)
        return 0;
    strncpy_d_string(second, at, static_cast<uint64_t>(comma - at));
    at = comma + 1;
    // Moves the caller's pointer past the digits it reads, so the test for ',' looks at the
    // character right after the number. No digit gives 0, and text after the second number is
    // ignored.
    auto digits = [](const char *&p) {
        uint32_t value = 0;
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can have for non-ASCII bytes.
        while (std::isdigit(static_cast<unsigned char>(*p)) != 0)
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        return value;
    };
    *first_number = digits(at);
    if (*at != ',')
        return 0;
    at++;
    *second_number = digits(at);
    return 1;
}
