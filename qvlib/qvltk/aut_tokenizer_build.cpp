// Builders of the automaton tokenizer: pattern files (with or without trails), compound
// lists, contraction files, known-type files, the normaliser and the case mapping.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvstd/static_d_strings.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_product.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/prune.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/treg.h"
#include "qvltk/treg_context.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

// Turns the text files that configure an automaton tokenizer into the automata and arrays of its
// record. The pattern builders make a new record; the others each add one resource to an existing
// one. Compounds, contractions and known types are gathered in local containers, compiled through
// path_tree and swapped in at the end, so the old resource stays when memory runs out. Such a
// failure is found by comparing qv_refused_allocations with its value at the start. The token
// automaton must be in place before compounds are added, because the tokenizer itself cuts their
// text.
static const char module_main[] = "qvltk/aut_tokenizer/aut_tokenizer";
static const char module_build[] = "qvltk/aut_tokenizer/aut_tokenizer_build";
static const char cannot_open[] = "[%s,%d,%s] error 0.\n%s: cannot open configuration file\n";
static const char bad_regex[] = "[%s,%d,%s] error 0.\nFailed to parse regular expression \"%s\"\n";

namespace {

// Text lines of a file with their line ends removed.
struct text_file {
    FILE *file;
    d_string *line;
    // Either member can be null after construction, the file when it does not open and the line
    // when memory is refused. next() needs both, so ok() has to be asked first.
    explicit text_file(const char *path) : file(fopen(path, "r")), line(init_d_string(256)) {}
    ~text_file()
    {
        if (file != nullptr)
            fclose(file);
        free_d_string(line);
    }
    text_file(const text_file &) = delete;
    text_file &operator=(const text_file &) = delete;
    bool ok() const { return file != nullptr && line != nullptr; }
    bool next() { return d_string_fgets(line, file) != 0; }
    // Built from the stored length and not up to a terminator, so a NUL byte inside a line is
    // kept.
    std::string text() const { return std::string(get_buff_d_string(line), last_c_d_string(line)); }
};

// Two states, 0 -letter-> 1, state 1 final with type 5: joins a token to its trail.
fso *trail_connector(int32_t letter)
{
    at_l13 *a = init_at_l13(2);
    // States are numbered from 0 in the order they are added, which the transition below relies
    // on; an answer of 0 means that the state was not made.
    if (a == nullptr || add_state_atl13(a) == 0 || add_state_atl13(a) == 0) {
        free_at_l13(a);
        return nullptr;
    }
    add_tr_atl13_ordered(a, 0, static_cast<uint32_t>(letter), 1);
    set_type_at_l13(a, 1, FSO_FINAL);
    fso *f = at_l13_to_fsobject(a);
    // The wrapper takes the automaton over, so it is freed here only when no wrapper was made.
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

// Concatenates into a new automaton of the same model as a. Both operands stay with the caller,
// who still has to release them.
fso *concat_new(fso *a, fso *b)
{
    fso *r = init_fso_from_fso_model(a, 1);
    if (r == nullptr)
        return nullptr;
    if (concat_fso_buff(r, a, b) == 0) {
        rm_fsobject(r);
        return nullptr;
    }
    return r;
}

// A tree of byte paths, minimised and compiled to the direct-access form, with one
// reference; null when there is no path or no memory.
struct path_tree {
    // State 0, added at once, is the root from which every path starts. When the tree or the root
    // could not be made, started is false: add then does nothing and compile gives null.
    at_l13 *tree = init_at_l13(100);
    bool started = tree != nullptr && add_state_atl13(tree) != 0;
    ~path_tree() { free_at_l13(tree); }
    path_tree() = default;
    path_tree(const path_tree &) = delete;
    path_tree &operator=(const path_tree &) = delete;
    void add(const char *path, uint32_t type)
    {
        // An empty path would end at the root itself, so it is passed over.
        if (started && path[0] != 0)
            add_path_tree_atl13(tree, 0, path, type);
    }
    // Null as well when a request was refused since the tree was made: a path may be missing.
    uint64_t refused = qv_refused_allocations();
    // The tree stays with this object and is freed by its destructor. The caller gets a separate
    // automaton and owes it one release.
    fso *compile()
    {
        if (!started || qv_refused_allocations() != refused)
            return nullptr;
        gmnm_atl13(tree, GMNM_ATL13_REDUCE, nullptr, nullptr);
        at_dir_13 *dir = at_l13_to_at_dir_13(tree, nullptr, 1);
        fso *f = dir != nullptr ? at_dir_13_to_fsobject(dir) : nullptr;
        // A refusal while minimising or compiling may still leave an automaton, but perhaps an
        // incomplete one, so it is dropped. When no wrapper was made, the bare table is released
        // instead.
        if (f == nullptr || qv_refused_allocations() != refused) {
            if (f != nullptr)
                rm_fsobject(f);
            else
                rm_at_dir_13(dir, 0);
            return nullptr;
        }
        f->count++;
        return f;
    }
};

// Each usable line becomes an automaton whose final states carry the line's type, and these are
// united one by one. The union is then minimised and pruned to give the token automaton. A file
// without usable lines is no failure: it gives a record whose automaton is null.
aut_tokenizer *build_from_patterns(hash_string *map, const char *path, bool with_trail)
{
    const char *function = with_trail ? "build_with_trail_aut_tokenizer" : "build_aut_tokenizer";
    const char *module = with_trail ? module_build : module_main;
    // Taken before anything is allocated, so a refused engine, context or connector keeps the
    // reading loop from starting.
    const uint64_t refused = qv_refused_allocations();
    text_file in(path);
    // A missing line buffer is a memory failure and raises no message here; the one below is for a
    // file that did not open.
    if (in.line == nullptr)
        return nullptr;
    if (!in.ok()) {
        QV_RAISE(QV_ERR_ERROR, cannot_open, module, __LINE__, function, path);
        return nullptr;
    }
    // A refused request shows as a missing part somewhere below; the build then gives up
    // rather than hand out a tokenizer without it.
    auto out_of_memory = [refused] { return qv_refused_allocations() != refused; };
    treg_engine *engine = init_treg_engine();
    treg_context *context = with_trail ? init_treg_context() : nullptr;
    if (context != nullptr) {
        set_ignore_anchors_treg_context(context, 1);
        set_ignore_control_chars_treg_context(context, 1);
    }
    fso *connector = with_trail ? trail_connector(AUT_TOKENIZER_TRAIL_LETTER) : nullptr;
    fso *all = nullptr;
    bool any_trail = false;
    while (!out_of_memory() && in.next()) {
        const std::string line = in.text();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            // For "#MAP:A=word" the byte at position 5, "A", is the key, position 6 is skipped and
            // the value is "word". "#MAP:A" has six bytes, just enough for a key, and gets an
            // empty value. A shorter line is treated as a comment.
            if (map != nullptr && line.compare(0, 5, "#MAP:") == 0 && line.size() >= 6)
                add_string_elt_hash_string(map, line.substr(5, 1).c_str(), line.size() > 7 ? line.c_str() + 7 : "");
            continue;
        }
        // The type follows the last comma, so commas inside the expression survive: "a{1,2},7"
        // gives the expression "a{1,2}" and type 7. Text that is no number reads as type 0.
        const size_t comma = line.rfind(',');
        if (comma == std::string::npos) {
            QV_RAISE(QV_ERR_ERROR, bad_regex, module, __LINE__, function, line.c_str());
            continue;
        }
        const auto type = static_cast<int32_t>(strtol(line.c_str() + comma + 1, nullptr, 10));
        const size_t trail_at = with_trail ? line.find(",TRAIL,") : std::string::npos;
        fso *item = nullptr;
        if (trail_at != std::string::npos && trail_at < comma) {
            const std::string head = line.substr(0, trail_at);
            // In "[0-9]+,TRAIL,%,9" the marker starts at 6 and the last comma is at 14, so the
            // trail is the 14 - 6 - 7 = 1 byte at 13, "%". In "a,TRAIL,9" the last comma is the
            // marker's own, at 7, while the trail would start at 8; the test keeps the length from
            // wrapping below zero.
            const std::string tail = trail_at + 7 <= comma ? line.substr(trail_at + 7, comma - trail_at - 7) : "";
            fso *token_part = regex_to_fso_treg(head.c_str(), nullptr, context, engine);
            fso *trail_part = token_part != nullptr ? regex_to_fso_treg(tail.c_str(), nullptr, context, engine) : nullptr;
            if (token_part == nullptr || trail_part == nullptr || connector == nullptr) {
                // The expression is blamed only when memory was not refused, since otherwise it
                // may well be correct. A line reported here is skipped and the remaining lines are
                // still built.
                if (!out_of_memory())
                    QV_RAISE(QV_ERR_ERROR, bad_regex, module, __LINE__, function, head.c_str());
                rm_fsobject(token_part);
                continue;
            }
            // The type is set on the trail because that is where the joined path ends. The
            // connector's letter between the parts marks where the token proper stops.
            setFinalTypes_fsobject(trail_part, type);
            fso *joined = concat_new(token_part, connector);
            item = joined != nullptr ? concat_new(joined, trail_part) : nullptr;
            // concat_new leaves its operands alone, so the parts and the intermediate result are
            // released here whatever became of item.
            rm_fsobject(joined);
            rm_fsobject(token_part);
            rm_fsobject(trail_part);
            any_trail = true;
        } else {
            const std::string expression = line.substr(0, comma);
            item = regex_to_fso_treg(expression.c_str(), nullptr, context, engine);
            if (item == nullptr) {
                if (!out_of_memory())
                    QV_RAISE(QV_ERR_ERROR, bad_regex, module, __LINE__, function, expression.c_str());
                continue;
            }
            setFinalTypes_fsobject(item, type);
        }
        if (item == nullptr)
            continue;
        // The first automaton serves as the union so far. After that each step makes a new union
        // and releases both operands.
        if (all == nullptr) {
            all = item;
            continue;
        }
        // The union keeps its first operand's type where both accept: the later line goes first.
        fso *joined = union_fso(item, all);
        rm_fsobject(all);
        rm_fsobject(item);
        all = joined;
    }
    rm_fsobject(connector);
    rm_treg_context(context, 0);
    rm_treg_engine(engine, 0);
    aut_tokenizer *at = out_of_memory() ? nullptr : init_aut_tokenizer();
    if (at != nullptr && all != nullptr) {
        gmnm_fso(all, 1, nullptr, nullptr, nullptr);
        // The record holds the pruned automaton under a reference of its own, while the working
        // union is released below.
        at->automaton = prune_fso(all, 0);
        if (at->automaton != nullptr)
            at->automaton->count++;
    }
    rm_fsobject(all);
    // Asked again because minimising and pruning need memory too. A null record passes through
    // rm_aut_tokenizer unharmed.
    if (at == nullptr || out_of_memory()) {
        rm_aut_tokenizer(at, 0);
        return nullptr;
    }
    if (with_trail) {
        // Stays 0 when no trail line was joined, because a nonzero value makes
        // init_token_aut_tokenizer build an engine for each token.
        at->lookahead = any_trail ? 1 : 0;
        at->lookahead_letter = AUT_TOKENIZER_TRAIL_LETTER;
    }
    return at;
}

}  // namespace

aut_tokenizer *build_aut_tokenizer(hash_string *map, const char *path)
{
    return build_from_patterns(map, path, false);
}

aut_tokenizer *build_with_trail_aut_tokenizer(hash_string *map, const char *path)
{
    return build_from_patterns(map, path, true);
}

// The loop tables are only switched off here, not rebuilt. Until derive_copied_bytes_aut_tokenizer
// runs again, searches walk the arrays of the new automaton.
void postprocess_build_with_trail_aut_tokenzier(tokenizer_o *tk, fso *f)
{
    auto *at = tk != nullptr ? static_cast<aut_tokenizer *>(tk->object) : nullptr;
    if (at == nullptr || f == nullptr)
        return;
    if (f->type == FSO_AT_L13) {
        at_dir_13 *dir = at_l13_to_at_dir_13(static_cast<at_l13 *>(f->surface), nullptr, 1);
        fso *wrapped = dir != nullptr ? at_dir_13_to_fsobject(dir) : nullptr;
        if (wrapped == nullptr) {
            rm_at_dir_13(dir, 0);
            return;   // the old automaton stays
        }
        // f is released only now because the compilation above reads its surface. The wrapper gets
        // one reference to stand in for the one the caller handed over.
        rm_fsobject(f);
        wrapped->count++;
        f = wrapped;
    }
    rm_fsobject(at->automaton);
    at->automaton = f;
    at->loops_of = nullptr;   // the loop tables described the automaton just freed
}

// ---------------------------------------------------------------------------------------
// Compounds.

namespace {

struct compound_line {
    std::string text;
    int32_t type = TOKEN_COMPOUND;
    bool has_category = false;
    std::string category;
};

// Splits "text:type:category". "ad hoc:7:adv" gives the text "ad hoc", type 7 and category ":adv".
// A line without a separating colon is all text and keeps the default type and no category.
compound_line parse_compound_line(const std::string &line)
{
    compound_line c;
    size_t i = 0;
    for (; i < line.size(); i++) {
        // A colon at position 0 is ordinary text. A later one ends the text unless a backslash
        // stands before it: "a\:b" becomes the text "a:b".
        if (line[i] == ':' && i > 0) {
            if (line[i - 1] != '\\')
                break;
            c.text.back() = ':';   // the backslash goes, the colon stays
            continue;
        }
        c.text.push_back(line[i]);
    }
    if (i >= line.size())
        return c;
    const size_t next = line.find(':', i + 1);
    const std::string number = line.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
    const long type = strtol(number.c_str(), nullptr, 10);
    // strtol gives 0 for an empty or non-numeric field as well, so those also fall back to the
    // default type.
    c.type = type != 0 ? static_cast<int32_t>(type) : TOKEN_COMPOUND;
    // The type field alone is enough for a category: "ad hoc:7" gets one with an empty name, while
    // "ad hoc" gets none.
    c.has_category = true;
    // The name keeps its leading colon and is compared and stored with it.
    if (next != std::string::npos)
        c.category = line.substr(next);
    return c;
}

}  // namespace

// Reads all lines into local tables first and fills the arrays afterwards, when the sizes are
// known. Compounds are numbered in the order their keys first appear. A later line with the same
// key can only extend the category list; its type is ignored.
int add_compounds_buff_aut_tokenizer(aut_tokenizer *at, const char *text)
{
    if (at == nullptr || text == nullptr)
        return 1;
    const uint64_t refused = qv_refused_allocations();
    // The token is fitted to the tokenizer as it stands, with any compounds it already holds,
    // because the same record cuts the compound texts below.
    token *t = init_token_aut_tokenizer(at);
    d_string *line = init_d_string(256);
    if (t == nullptr || line == nullptr) {
        rm_token_aut_tokenizer(at, t, 0);
        free_d_string(line);
        return 0;
    }
    path_tree tree;
    std::map<std::string, uint32_t> numbers;          // key -> compound number
    std::set<std::pair<std::string, int32_t>> seen;   // (key, category or -1)
    std::map<std::string, int32_t> names;             // category name -> number
    std::vector<std::string> name_list;
    std::vector<int32_t> types;
    std::vector<std::vector<int32_t>> lists;
    for (const char *p = text; *p != 0;) {
        const uint64_t used = d_string_get_line(line, p);
        // Without progress the same place would be read for ever, so an answer of 0 ends the loop.
        if (used == 0)
            break;
        p += used;
        if (last_c_d_string(line) == 0)
            continue;
        const compound_line c = parse_compound_line(std::string(get_buff_d_string(line), last_c_d_string(line)));
        std::string key;
        int n = 0;
        // The key is the text of the tokens joined by slashes: a text cut into "ad" and "hoc"
        // gives "ad/hoc".
        for (token *r = first_token_aut_tokenizer(t, at, c.text.c_str()); r != nullptr;
             r = next_token_aut_tokenizer(t, at, c.text.c_str()), n++) {
            if (n > 0)
                key.push_back('/');
            key.append(get_buff_d_string(t->text), last_c_d_string(t->text));
        }
        // A compound needs at least two tokens. A key with a NUL inside is refused because the
        // tree takes a C string and would see only its beginning.
        if (n < 2 || key.find('\0') != std::string::npos)
            continue;
        int32_t category = -1;
        if (c.has_category) {
            // A name is numbered on first sight with its index in name_list. category_names is
            // filled in the same order, so the number leads back to the name.
            auto [it, added] = names.emplace(c.category, static_cast<int32_t>(name_list.size()));
            if (added)
                name_list.push_back(c.category);
            category = it->second;
        }
        // The pair is tested and not the key alone: a compound may return with another category,
        // while an exact repeat adds nothing.
        if (!seen.emplace(key, category).second)
            continue;
        const auto [it, added] = numbers.emplace(key, static_cast<uint32_t>(types.size()));
        if (added) {
            types.push_back(c.type);
            lists.emplace_back();
            tree.add(key.c_str(), it->second + 1);
            // Without a category the list stays empty for now; its closing mark is added when the
            // arrays are filled.
            if (category >= 0)
                lists.back().push_back(category);
            continue;
        }
        // A later line without a category ends what the search reads of the list.
        lists[it->second].push_back(category >= 0 ? category : AUT_TOKENIZER_LIST_END);
    }
    rm_token_aut_tokenizer(at, t, 0);
    free_d_string(line);
    // Everything new is made before anything old goes: when memory runs out on the way,
    // the tokenizer keeps the compounds it had and the caller hears of it.
    if (qv_refused_allocations() != refused)
        return 0;
    // A text without any usable compound is a request to have none, so the old block is cleared
    // and the call succeeds.
    if (types.empty()) {
        release_compounds_aut_tokenizer(at);
        return 1;
    }
    // Each list takes one place more for its closing mark. Lists of 2 and 1 categories need 3 + 2
    // = 5 places and start at 0 and 3.
    uint32_t total = 0;
    for (const auto &l : lists)
        total += static_cast<uint32_t>(l.size()) + 1;
    const auto n = static_cast<uint32_t>(types.size());
    fso *f = tree.compile();
    auto *compound_types = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * n));
    auto *compound_starts = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * n));
    auto *categories = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * total));
    static_d_strings *category_names = nullptr;
    if (!name_list.empty() && f != nullptr) {
        d_strings *names = init_d_strings(static_cast<uint32_t>(name_list.size()));
        for (uint32_t i = 0; names != nullptr && i < name_list.size(); i++)
            compact_set_at_d_strings(names, i, name_list[i].c_str());
        if (names != nullptr && qv_refused_allocations() == refused)
            category_names = d_strings_to_static_d_strings(static_cast<uint32_t>(name_list.size()), names);
        // The working list goes in either case; the record keeps the frozen form.
        rm_d_strings(names, 0);
    }
    if (f == nullptr || compound_types == nullptr || compound_starts == nullptr || categories == nullptr ||
        qv_refused_allocations() != refused) {
        rm_fsobject(f);
        qv_free(compound_types);
        qv_free(compound_starts);
        qv_free(categories);
        rm_static_d_strings(category_names, 0);
        return 0;
    }
    uint32_t place = 0;
    for (uint32_t k = 0; k < n; k++) {
        compound_types[k] = types[k];
        compound_starts[k] = place;
        for (int32_t c : lists[k])
            categories[place++] = c;
        categories[place++] = AUT_TOKENIZER_LIST_END;
    }
    // Only assignments follow, so the old block can go now without the record ending up with parts
    // of two lists.
    release_compounds_aut_tokenizer(at);
    at->compound_types = compound_types;
    at->compound_starts = compound_starts;
    at->categories = categories;
    at->category_names = category_names;
    at->nb_category_names = category_names != nullptr ? static_cast<uint32_t>(name_list.size()) : 0;
    at->compound_automaton = f;
    at->nb_compounds = n;
    at->nb_categories = total;
    return 1;
}

// Joins the nonempty lines with single line feeds and hands them on, so a file and a buffer go
// through the same parser.
int add_compounds_aut_tokenizer(aut_tokenizer *at, const char *path)
{
    text_file in(path);
    if (!in.ok())
        return 0;
    std::string all;
    while (in.next()) {
        if (last_c_d_string(in.line) == 0)
            continue;
        all += in.text();
        all.push_back('\n');
    }
    return add_compounds_buff_aut_tokenizer(at, all.c_str());
}

// ---------------------------------------------------------------------------------------
// Contractions: "contraction:first/part:offset/part:offset...".

int add_contractions_aut_tokenizer(aut_tokenizer *at, const char *path)
{
    const uint64_t refused = qv_refused_allocations();
    text_file in(path);
    if (at == nullptr || !in.ok())
        return 0;
    alph_o *alphabet = new_alp_dic_d143_alph_o(100);
    if (alphabet == nullptr)
        return 0;
    path_tree tree;
    std::vector<uint32_t> counts, firsts;
    std::vector<int32_t> strings, offsets;
    std::set<std::string> keys;
    while (in.next()) {
        const std::string line = in.text();
        const size_t colon = line.find(':');
        // The slash must come after the colon, because the parts are listed there; one inside the
        // contraction itself does not count.
        if (colon == std::string::npos || line.find('/', colon + 1) == std::string::npos)
            continue;
        const std::string contraction = line.substr(0, colon);
        std::vector<std::pair<std::string, int32_t>> parts;
        size_t from = colon + 1;
        // "don't:do/n't:2" gives the contraction "don't" with the parts "do" at offset 0 and "n't"
        // at offset 2. The first segment is taken whole; a later segment without a colon is
        // dropped.
        for (bool first = true;; first = false) {
            const size_t slash = line.find('/', from);
            const std::string segment = line.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            if (first) {
                parts.emplace_back(segment, 0);
            } else if (const size_t c = segment.find(':'); c != std::string::npos) {
                errno = 0;
                // Base 0 accepts decimal, octal and hexadecimal offsets, so "0x2" is 2 but "010"
                // is 8.
                const long offset = strtol(segment.c_str() + c + 1, nullptr, 0);
                parts.emplace_back(segment.substr(0, c), static_cast<int32_t>(offset));
            }
            if (slash == std::string::npos)
                break;
            from = slash + 1;
        }
        // The key is entered only after the other tests have passed, so a line with too few parts
        // does not block a later good one for the same contraction. Among good lines the first
        // wins.
        if (contraction.empty() || parts.size() < 2 || !keys.insert(contraction).second)
            continue;
        tree.add(contraction.c_str(), static_cast<uint32_t>(counts.size()) + 1);
        counts.push_back(static_cast<uint32_t>(parts.size()));
        // The parts of all contractions share one array. After a first contraction with 2 parts, a
        // second with 3 parts gets first part 2 and count 3.
        firsts.push_back(static_cast<uint32_t>(strings.size()));
        for (const auto &[text, offset] : parts) {
            // The text goes into the alphabet and only its number into the array, so the two have
            // to be kept together.
            strings.push_back(static_cast<int32_t>(inAddString_alph_o(alphabet, text.c_str())));
            offsets.push_back(offset);
        }
    }
    // As with compounds, the old contractions stay when the new ones cannot all be made.
    if (qv_refused_allocations() != refused) {
        rm_alph_o(alphabet, 0);
        return 0;
    }
    if (counts.empty()) {
        // Without contractions nothing refers to the new alphabet, so it is dropped along with the
        // old block.
        rm_alph_o(alphabet, 0);
        release_contractions_aut_tokenizer(at);
        return 1;
    }
    const auto c = static_cast<uint32_t>(counts.size());
    const auto p = static_cast<uint32_t>(strings.size());
    fso *f = tree.compile();
    auto *part_counts = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * c));
    auto *first_parts = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * c));
    auto *part_strings = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * p));
    auto *part_offsets = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * p));
    if (f == nullptr || part_counts == nullptr || first_parts == nullptr || part_strings == nullptr ||
        part_offsets == nullptr || qv_refused_allocations() != refused) {
        rm_fsobject(f);
        qv_free(part_counts);
        qv_free(first_parts);
        qv_free(part_strings);
        qv_free(part_offsets);
        rm_alph_o(alphabet, 0);
        return 0;
    }
    std::copy(counts.begin(), counts.end(), part_counts);
    std::copy(firsts.begin(), firsts.end(), first_parts);
    std::copy(strings.begin(), strings.end(), part_strings);
    std::copy(offsets.begin(), offsets.end(), part_offsets);
    release_contractions_aut_tokenizer(at);
    at->contraction_automaton = f;
    // From here on the record owns the alphabet; until this point each early return has to release
    // it.
    at->part_alphabet = alphabet;
    at->contraction_part_counts = part_counts;
    at->contraction_first_parts = first_parts;
    at->part_strings = part_strings;
    at->part_offsets = part_offsets;
    at->nb_contractions = c;
    at->nb_parts = p;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Known token types: "\xHH\xHH...,type".

int add_known_tokens_types_aut_tokenizer(aut_tokenizer *at, const char *path)
{
    const uint64_t refused = qv_refused_allocations();
    text_file in(path);
    if (at == nullptr || !in.ok())
        return 0;
    path_tree tree;
    bool any = false;
    while (in.next()) {
        const std::string line = in.text();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.find(',');
        std::string bytes;
        bool bad = false;
        // Each byte is written as four characters, a backslash, x and two hex digits: "\x41\x42,9"
        // gives the bytes 0x41 and 0x42 with type 9. A group that does not open that way, or shows
        // no hex digit, spoils the whole line.
        for (size_t i = 0; i < (comma == std::string::npos ? line.size() : comma);) {
            if (line[i] != '\\' || i + 1 >= line.size() || line[i + 1] != 'x') {
                bad = true;
                break;
            }
            const std::string digits = line.substr(i + 2, 2);
            char *end = nullptr;
            const long value = strtol(digits.c_str(), &end, 16);
            if (end == digits.c_str()) {
                bad = true;
                break;
            }
            bytes.push_back(static_cast<char>(value & 0xFF));
            i += 4;
        }
        if (bad) {
            // Only the bad line is lost; reading goes on with the next one.
            QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nFailed to parse byte sequence \"%s\"\n", module_main,
                     __LINE__, "add_known_tokens_types_aut_tokenizer", line.c_str());
            continue;
        }
        // Lines without a type or without bytes are dropped silently. So is a sequence with a zero
        // byte, which cannot be passed on as a C string.
        if (comma == std::string::npos || bytes.empty() || bytes.find('\0') != std::string::npos)
            continue;
        const long type = strtol(line.c_str() + comma + 1, nullptr, 10);
        tree.add(bytes.c_str(), static_cast<uint32_t>(type));
        any = true;
    }
    // With no usable line f stays null, and the old table is replaced by none.
    fso *f = any ? tree.compile() : nullptr;
    if (qv_refused_allocations() != refused) {   // the old table stays
        rm_fsobject(f);
        return 0;
    }
    rm_fsobject(at->known_types);
    at->known_types = f;
    return 1;
}

int add_normalizer_fso_aut_tokenizer(aut_tokenizer *at, const char *path)
{
    if (at == nullptr)
        return 1;
    fso *f = load_fsobject(path);
    if (f != nullptr)
        f->count++;
    // The table goes with its normaliser: when memory refuses the new one's, both old stay.
    fso *old = at->normaliser;
    // The whole record is saved because deriving rewrites the byte and loop tables as well, and
    // putting the copy back undoes everything at once. It is a plain copy that holds no references
    // of its own.
    const aut_tokenizer kept = *at;
    at->normaliser = f;
    if (derive_copied_bytes_aut_tokenizer(at) == 0) {
        *at = kept;
        rm_fsobject(f);
        return 0;
    }
    // The old normaliser is released last, because the saved record points to it and may have to
    // be put back.
    rm_fsobject(old);
    return 1;
}

int add_case_mapping_aut_tokenizer(aut_tokenizer *at, const char *path)
{
    if (at == nullptr)
        return 1;
    case_mapping *cm = load_case_mapping(path);
    // The old mapping goes even when the new one did not load, which leaves the tokenizer without
    // a mapping.
    if (at->case_map != nullptr)
        rm_case_mapping(at->case_map, at->case_map->owner);
    at->case_map = cm;
    if (cm != nullptr)
        cm->count++;
    return 1;
}
