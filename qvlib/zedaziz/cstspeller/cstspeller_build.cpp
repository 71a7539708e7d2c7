// cstspeller_build: rule lines parsed into rules, votes and confusion sets, then compiled
// into the speller's automaton and tables; the configuration file that names the rules'
// components.
#include "zedaziz/cstspeller/cstspeller_build.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvfs/algo/fso_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zedaziz/cstspeller/cstspeller.h"

// Turns rule lines into a read-only speller, either call by call or from a whole configuration
// file. Adding a line numbers its symbols and words in one alphabet, then records a vote that ties
// a rule to a confusion set; equal contexts share a rule and equal word lists share a set. The
// build freezes these lists into an automaton and tables indexed by the same rule and set numbers,
// and hands the alphabet and components to the speller. A builder therefore yields at most one
// speller, and its rules, components and debug flag must be set before the build.
static const char kBadFormat[] = "Bad format for rule %s.";
static const char kUnableToLoad[] = "Unable to load %s";

// Entered first, so that they take the numbers 0 to 8.
static const char *const kReserved[CSTSPELLER_NB_RESERVED] = {
    "CSTSPELLER_ID_EPSILON",    "CSTSPELLER_ID_DEFAULT",    "CSTSPELLER_ID_UNKNOWN_WORD",
    "CSTSPELLER_ID_UNKNOWN_TAG", "CSTSPELLER_ID_RESERVED_1", "CSTSPELLER_ID_RESERVED_2",
    "CSTSPELLER_ID_RESERVED_3", "CSTSPELLER_ID_RESERVED_4", "CSTSPELLER_ID_RESERVED_5"};

// One rule's preference: set is an index into the builder's sets, and weight may be negative. The
// build splits the two fields into parallel tables.
struct cstspeller_vote {
    uint32_t set;
    int32_t weight;
};

// Grows while rules are added. Rule numbers index contexts, votes and names alike, so these three
// must grow together; set numbers index sets.
struct cstspeller_builder {
    // Owned until a successful build moves it out. Null afterwards, which makes later adds and
    // builds fail.
    alph_o *alph = nullptr;
    tokenizer_o *tokenizer = nullptr;
    sentence_tkzo *sentence_tokenizer = nullptr;
    htagger *tagger = nullptr;
    bool debug = false;
    // Context text, its symbols joined with '/', to rule number. Two lines with the same context
    // meet here.
    std::unordered_map<std::string, uint32_t> rule_of_context;
    std::vector<std::vector<uint32_t>> contexts;          // per rule, its symbols
    std::vector<std::vector<cstspeller_vote>> votes;      // per rule
    std::vector<std::string> names;                        // per rule, its first line
    // Joined word list to set number. Order counts: the same words with another one preferred form
    // another set.
    std::unordered_map<std::string, uint32_t> set_of_list;
    std::vector<std::vector<uint32_t>> sets;               // member 0 preferred
    std::vector<uint32_t> words_to_test;                   // in order of first appearance
    // Guards words_to_test against duplicates; presence of the key is what matters, as the value
    // is true throughout.
    std::unordered_map<uint32_t, bool> testing;
};

namespace {

// Gives back the builder's uses and nulls the slots, so a second call cannot give back the same
// use twice.
void release_components(cstspeller_builder *b)
{
    rm_tokenizer_o(b->tokenizer, 0);
    rm_sentence_tkzo(b->sentence_tokenizer, 0);
    rm_htagger(b->tagger, 0);
    b->tokenizer = nullptr;
    b->sentence_tokenizer = nullptr;
    b->tagger = nullptr;
}

// The next field of a rule line: bytes up to the first unescaped '$' (or the end), "\$"
// unescaped into piece. The cursor moves past the '$'; false when the line ended first.
bool next_field(const char *&cursor, std::string &field)
{
    // For the text a\$b$c the field becomes a$b and the cursor stops at c. A backslash before
    // another character is kept as it is.
    field.clear();
    for (; *cursor != '\0'; cursor++) {
        if (cursor[0] == '\\' && cursor[1] == '$') {
            field += '$';
            cursor++;
            continue;
        }
        if (*cursor == '$') {
            cursor++;
            return true;
        }
        field += *cursor;
    }
    // The field still holds the bytes read up to the end, but add_rule treats a line that ends
    // here as incomplete.
    return false;
}

// The '/'-separated pieces of field; false when one is empty.
bool split_pieces(const std::string &field, std::vector<std::string> &pieces)
{
    pieces.clear();
    size_t from = 0;
    for (;;) {
        const size_t slash = field.find('/', from);
        const size_t end = slash == std::string::npos ? field.size() : slash;
        // Catches an empty field, a leading or trailing '/' and a doubled one: "a//b" fails at its
        // second piece, with "a" already in pieces.
        if (end == from)
            return false;
        pieces.emplace_back(field, from, end - from);
        if (slash == std::string::npos)
            return true;
        from = slash + 1;
    }
}

// The weight as atol reads it, held to 32 bits.
int32_t weight_of(const char *text)
{
    // Text without a leading number gives 0, and anything after the digits is ignored. A value
    // beyond 64 bits comes back at the 64-bit limit, so the tests below still hold it to the right
    // end: 3000000000 becomes 2147483647.
    const long long w = std::strtoll(text, nullptr, 10);
    if (w > INT32_MAX)
        return INT32_MAX;
    if (w < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(w);
}

// Returns 0 when the vote was recorded, 1 otherwise. For the/_QVW_$their$there$5 the context has
// two symbols, the set is their, there, and the vote weighs 5. Rules, sets and votes are touched
// only once all symbols have numbers, so a line refused before that leaves at most some extra
// alphabet entries.
int add_rule(cstspeller_builder *b, const char *line)
{
    const char *cursor = line;
    std::string context, preferred, replaceable, rest;
    std::vector<std::string> symbols, words;
    const bool complete = next_field(cursor, context) && next_field(cursor, preferred) &&
                          next_field(cursor, replaceable);
    // The weight is what follows the last '$'.
    const char *last = strrchr(line, '$');
    // The replaceable field may be empty, which gives a set of one member and no word to test. A
    // complete line holds at least three '$', so last is not null below.
    if (!complete || !split_pieces(context, symbols) || preferred.empty() ||
        (!replaceable.empty() && !split_pieces(replaceable, words))) {
        QV_RAISE(QV_ERR_ERROR, kBadFormat, line);
        return 1;
    }
    const int32_t weight = weight_of(last + 1);
    std::vector<uint32_t> path;
    std::string key;
    for (const std::string &symbol : symbols) {
        // Enters the symbol or finds its number. The any-word and target markers go through here
        // like words, so they get a number once a rule uses them.
        const uint32_t n = inAddString_alph_o(b->alph, symbol.c_str());
        if (n == QV_NONE)
            return 1;
        path.push_back(n);
        // No symbol holds a '/', since the context was split there, so different symbol sequences
        // cannot give the same key.
        key += (key.empty() ? "" : "/") + symbol;
    }
    std::vector<uint32_t> members;
    // Words are joined with a NUL, which no word holds: the preferred word is not split at
    // '/', so "a/b" then "c" and "a" then "b/c" are two lists.
    std::string list = preferred;
    for (const std::string *word = &preferred; word != nullptr;) {
        const uint32_t n = inAddString_alph_o(b->alph, word->c_str());
        if (n == QV_NONE)
            return 1;
        members.push_back(n);
        // Steps from the preferred word to the replaceable ones: with one member stored next is 0
        // and picks words[0], with two it is 1, and past the last word the loop ends.
        const size_t next = members.size() - 1;
        word = next < words.size() ? &words[next] : nullptr;
        if (word != nullptr)
            (list += '\0') += *word;
    }
    // The number offered is the current size, which is the index the push below fills. For a known
    // list nothing is inserted and set_at keeps the old number.
    auto [set_at, new_set] = b->set_of_list.try_emplace(list, static_cast<uint32_t>(b->sets.size()));
    if (new_set)
        b->sets.push_back(members);
    // Starts at 1 because the preferred word needs no test in this set; it is still tested if
    // another set lists it as replaceable.
    for (size_t i = 1; i < members.size(); i++)
        if (b->testing.try_emplace(members[i], true).second)
            b->words_to_test.push_back(members[i]);
    auto [rule_at, new_rule] = b->rule_of_context.try_emplace(key, static_cast<uint32_t>(b->contexts.size()));
    if (new_rule) {
        b->contexts.push_back(path);
        b->votes.emplace_back();
        b->names.emplace_back(line);
    }
    // A repeated context adds its vote to the existing rule: two lines with one context and
    // different word lists make one rule with two votes. Repeating a whole line adds a second
    // equal vote.
    b->votes[rule_at->second].push_back({set_at->second, weight});
    return 0;
}

// A frozen table of the rows; null when memory ran out.
template <typename Row, typename Value>
static_dl2_tab *freeze_rows(const std::vector<Row> &rows, Value value)
{
    // Rows keep their order, so row i of the table belongs to rule or set i.
    static_dl2_tab *t = init_semi_static_dl2_tab(static_cast<uint32_t>(rows.size()));
    if (t == nullptr)
        return nullptr;
    std::vector<int32_t> values;
    for (const Row &row : rows) {
        values.clear();
        for (const auto &cell : row)
            values.push_back(value(cell));
        if (add_row_static_dl2_tab(t, values.data(), static_cast<uint32_t>(values.size())) == 0) {
            rm_static_dl2_tab(t, 0);
            return nullptr;
        }
    }
    if (freeze_static_dl2_tab(t) == 0) {
        rm_static_dl2_tab(t, 0);
        return nullptr;
    }
    return t;
}

template <typename Row> uint32_t *sizes_of(const std::vector<Row> &rows)
{
    // One entry more than needed keeps the request above zero bytes when there are no rows; the
    // spare entry stays 0.
    auto *sizes = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (rows.size() + 1)));
    for (size_t i = 0; sizes != nullptr && i < rows.size(); i++)
        sizes[i] = static_cast<uint32_t>(rows[i].size());
    return sizes;
}

// The minimal direct-access automaton of the contexts; null when a step failed.
fso *rule_automaton(const cstspeller_builder *b)
{
    at_l44 *a = init_at_l44(64);
    if (a == nullptr)
        return nullptr;
    // Makes the start state, number 0, from which the paths below are added.
    if (add_state_at_l44(a) == 0) {
        free_at_l44(a);
        return nullptr;
    }
    std::vector<uint32_t> labels;
    for (size_t r = 0; r < b->contexts.size(); r++) {
        labels = b->contexts[r];
        // The end mark closes the path, and the type carries the rule number plus one: rule 0 ends
        // in type 1. Contexts are unique, so no two rules claim the same path.
        labels.push_back(AT_L44_END_MARK);
        add_path_tree_at_l44(a, 0, labels.data(), static_cast<uint32_t>(r + 1));
    }
    order_transitions_at_l44(a);
    fso *editable = at_l44_to_fsobject(a);
    if (editable == nullptr) {
        free_at_l44(a);
        return nullptr;
    }
    // Runs on the editable form, before the conversion to the compact one that is kept.
    gmnm_fso(editable, 1, nullptr, nullptr, nullptr);
    mul_dir_4 *compact = fso_to_mul_dir_4(editable, 0);
    rm_fsobject(editable);
    fso *f = compact != nullptr ? mul_dir_4_to_fsobject(compact) : nullptr;
    if (f == nullptr) {
        rm_mul_dir_4(compact, 0);
        return nullptr;
    }
    // The use held by the speller, given back when rm_cstspeller removes the rules.
    f->count++;
    return f;
}

// Builds all tables first and moves ownership last. On failure the builder still owns its alphabet
// and components, and the half-filled speller can be removed because its unset fields are 0.
cstspeller *build(cstspeller_builder *b)
{
    cstspeller *s = init_cstspeller();
    if (s == nullptr)
        return nullptr;
    s->rules = rule_automaton(b);
    s->nb_rules = static_cast<uint32_t>(b->contexts.size());
    s->nb_sets = static_cast<uint32_t>(b->sets.size());
    s->nb_votes = sizes_of(b->votes);
    // This table and the weights come from the same rows, so cell k of row r in both describes the
    // same vote.
    s->vote_sets = freeze_rows(b->votes, [](const cstspeller_vote &v) { return static_cast<int32_t>(v.set); });
    s->vote_weights = freeze_rows(b->votes, [](const cstspeller_vote &v) { return v.weight; });
    s->set_sizes = sizes_of(b->sets);
    s->set_members = freeze_rows(b->sets, [](uint32_t m) { return static_cast<int32_t>(m); });
    s->words_to_test = init_hash_long(static_cast<uint32_t>(b->words_to_test.size() + 1));
    bool ok = s->rules != nullptr && s->nb_votes != nullptr && s->vote_sets != nullptr &&
              s->vote_weights != nullptr && s->set_sizes != nullptr && s->set_members != nullptr &&
              s->words_to_test != nullptr;
    // Serves as a set: the symbol number is the key, and the value stored is 0.
    for (size_t i = 0; ok && i < b->words_to_test.size(); i++)
        ok = add_elt_hash_long(s->words_to_test, static_cast<int32_t>(b->words_to_test[i]), 0) != 0;
    // In debug mode a missing name table fails the whole build instead of giving a speller without
    // names.
    if (ok && b->debug) {
        d_strings *names = init_d_strings(static_cast<uint32_t>(b->names.size() + 1));
        for (size_t i = 0; ok && names != nullptr && i < b->names.size(); i++)
            ok = set_at_d_strings(names, static_cast<uint32_t>(i), b->names[i].c_str()) != 0;
        s->rule_names = names != nullptr && ok ? d_strings_to_static_d_strings(s->nb_rules, names) : nullptr;
        s->nb_rule_names = s->rule_names != nullptr ? s->nb_rules : 0;
        ok = s->rule_names != nullptr;
        rm_d_strings(names, 0);
    }
    if (!ok) {
        rm_cstspeller(s, 0);
        return nullptr;
    }
    // The alphabet and the components move into the speller.
    s->alph = b->alph;
    b->alph = nullptr;
    // The builder's uses pass over as they are, so no count changes; the slots must be nulled or
    // rm_cstspeller_builder would give them back too.
    s->tokenizer = b->tokenizer;
    s->sentence_tokenizer = b->sentence_tokenizer;
    s->tagger = b->tagger;
    b->tokenizer = nullptr;
    b->sentence_tokenizer = nullptr;
    b->tagger = nullptr;
    return s;
}

// Ends the header of a configuration file. A comment or an indented line does so as well, so
// neither can stand between header lines.
bool is_separator_line(const char *line)
{
    return line[0] == '\0' || line[0] == '#' || isspace(static_cast<unsigned char>(line[0])) != 0;
}

// The casts matter: isspace is undefined for negative values, which a plain char gives for bytes
// above 127 where it is signed.
std::string trimmed(const char *text)
{
    while (*text != '\0' && isspace(static_cast<unsigned char>(*text)) != 0)
        text++;
    std::string value(text);
    while (!value.empty() && isspace(static_cast<unsigned char>(value.back())) != 0)
        value.pop_back();
    return value;
}

// Holds one use of each loaded component until the configuration has been read and built; the
// destructor gives them back on every way out.
struct config_parts {
    tokenizer_o *tokenizer = nullptr;
    sentence_tkzo *sentence_tokenizer = nullptr;
    htagger *tagger = nullptr;
    bool debug = false;
    ~config_parts()
    {
        rm_tokenizer_o(tokenizer, 0);
        rm_sentence_tkzo(sentence_tokenizer, 0);
        rm_htagger(tagger, 0);
    }
};

// The component of a header line in slot, which gives back the one named before; false after
// "Unable to load %s".
template <typename Part, typename Load, typename Release>
bool load_component(Part *&slot, const std::string &path, Load load, Release release)
{
    // A key given twice keeps the later component. When loading fails the slot is left null, so
    // the destructor has no stale pointer to release.
    release(slot, 0);
    if ((slot = load(path.c_str())) == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kUnableToLoad, path.c_str());
        return false;
    }
    slot->count++;
    return true;
}

// One header line; false after a named component that could not be loaded.
bool read_header_line(const char *line, config_parts &parts)
{
    const char *colon = strchr(line, ':');
    if (colon == nullptr)
        return true;   // no key: ignored
    // The key includes its colon and is not trimmed, so "tagger :" matches nothing and is ignored.
    // Splitting at the first colon lets a path hold further ones.
    const std::string key(line, static_cast<size_t>(colon - line + 1));
    const std::string value = trimmed(colon + 1);
    if (key == "tokenizer:")
        return load_component(parts.tokenizer, value, universal_load_tokenizer_o, rm_tokenizer_o);
    if (key == "sentence_tokenizer:")
        return load_component(parts.sentence_tokenizer, value, load_sentence_tkzo, rm_sentence_tkzo);
    if (key == "tagger:")
        return load_component(parts.tagger, value, load_htagger, rm_htagger);
    // The last such line decides, and a value other than debug turns the mode off.
    if (key == "build_mode:")
        parts.debug = value == "debug";
    return true;
}

}   // namespace

cstspeller_builder *init_cstspeller_builder()
{
    cstspeller_builder *b = nullptr;
    try {
        b = new cstspeller_builder();
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Can't allocate more memory.");
        return nullptr;
    }
    // The alphabet takes the table over on success; until then the table is released separately.
    hash_string *table = init_hash_string(1000, 0);
    if (table != nullptr && set_id_mapping_hash_string(table) != 0)
        b->alph = hash_string_to_alph_o(table);
    if (b->alph == nullptr) {
        if (table != nullptr)
            rm_hash_string(table, 0);
        delete b;
        return nullptr;
    }
    // Must run before any rule is added, since the matching constants rely on these numbers.
    for (const char *name : kReserved)
        if (inAddString_alph_o(b->alph, name) == QV_NONE) {
            rm_cstspeller_builder(b);
            return nullptr;
        }
    return b;
}

void rm_cstspeller_builder(cstspeller_builder *b)
{
    if (b == nullptr)
        return;
    if (b->alph != nullptr)
        rm_alph_o(b->alph, 0);
    release_components(b);
    delete b;
}

// Names are collected in either mode and the flag is read during the build, so it may be set after
// rules were added.
void set_debug_cstspeller_builder(cstspeller_builder *b, int flag)
{
    if (b != nullptr)
        b->debug = flag != 0;
}

// Replaces the components held so far. The builder takes uses of its own, so the caller still
// gives back the ones it holds; null leaves a component out.
void set_components_cstspeller_builder(cstspeller_builder *b, tokenizer_o *tokenizer,
                                       sentence_tkzo *sentence_tokenizer, htagger *tagger)
{
    if (b == nullptr)
        return;
    release_components(b);
    if ((b->tokenizer = tokenizer) != nullptr)
        tokenizer->count++;
    if ((b->sentence_tokenizer = sentence_tokenizer) != nullptr)
        sentence_tokenizer->count++;
    if ((b->tagger = tagger) != nullptr)
        tagger->count++;
}

int add_rule_cstspeller_builder(cstspeller_builder *b, const char *line, cstspeller_builder_engine *)
{
    // A null alphabet means the speller has already been built from this builder.
    if (QV_FAILED(b != nullptr) || QV_FAILED(line != nullptr) || b->alph == nullptr)
        return 1;
    try {
        return add_rule(b, line);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Can't allocate more memory.");
        return 1;
    }
}

cstspeller *build_cstspeller_from_builder(cstspeller_builder *b, cstspeller_builder_engine *)
{
    // Without a single accepted rule there is no speller, and no error is raised here.
    if (b == nullptr || b->contexts.empty() || b->alph == nullptr)
        return nullptr;
    try {
        return build(b);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Can't allocate more memory.");
        return nullptr;
    }
}

cstspeller_builder_engine *init_cstspeller_builder_engine()
{
    auto *e = static_cast<cstspeller_builder_engine *>(qv_alloc0(sizeof(cstspeller_builder_engine)));
    if (e == nullptr)
        return nullptr;
    e->piece = init_d_string(64);
    e->key = init_d_string(64);
    if (e->piece == nullptr || e->key == nullptr) {
        rm_cstspeller_builder_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_cstspeller_builder_engine(cstspeller_builder_engine *e, int32_t owner)
{
    if (e == nullptr || owner != e->owner)
        return;
    // Counts 0 and 1 both mean a last use: with count 2 the first call lowers it to 1 and the
    // second frees the engine.
    if (e->count >= 2) {
        e->count--;
        return;
    }
    free_d_string(e->piece);
    free_d_string(e->key);
    qv_free(e);
}

// The caller owns the speller returned. Null follows a file that cannot be opened, a named
// component that cannot be loaded, no usable rule or a failed build.
cstspeller *build_cstspeller_from_config(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", path);
        return nullptr;
    }
    config_parts parts;
    cstspeller_builder *b = init_cstspeller_builder();
    cstspeller_builder_engine *engine = init_cstspeller_builder_engine();
    bool ok = b != nullptr && engine != nullptr;
    bool in_header = true;
    line_reader lines(in);
    while (ok && lines.next()) {
        const char *line = lines.text();
        if (in_header) {
            if (is_separator_line(line))
                in_header = false;
            else
                ok = read_header_line(line, parts);
            // The line that ends the header is consumed here too, so it is not read as a rule even
            // if it holds a '$'.
            continue;
        }
        // Unlike in the header, a leading space does not set a line aside here: with a '$' in it
        // the line is parsed, and the space becomes part of its first symbol.
        if (line[0] == '\0' || line[0] == '#' || strchr(line, '$') == nullptr)
            continue;
        add_rule_cstspeller_builder(b, line, engine);   // a bad rule is reported and dropped
    }
    fclose(in);
    cstspeller *s = nullptr;
    if (ok) {
        // The tagger cuts the text with the configuration's tokenizer too.
        if (parts.tagger != nullptr && parts.tokenizer != nullptr)
            set_tkzo_htagger(parts.tagger, parts.tokenizer);
        // The builder takes its own uses next to those of parts. After the build the speller holds
        // the builder's, and those of parts go when this function returns.
        set_components_cstspeller_builder(b, parts.tokenizer, parts.sentence_tokenizer, parts.tagger);
        set_debug_cstspeller_builder(b, parts.debug ? 1 : 0);
        s = build_cstspeller_from_builder(b, engine);
    }
    // After a successful build this frees what is left of the builder; after a failed one it also
    // releases the alphabet and components it still holds.
    rm_cstspeller_builder(b);
    rm_cstspeller_builder_engine(engine, 0);
    return s;
}
