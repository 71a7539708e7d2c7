// light_concepts_build: definitions in, one phrase matcher and one union automaton out.
#include "qvtcat/light_concepts/light_concepts_build.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/parse_repository.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/d_strings.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/lset.h"

namespace {

constexpr int32_t kPhraseType = 1;   // the only concept type these builders make
constexpr const char *kModule = "qvtcat/light_concepts/light_concepts_build";

// Number is the concept's index in the builder's names. The same value may occur in several
// entries with different numbers, and one number may have many values; the build step sorts that
// out.
struct entry {
    std::string value;   // key string or expression
    int32_t number;
};

}  // namespace

// A concept's number is its index in both names and types, and numbers maps the name back to it;
// concept_of grows the three together, so they must stay in step. Entries are kept as added,
// duplicates included, until the build.
struct light_concepts_builder {
    int32_t owner = 0;
    uint32_t count = 0;
    // One use is held, taken by set_tkzo_light_concepts_builder and given back when the builder is
    // freed or another tokenizer is set.
    tokenizer_o *tokenizer = nullptr;
    std::vector<std::string> names;
    std::unordered_map<std::string, int32_t> numbers;
    std::vector<int32_t> types;
    std::vector<entry> phrases;
    std::vector<entry> expressions;
};

struct light_concepts_builder_engine {
    int32_t owner = 0;
    uint32_t count = 0;
    treg_engine *regex = nullptr;   // made on first use: its grammar is dear to build
};

namespace {

// The id lists met so far, each interned once; lists are ended by QV_END_OF_LIST.
struct list_set {
    lset *set = init_lset(100, 1000);
    std::vector<int32_t> scratch;
    ~list_set() { free_lset(set); }
    list_set() = default;
    list_set(const list_set &) = delete;
    list_set &operator=(const list_set &) = delete;

    // Returns the list's id, or QV_NONE when there is no set. The ids {2, 5} are handed over as 2,
    // 5, QV_END_OF_LIST, and get() strips that end mark again.
    uint32_t add(const std::vector<int32_t> &ids)
    {
        scratch.assign(ids.begin(), ids.end());
        scratch.push_back(static_cast<int32_t>(QV_END_OF_LIST));
        return set == nullptr ? QV_NONE : in_add_lset(set, scratch.data());
    }
    // Gives a copy, so a caller can insert into it and add the result without touching the
    // interned list.
    std::vector<int32_t> get(uint32_t id) const
    {
        std::vector<int32_t> ids;
        for (const int32_t *at = elt_lset(set, id); *at != static_cast<int32_t>(QV_END_OF_LIST); at++)
            ids.push_back(*at);
        return ids;
    }
};

// Finds or registers a name. Numbers are dense and follow first appearance: the first new name
// gets 0, the next 1. The value serves only for the error message, and -1 means the name already
// stands for another type.
int32_t concept_of(light_concepts_builder *b, const char *name, const char *value)
{
    const auto found = b->numbers.find(name);
    if (found != b->numbers.end()) {
        if (b->types[found->second] != kPhraseType) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "Incompatible concept type for %s (with value=%s).", name, value);
            return -1;
        }
        return found->second;
    }
    const auto number = static_cast<int32_t>(b->names.size());
    b->names.emplace_back(name);
    b->types.push_back(kPhraseType);
    b->numbers.emplace(name, number);
    return number;
}

// Unsigned byte order, read from the last byte towards the first.
bool backward_less(const std::string &a, const std::string &b)
{
    // Gives the order the reversed strings would have: "/b/" sorts before "/ab/", because after
    // '/' and 'b' the comparison meets '/' against 'a'. The casts matter where char is signed, as
    // bytes from 0x80 up would otherwise sort before ASCII.
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// What the phrase matcher's two key streams read: each distinct key once, forward keys in
// byte order with the entry type, reversed keys in byte order with their list index + 1
// (a type is never 0).
struct key_streams {
    std::vector<std::string> forward;
    std::vector<std::string> backward;
    std::vector<int32_t> backward_types;
};

// The stream moves its own cursor and ends with null. The pointer returned belongs to key_streams,
// so the vectors must not change while the matcher is being built.
const char *next_forward(uint32_t *cursor, int32_t *type, void *state)
{
    auto *s = static_cast<key_streams *>(state);
    if (*cursor >= s->forward.size())
        return nullptr;
    *type = FPAT_ENTRY_TYPE;
    return s->forward[(*cursor)++].c_str();
}

const char *next_backward(uint32_t *cursor, int32_t *type, void *state)
{
    auto *s = static_cast<key_streams *>(state);
    if (*cursor >= s->backward.size())
        return nullptr;
    *type = s->backward_types[*cursor];
    // The type has to be read before this line moves the cursor, since backward and backward_types
    // run in parallel.
    return s->backward[(*cursor)++].c_str();
}

// Turns the phrase entries into one matcher. All entries sharing a key collapse into one key whose
// type names the list of their concepts. On failure it sets *failed and returns null, with nothing
// left for the caller to release.
fpat *build_phrases(const std::vector<entry> &phrases, list_set &lists, bool *failed)
{
    key_streams keys;
    std::vector<uint32_t> order(phrases.size());
    std::iota(order.begin(), order.end(), 0u);
    std::vector<uint32_t> forward = order;
    // Sorts indexes rather than strings. Ties between equal keys may fall either way, because the
    // loop below takes just the first of each run.
    std::sort(forward.begin(), forward.end(), [&](uint32_t a, uint32_t b) {
        return std::strcmp(phrases[a].value.c_str(), phrases[b].value.c_str()) < 0;
    });
    for (size_t i = 0; i < forward.size(); i++)
        if (i == 0 || phrases[forward[i]].value != phrases[forward[i - 1]].value)
            keys.forward.push_back(phrases[forward[i]].value);
    // Brings equal keys together and, within a key, puts the concept numbers in ascending order.
    // The grouping below relies on both: duplicates are then neighbours and each list comes out
    // ascending.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (phrases[a].value != phrases[b].value)
            return backward_less(phrases[a].value, phrases[b].value);
        return phrases[a].number < phrases[b].number;
    });
    std::vector<int32_t> group;
    // There is no increment here because the inner loop moves i past the whole run; it takes at
    // least one step, as order[i] matches its own key. Example: "/new/york/" entered for concepts
    // 3, 1 and 3 gives the group 1, 3; if that is interned as list 0, the key's type is 1.
    for (size_t i = 0; i < order.size();) {
        const std::string &key = phrases[order[i]].value;
        group.clear();
        for (; i < order.size() && phrases[order[i]].value == key; i++)
            if (group.empty() || group.back() != phrases[order[i]].number)
                group.push_back(phrases[order[i]].number);
        const uint32_t list = lists.add(group);
        if (list == QV_NONE) {
            *failed = true;
            return nullptr;
        }
        // "/new/york/" becomes "/kroy/wen/". Since order was sorted from the last byte, these
        // reversed keys come out in plain byte order without another sort.
        keys.backward.emplace_back(key.rbegin(), key.rend());
        keys.backward_types.push_back(static_cast<int32_t>(list) + 1);
    }
    fpat *matcher = inc_build_from_iterator_fpat(next_forward, next_backward, &keys, 1);
    // A matcher that gives null here counts as a failed build, just like no matcher at all, and is
    // released under the owner tag it carries.
    if (matcher == nullptr || at_l13_at_dir_13_fpat(matcher, 0) == nullptr) {
        rm_fpat(matcher, matcher == nullptr ? 0 : matcher->top.owner);
        *failed = true;
        return nullptr;
    }
    return matcher;
}

// Context handed through the union to merge_lists. The callback must return a type in any case, so
// a failure is reported through the flag and checked after the union.
struct union_merge {
    list_set *lists;
    bool failed = false;
};

// A state final in both automata: the concept of the newer one (a one-element list) joins
// the older one's list in order. A concept already there is not listed twice, or one match
// would give the same row twice.
int32_t merge_lists(int32_t type_a, int32_t type_b, void *context)
{
    auto *m = static_cast<union_merge *>(context);
    // Types are list index + 1, hence the - 1. Example: type_a 3 is list 2, say {0, 4}, and type_b
    // 5 is list 4, say {2}; the merged list {0, 2, 4}, if interned as list 5, gives type 6.
    std::vector<int32_t> merged = m->lists->get(static_cast<uint32_t>(type_a - 1));
    const int32_t added = m->lists->get(static_cast<uint32_t>(type_b - 1)).front();
    // The binary search needs an ascending list. That holds because the union starts from
    // one-element lists and each addition goes in at its sorted place.
    const auto at = std::lower_bound(merged.begin(), merged.end(), added);
    if (at == merged.end() || *at != added)
        merged.insert(at, added);
    const uint32_t list = m->lists->add(merged);
    if (list == QV_NONE) {
        m->failed = true;
        // A placeholder that keeps the union running; build_expressions sees the flag and discards
        // the whole automaton.
        return type_a;
    }
    return static_cast<int32_t>(list) + 1;
}

// Ties the parse repository to a scope, so each return path of build_expressions deletes it.
struct parse_store {
    parse_store() { create_parse_repository(); }
    ~parse_store() { delete_parse_repository(); }
    parse_store(const parse_store &) = delete;
    parse_store &operator=(const parse_store &) = delete;
};

// Compiles the expressions one by one and folds each into a running union. Null with *failed left
// unset means that no expression parsed; the caller can then still build an object from the
// phrases alone.
fso *build_expressions(const std::vector<entry> &expressions, list_set &lists, treg_engine *engine, bool *failed)
{
    parse_store grammars;
    fso *all = nullptr;
    union_merge merge{&lists};
    for (const entry &e : expressions) {
        // Taken just before the call so that the two reasons for a null automaton can be told
        // apart: a changed count means memory, an unchanged one a bad expression.
        const uint64_t refused = qv_refused_allocations();
        fso *one = regex_to_fso_treg(e.value.c_str(), nullptr, nullptr, engine);
        if (one == nullptr && qv_refused_allocations() != refused) {
            // Memory ran out, the expression may be sound: no object rather than one without it.
            rm_fsobject(all);
            *failed = true;
            return nullptr;
        }
        if (one == nullptr) {
            // One bad expression does not cost the others.
            QV_RAISE_AT(kModule, __LINE__, __func__, "Failed to parse regular expression \"%s\".", e.value.c_str());
            continue;
        }
        // The set is shared with the phrases, so a concept that already has a one-element list
        // from a phrase gets the same id here.
        const uint32_t list = lists.add({e.number});
        if (list == QV_NONE) {
            rm_fsobject(one);
            rm_fsobject(all);
            *failed = true;
            return nullptr;
        }
        setFinalTypes_fsobject(one, static_cast<int32_t>(list) + 1);
        // The first automaton becomes the union itself, and its ownership passes to all.
        if (all == nullptr) {
            all = one;
            continue;
        }
        // The running union must be the first argument and the new automaton the second, as
        // merge_lists takes a single concept from type_b. Both inputs are released afterwards,
        // whether or not the union succeeded.
        fso *both = union_fso_merge_types(all, one, merge_lists, &merge);
        rm_fsobject(all);
        rm_fsobject(one);
        all = both;
        if (all == nullptr || merge.failed) {
            rm_fsobject(all);
            *failed = true;
            return nullptr;
        }
    }
    return all;
}

// Puts the finished parts into one object. Ownership of phrases and expressions passes to it only
// when the result is not null; otherwise they stay with the caller.
light_concepts *assemble(light_concepts_builder *b, const list_set &lists, fpat *phrases, fso *expressions)
{
    auto *lc = static_cast<light_concepts *>(qv_alloc0(sizeof(light_concepts)));
    d_strings *names = init_d_strings(static_cast<uint32_t>(b->names.size()) + 1);
    // Counts the lists interned during the union too, even those a later merge replaced. They are
    // kept because the types in the matcher and the automaton refer to lists by index, so row i
    // must remain list i.
    const uint32_t nb_lists = lists.set->nb_elts;
    bool ok = lc != nullptr && names != nullptr;
    for (const std::string &name : b->names)
        ok = ok && d_strings_add_str(names, name.c_str()) != 0;
    if (ok) {
        lc->phrases = phrases;
        lc->expressions = expressions;
        lc->nb_concepts = static_cast<uint32_t>(b->names.size());
        lc->names = d_strings_to_static_d_strings(lc->nb_concepts, names);
        lc->nb_lists = nb_lists;
        lc->list_lengths = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * (nb_lists + 1)));
        lc->lists = init_semi_static_dl2_tab(nb_lists + 1);
        ok = lc->names != nullptr && lc->list_lengths != nullptr && lc->lists != nullptr;
        for (uint32_t i = 0; ok && i < nb_lists; i++) {
            const std::vector<int32_t> ids = lists.get(i);
            // The length leaves out the end mark, which get() has already removed.
            lc->list_lengths[i] = static_cast<int32_t>(ids.size());
            ok = add_row_static_dl2_tab(lc->lists, ids.data(), static_cast<uint32_t>(ids.size())) == 1;
        }
        ok = ok && freeze_static_dl2_tab(lc->lists) == 1;
    }
    rm_d_strings(names, 0);
    if (!ok) {
        if (lc != nullptr) {
            lc->phrases = nullptr;   // the caller still owns the parts
            lc->expressions = nullptr;
            // The object came zeroed, so its owner tag and count are 0 and this call frees it
            // along with whatever was built so far.
            rm_light_concepts(lc, 0);
        }
        return nullptr;
    }
    // Attached after the failure path above, so that path never releases a tokenizer use that was
    // not taken.
    if ((lc->tokenizer = b->tokenizer) != nullptr)
        add_count_tokenizer_o(lc->tokenizer);
    return lc;
}

// Copies length bytes and adds the terminator, so the source need not end there, as with a name
// that stops at a colon. The caller frees the copy with qv_free; null means no memory.
char *heap_copy(const char *text, size_t length)
{
    auto *copy = static_cast<char *>(qv_alloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

}  // namespace

light_concepts_builder *init_light_concepts_builder()
{
    light_concepts_builder *b = new (std::nothrow) light_concepts_builder;
    if (b == nullptr)
        return nullptr;
    b->names.reserve(100);
    b->phrases.reserve(100);
    b->expressions.reserve(100);
    return b;
}

// Does nothing when the owner differs. A count above 1 is just lowered; at 0 or 1 the builder
// goes, together with its use of the tokenizer.
void rm_light_concepts_builder(light_concepts_builder *builder, int32_t owner)
{
    if (builder == nullptr || builder->owner != owner)
        return;
    if (builder->count > 1) {
        builder->count--;
        return;
    }
    rm_tokenizer_o(builder->tokenizer, owner);
    delete builder;
}

void set_tkzo_light_concepts_builder(light_concepts_builder *builder, tokenizer_o *tokenizer)
{
    if (QV_FAILED(builder != nullptr))
        return;
    // The new use is taken before the old one is dropped. Setting the same tokenizer again at a
    // count of 1 thus goes to 2 and back to 1 instead of freeing it in between.
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    rm_tokenizer_o(builder->tokenizer, builder->owner);
    builder->tokenizer = tokenizer;
}

// Stores the phrase as its tokens between slashes: tokens new and york give "/new/york/". A
// tokenizer must be set beforehand, and the built object keeps it, so that texts can be cut the
// way the phrases were.
int add_classifier_entry_light_concepts_builder(light_concepts_builder *builder, const char *name, const char *text)
{
    if (QV_FAILED(builder != nullptr && name != nullptr && text != nullptr && builder->tokenizer != nullptr))
        return 0;
    const int32_t number = concept_of(builder, name, text);
    if (number < 0)
        return 0;
    std::string key = "/";
    token *t = getToken_tokenizer_o(builder->tokenizer);
    if (t == nullptr)
        return 0;
    // One token object is refilled at each step, so its text is copied into the key before the
    // next call; the returned pointer just tells when the text is used up.
    for (token *at = first_token_tokenizer_o(builder->tokenizer, t, text); at != nullptr;
         at = next_token_tokenizer_o(builder->tokenizer, t, text)) {
        key += get_buff_d_string(t->text);
        key += '/';
    }
    rmToken_tokenizer_o(builder->tokenizer, t, 0);
    builder->phrases.push_back({std::move(key), number});
    return 1;
}

// Needs no tokenizer. The expression is stored unparsed, so 1 does not mean that it is valid; a
// syntax error shows at build time, where that expression is left out.
int add_regex_entry_light_concepts_builder(light_concepts_builder *builder, const char *name, const char *expression)
{
    if (QV_FAILED(builder != nullptr && name != nullptr && expression != nullptr))
        return 0;
    const int32_t number = concept_of(builder, name, expression);
    if (number < 0)
        return 0;
    builder->expressions.push_back({expression, number});
    return 1;
}

uint32_t nb_concepts_light_concepts_builder(const light_concepts_builder *builder)
{
    return builder == nullptr ? 0 : static_cast<uint32_t>(builder->names.size());
}

// Indexes follow the order of adding, duplicates included. The pointer goes into the builder and
// may not outlive the next phrase added.
const char *classifier_key_light_concepts_builder(const light_concepts_builder *builder, uint32_t i)
{
    return builder == nullptr || i >= builder->phrases.size() ? nullptr : builder->phrases[i].value.c_str();
}

// "REGEX:time:[0-9]+:[0-9]+" gives the name "time" and the value "[0-9]+:[0-9]+": the first colon
// after the prefix ends the name, and later ones belong to the value. The prefix must start the
// line in capitals. The outputs are written only on success, and the caller then frees both
// strings with qv_free.
int parse_conf_file_line_light_concepts(int *kind, char **name, char **value, const char *line)
{
    if (QV_FAILED(kind != nullptr && name != nullptr && value != nullptr && line != nullptr))
        return 0;
    int found = 0;
    const char *rest = nullptr;
    if (std::strncmp(line, "CLASSIFIER:", 11) == 0) {
        found = LIGHT_CONCEPTS_CLASSIFIER;
        rest = line + 11;
    } else if (std::strncmp(line, "REGEX:", 6) == 0) {
        found = LIGHT_CONCEPTS_REGEX;
        rest = line + 6;
    } else {
        return 0;
    }
    const char *colon = std::strchr(rest, ':');
    if (colon == nullptr || colon[1] == '\0')
        return 0;
    char *n = heap_copy(rest, static_cast<size_t>(colon - rest));
    char *v = heap_copy(colon + 1, std::strlen(colon + 1));
    // One copy may have succeeded where the other failed, so both are freed.
    if (n == nullptr || v == nullptr) {
        qv_free(n);
        qv_free(v);
        return 0;
    }
    *kind = found;
    *name = n;
    *value = v;
    return 1;
}

light_concepts_builder_engine *init_light_concepts_builder_engine()
{
    return new (std::nothrow) light_concepts_builder_engine;
}

void rm_light_concepts_builder_engine(light_concepts_builder_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count > 1) {
        engine->count--;
        return;
    }
    rm_treg_engine(engine->regex, 0);
    delete engine;
}

// Leaves the builder unchanged and in the caller's hands, so more entries can be added and another
// object built. Null also comes back when there are no entries, or when expressions are all there
// is and none parses.
light_concepts *build_from_builder_light_concepts(light_concepts_builder *builder,
                                                  light_concepts_builder_engine *engine)
{
    if (QV_FAILED(builder != nullptr && engine != nullptr))
        return nullptr;
    if (builder->phrases.empty() && builder->expressions.empty())
        return nullptr;
    // Some steps give a smaller part rather than none when memory runs out: the count of
    // refused requests tells.
    const uint64_t refused = qv_refused_allocations();
    // Phrases and expressions intern into this one set, so their types index the same rows.
    // assemble copies the lists out before the set is freed on return.
    list_set lists;
    if (lists.set == nullptr)
        return nullptr;
    bool failed = false;
    fpat *phrases = builder->phrases.empty() ? nullptr : build_phrases(builder->phrases, lists, &failed);
    fso *expressions = nullptr;
    if (!failed && !builder->expressions.empty()) {
        if (engine->regex == nullptr)
            engine->regex = init_treg_engine();
        expressions = build_expressions(builder->expressions, lists, engine->regex, &failed);
    }
    light_concepts *lc = nullptr;
    // Must follow both builds, since it compares the count with the one taken before them; a part
    // that came out smaller than it should is then dropped rather than used.
    failed = failed || qv_refused_allocations() != refused;
    if (!failed && (phrases != nullptr || expressions != nullptr))
        lc = assemble(builder, lists, phrases, expressions);
    if (lc == nullptr) {
        rm_fpat(phrases, phrases == nullptr ? 0 : phrases->top.owner);
        rm_fsobject(expressions);
        return nullptr;
    }
    return lc;   // the only holder of its parts
}

// Reads one definition per line. Lines of another form are skipped, and an entry that is refused
// costs only itself. With a null tokenizer the phrase lines are refused and the expressions still
// count.
light_concepts *build_from_conf_light_concepts(const char *path, tokenizer_o *tokenizer)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unable to open %s.", path);
        return nullptr;
    }
    light_concepts_builder *builder = init_light_concepts_builder();
    light_concepts_builder_engine *engine = init_light_concepts_builder_engine();
    light_concepts *lc = nullptr;
    if (builder != nullptr && engine != nullptr) {
        set_tkzo_light_concepts_builder(builder, tokenizer);
        // Lives inside this block, so the reader is gone before the file is closed below.
        line_reader lines(file);
        while (lines.next()) {
            int kind = 0;
            char *name = nullptr;
            char *value = nullptr;
            if (parse_conf_file_line_light_concepts(&kind, &name, &value, lines.text()) == 0)
                continue;
            if (kind == LIGHT_CONCEPTS_CLASSIFIER)
                add_classifier_entry_light_concepts_builder(builder, name, value);
            else
                add_regex_entry_light_concepts_builder(builder, name, value);
            // The builder holds its own copies, so both strings can go after each line.
            qv_free(name);
            qv_free(value);
        }
        lc = build_from_builder_light_concepts(builder, engine);
    }
    std::fclose(file);
    rm_light_concepts_builder_engine(engine, 0);
    // The builder's use of the tokenizer ends here, but the new object took one of its own in
    // assemble, and the caller's is untouched.
    rm_light_concepts_builder(builder, 0);
    return lc;
}
