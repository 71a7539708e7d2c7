// Building pattern data from a configuration: the resources in file order, the pattern
// tables, the grammar and level automata, then the combined classifiers, phrase matchers and
// rule object. Every work file lives in one private directory made for the build and removed
// on every way out.
#include "qvtcat/tx/tx_build.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_file.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvltk/fpat.h"
#include "qvltk/rtn.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/normalizer/normalizer_io.h"
#include "qvtcat/tx/tx_automata.h"
#include "qvtcat/tx/tx_combine.h"
#include "qvtcat/tx/tx_config.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

// Every message of the build names the build's entry point, whichever step raised it.
#define TX_BUILD_RAISE(...)                                                                                         \
    pup_throw_exception_format(QV_ERR_ERROR, "qvtcat/tx/tx_data", __LINE__, "build_txdata_with_classifier",       \
                               __VA_ARGS__)

constexpr char kUnableToOpen[] = "Unable to open %s.";
constexpr char kTaggerNotDefined[] = "Tagger not defined yet.";
constexpr char kIncompatible[] = "The alphabets of the objects to be unified are incompatible";
constexpr char kRulesFile[] = "tmp.rules.txt";
constexpr uint32_t kTextTableBuckets = 251;

// These values are compared with the type number read from a tagger file's header and choose the
// reader in load_tagger_tx_build. A file whose number matches none of the four is refused with
// "Unknown file type".
constexpr uint32_t kWtaggerFile = 430238;
constexpr uint32_t kHtaggerFile = 430240;
constexpr uint32_t kHntaggerFile = 98237483;
constexpr uint32_t kUHtaggerFile = 304543;

void release_fso_tx_build(fso *f)
{
    if (f != nullptr)
        rm_fsobject(f);
}

// The length test comes first because text.size() - n is unsigned and would wrap for a text
// shorter than the tail. For "words.cl" and ".cl" the sizes are 8 and 3, so the comparison starts
// at position 5; "cl" is rejected on size alone.
bool ends_with_tx_build(const std::string &text, const char *tail)
{
    const size_t n = strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// A new zeroed array of count entries (at least one, so that an empty table is not a failure).
template <class T> T *new_array_tx_build(uint64_t count)
{
    // A count of 0 still allocates one zeroed element, so callers can read a null result as an
    // allocation failure and nothing else. The zero fill matters too: table entries that are not
    // set later stay null or 0.
    return static_cast<T *>(qv_alloc0(sizeof(T) * (count == 0 ? 1 : count)));
}

// The private working directory: made on first use, removed with everything in it when the
// build ends, whichever way it ends.
class work_dir_tx_build {
public:
    work_dir_tx_build() = default;
    // The directory is removed only if it was really made; a name buffer left by a failed attempt
    // is just freed. The name must be freed last, since the removal reads the path from it.
    ~work_dir_tx_build()
    {
        if (name_ != nullptr) {
            if (made_)
                qv_remove_tempdir(get_buff_d_string(name_));
            free_d_string(name_);
        }
    }
    // Copying is forbidden because two owners would each remove the directory and free the same
    // name buffer.
    work_dir_tx_build(const work_dir_tx_build &) = delete;
    work_dir_tx_build &operator=(const work_dir_tx_build &) = delete;

    // The directory, or null when it cannot be made.
    const char *get()
    {
        if (made_)
            return get_buff_d_string(name_);
        // The buffer is kept after a failed attempt, so a later call tries again with it instead
        // of allocating a second one.
        if (name_ == nullptr && (name_ = init_d_string(256)) == nullptr)
            return nullptr;
        // Later calls return the path from name_, so this relies on qv_tempdir leaving the
        // directory's path in that buffer. An empty path counts as failure, just like null.
        const char *dir = qv_tempdir(name_);
        if (dir == nullptr || *dir == '\0')
            return nullptr;
        made_ = true;
        return dir;
    }

private:
    d_string *name_ = nullptr;
    bool made_ = false;
};

// A list of paths as the combination routines take them.
class path_list_tx_build {
public:
    // Stops at the first string that cannot be added and leaves ok() false, so callers must test
    // ok() before using get() or size(). An empty vector gives a valid list of size 0.
    explicit path_list_tx_build(const std::vector<const std::string *> &paths) : list_(init_d_strings(16))
    {
        for (const std::string *p : paths)
            if (list_ == nullptr || d_strings_add_str(list_, p->c_str()) == 0) {
                ok_ = false;
                return;
            }
    }
    ~path_list_tx_build() { rm_d_strings(list_, 0); }
    path_list_tx_build(const path_list_tx_build &) = delete;
    path_list_tx_build &operator=(const path_list_tx_build &) = delete;
    bool ok() const { return ok_ && list_ != nullptr; }
    const d_strings *get() const { return list_; }
    uint32_t size() const { return get_nb_strings_d_strings(list_); }

private:
    d_strings *list_;
    bool ok_ = true;
};

// The working state of one build, living on the stack of build_txdata_with_classifier so that each
// return path runs its destructor. Objects sit here while their final place is undecided; moving
// one into the record hands over its use, and the entry here must then be nulled or cleared, or
// the use would be given back twice.
struct tx_build {
    tx_config config;
    // The destructor does not release the record. It must be either handed to the caller or passed
    // to rm_tx_data before this object goes out of scope.
    tx_data *data = nullptr;
    alph_o *tags = nullptr;                  // the private tag alphabet; one use held
    bool has_tagger = false;
    bool failed = false;
    // Empty until patterns_tx_build gives it one entry per pattern; a null entry means that the
    // pattern has no automaton.
    std::vector<fso *> automata;             // per pattern (after the load steps): one use held
    // Pairs of pattern number and automaton, kept in the order of the load steps because the final
    // number of patterns is not settled while the steps run.
    std::vector<std::pair<uint32_t, fso *>> loaded;         // pattern automata of the load steps
    std::vector<std::pair<uint32_t, normalizer *>> loaded_normalizers;   // one use each
    // Maps a configured pattern text to its pattern number. The routines that combine word lists
    // and regular expressions receive it to tie a text back to its pattern.
    hash_string *text_to_pattern = nullptr;
    work_dir_tx_build dir;

    tx_build() = default;
    ~tx_build()
    {
        for (fso *f : automata)
            release_fso_tx_build(f);
        for (auto &[p, f] : loaded)
            release_fso_tx_build(f);
        for (auto &[p, n] : loaded_normalizers)
            rm_normalizer(n, 0);
        rm_hash_string(text_to_pattern, 0);
        if (tags != nullptr)
            rm_alph_o(tags, 0);
    }
    tx_build(const tx_build &) = delete;
    tx_build &operator=(const tx_build &) = delete;
};

// ---------------------------------------------------------------- resources

void drop_taggers_tx_build(tx_build &b)
{
    // The four tagger kinds are released together, because a new tagger may be of another kind
    // than the one it replaces. Nulling the fields keeps the record from releasing them again, and
    // the tag alphabet goes along since it was copied from the old tagger.
    tx_data *d = b.data;
    release_held_tx(d->wtagger, rm_wtagger, 0);
    release_held_tx(d->htagger, rm_htagger, 0);
    release_held_tx(d->hntagger, rm_hntagger, 0);
    release_held_tx(d->u_htagger, rm_u_htagger, 0);
    d->wtagger = nullptr;
    d->htagger = nullptr;
    d->hntagger = nullptr;
    d->u_htagger = nullptr;
    if (b.tags != nullptr)
        rm_alph_o(b.tags, 0);
    b.tags = nullptr;
    b.has_tagger = false;
}

// Prefers the tag alphabet of the inner tagger's dictionary and falls back on the tagger's own
// syntax alphabet when any link of that chain is null. The result still belongs to the tagger and
// may itself be null.
alph_o *tags_of_htagger(const htagger *t)
{
    if (t->hntagger != nullptr && t->hntagger->dictionary != nullptr && t->hntagger->dictionary->tag_alphabet != nullptr)
        return t->hntagger->dictionary->tag_alphabet;
    return t->syntax_alph;
}

// The tagger named by a "TAGGER=" line: its kind from the file header, one use of it, and a
// private copy of its tag alphabet.
bool load_tagger_tx_build(tx_build &b, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        TX_BUILD_RAISE(kUnableToOpen, path.c_str());
        return false;
    }
    // The earlier tagger is dropped only after the new file has opened, and before a reader fills
    // one of the fields that have just been cleared.
    drop_taggers_tx_build(b);
    tx_data *d = b.data;
    alph_o *source = nullptr;
    bool ok = true;
    // The type number is read first, and the chosen reader then goes on with the same open file.
    // The cast to unsigned makes the value comparable with the file constants.
    switch (static_cast<uint32_t>(read_file_type(file, nullptr))) {
    case kWtaggerFile:
        if ((d->wtagger = read_wtagger(file)) == nullptr) {
            ok = false;
            break;
        }
        // The use is counted as soon as the object sits in the record, so a later failure leaves
        // the record with a use to give back.
        d->wtagger->count++;
        if (d->wtagger->dictionary != nullptr && d->wtagger->dictionary->mrph_dic != nullptr)
            source = d->wtagger->dictionary->mrph_dic->alph;
        break;
    case kHtaggerFile:
        if ((d->htagger = read_htagger(file)) == nullptr) {
            ok = false;
            break;
        }
        d->htagger->count++;
        source = tags_of_htagger(d->htagger);
        break;
    case kHntaggerFile:
        if ((d->hntagger = read_hntagger(file)) == nullptr) {
            ok = false;
            break;
        }
        d->hntagger->count++;
        if (d->hntagger->dictionary != nullptr)
            source = d->hntagger->dictionary->tag_alphabet;
        break;
    case kUHtaggerFile:
        if ((d->u_htagger = read_u_htagger(file)) == nullptr) {
            ok = false;
            break;
        }
        d->u_htagger->use_count++;
        // The inner tagger's alphabet is preferred when there is one. If no alphabet is found, the
        // message is raised but the load still succeeds with b.tags null; matchers, normalisers
        // and grammars, which need the tags, then fail on their own checks.
        source = d->u_htagger->htagger != nullptr ? tags_of_htagger(d->u_htagger->htagger) : d->u_htagger->syntax_alph;
        if (source == nullptr)
            TX_BUILD_RAISE("%s uhtagger included not suitable to handle to GRAMMAR concepts", path.c_str());
        break;
    default:
        TX_BUILD_RAISE("Unknown file type in %s.", path.c_str());
        ok = false;
        break;
    }
    p_fclose(file);   // the readers may have left cookies on it
    if (!ok)
        return false;
    b.has_tagger = true;
    if (source != nullptr) {
        // The copy is needed because patterns_tx_build adds a "!" label for each pattern to this
        // alphabet. Working on the tagger's own alphabet would put those labels into the tagger.
        if ((b.tags = cp_alph_o(source)) == nullptr)
            return false;
        b.tags->count++;
    }
    return true;
}

// A pattern automaton's band 0 onto the tag alphabet, which must exist by then.
bool unify_with_tags_tx_build(const tx_build &b, fso *f, uint32_t band)
{
    if (unify_alph_o_for_fso(f, b.tags, band) != 0)
        return true;
    TX_BUILD_RAISE(kIncompatible);
    return false;
}

bool load_matcher_tx_build(tx_build &b, const tx_config_step &s)
{
    fso *f = load_fsobject(s.path.c_str());
    if (f == nullptr)
        return false;
    // The use is taken before the checks below, so that each failure path can give it back with
    // the ordinary release. On success that same use moves into b.loaded.
    f->count++;
    if (b.tags == nullptr) {
        TX_BUILD_RAISE(kTaggerNotDefined);
        release_fso_tx_build(f);
        return false;
    }
    if (!unify_with_tags_tx_build(b, f, 0)) {
        release_fso_tx_build(f);
        return false;
    }
    b.loaded.emplace_back(s.pattern, f);
    return true;
}

bool load_normalizer_tx_build(tx_build &b, const tx_config_step &s)
{
    normalizer *n = load_normalizer(s.path.c_str());
    if (n == nullptr)
        return false;
    n->ref_count++;
    if (b.tags == nullptr) {
        TX_BUILD_RAISE(kTaggerNotDefined);
        rm_normalizer(n, 0);
        return false;
    }
    fso *f = nullptr;
    // The recogniser has one band to align, the rewriting automaton two, its input and its output.
    // This must come before the recogniser is turned into a pattern, so that the derived automaton
    // is built from tag-aligned letters. The && chain stops at the first mismatch, so one message
    // is raised.
    const bool unified = unify_with_tags_tx_build(b, n->match_fso, 0) && unify_with_tags_tx_build(b, n->normalize_fso, 0) &&
                         unify_with_tags_tx_build(b, n->normalize_fso, 1);
    if (!unified || (f = modify_match_pattern_noramlizer(n->match_fso)) == nullptr) {
        rm_normalizer(n, 0);
        return false;
    }
    f->count++;
    // Two objects result from one line: the derived automaton, which takes part in matching at its
    // level, and the normaliser itself, which ends up in the record. They are stored under the
    // same pattern number.
    b.loaded.emplace_back(s.pattern, f);
    b.loaded_normalizers.emplace_back(s.pattern, n);
    return true;
}

// Loads into a held field: the previous object of the field (an earlier line of the same
// key) goes, the new one is stored with a use when the field keeps one.
template <class T, class Release>
bool hold_tx_build(T **field, T *object, Release release, bool take_use)
{
    // A failed load returns before the old object is released, so the field still holds a valid
    // object for the record to clean up.
    if (object == nullptr)
        return false;
    release_held_tx(*field, release, 0);
    if (take_use)
        object->count++;
    *field = object;
    return true;
}

bool run_step_tx_build(tx_build &b, const tx_config_step &s)
{
    tx_data *d = b.data;
    const char *path = s.path.c_str();
    switch (s.kind) {
    case tx_config_load::tagger:
        return load_tagger_tx_build(b, s.path);
    case tx_config_load::lex_syntax:
        // The lambda adapts rm_fsobject, which takes one argument, to the two-argument release
        // call that hold_tx_build makes.
        return hold_tx_build(&d->lex_syntax, load_fsobject(path), [](fso *f, int32_t) { rm_fsobject(f); }, true);
    case tx_config_load::case_semantic:
        return hold_tx_build(&d->case_semantic, load_from_txt_file_case_semantic(path), rm_case_semantic, true);
    case tx_config_load::case_mapping:
        return hold_tx_build(&d->case_mapping, load_case_mapping(path), rm_case_mapping, true);
    case tx_config_load::matcher:
        return load_matcher_tx_build(b, s);
    case tx_config_load::normalizer:
        return load_normalizer_tx_build(b, s);
    case tx_config_load::character_map: {
        chmap *map = load_chmap(path);
        if (map == nullptr)
            return false;
        release_held_tx(d->character_map, rm_chmap, 0);
        d->character_map = map;
        return true;
    }
    case tx_config_load::utf8_tokenizer:
        // The last argument is false, so the field keeps this tokenizer without counting a use,
        // unlike the other tokenizers below.
        return hold_tx_build(&d->utf8_tokenizer, load_u_tokenizer_o(path), rm_u_tokenizer_o, false);
    case tx_config_load::tokenizer:
        return hold_tx_build(&d->tokenizer, universal_load_tokenizer_o(path), rm_tokenizer_o, true);
    case tx_config_load::sentence_tokenizer:
        return hold_tx_build(&d->sentence_tokenizer, load_sentence_tkzo(path), rm_sentence_tkzo, true);
    }
    // Reached only by a kind outside the cases above; it makes the build stop rather than skip the
    // step.
    return false;
}

// ---------------------------------------------------------------- pattern tables

bool patterns_tx_build(tx_build &b)
{
    tx_config &c = b.config;
    tx_data *d = b.data;
    // Precompiled patterns follow the configured ones, named in list order.
    if (c.has_precompiled)
        for (const std::string &name : split_precompiled_names_tx_config(c.precompiled_patterns)) {
            // The post-increment takes the next free number. With 3 configured patterns and two
            // precompiled names, the new records get numbers 3 and 4 and the count ends at 5. List
            // order therefore decides the ids, and reordering the names renumbers the patterns.
            tx_config_pattern &p = c.patterns[c.nb_patterns++];
            p = tx_config_pattern{};
            p.type = TX_PATTERN_CLASSIFIER;
            add_name_tx_config(&c, name, &p.full_name_offset, &p.name_offset);
            p.has_name = true;
            // Leaving the loop at the limit keeps the count from growing past QV_NONE and
            // wrapping; the check after the loop then fails the build.
            if (c.nb_patterns >= QV_NONE)
                break;
        }
    // Ids share the value space with QV_NONE and the run end; no table may be that large.
    if (c.nb_patterns >= QV_NONE) {
        TX_BUILD_RAISE("number is too big");
        return false;
    }
    const uint32_t n = c.nb_patterns;
    d->nb_patterns = n;
    d->pattern_types = new_array_tx_build<int32_t>(n);
    d->name_offsets = new_array_tx_build<uint32_t>(n);
    d->full_name_offsets = new_array_tx_build<uint32_t>(n);
    d->pattern_letters = new_array_tx_build<uint32_t>(n);
    d->normalizers = new_array_tx_build<normalizer *>(n);
    d->names_size = static_cast<uint32_t>(c.names.size());
    d->names = new_array_tx_build<char>(c.names.size() + 1);   // a NUL past the end for nameless records
    if (d->pattern_types == nullptr || d->name_offsets == nullptr || d->full_name_offsets == nullptr ||
        d->pattern_letters == nullptr || d->normalizers == nullptr || d->names == nullptr)
        return false;
    // The names are copied before the hash table is filled, because the keys added below point
    // into the record's own buffer at the stored offsets.
    memcpy(d->names, c.names.data(), c.names.size());

    d->pattern_ids = init_hash_string(n + 10, 1);
    b.text_to_pattern = init_hash_string(kTextTableBuckets, 1);
    if (d->pattern_ids == nullptr || b.text_to_pattern == nullptr)
        return false;
    d->pattern_ids->count++;
    for (const auto &[number, p] : c.patterns) {
        // The patterns come in ascending number order, so the first number at or above n ends the
        // walk. The later loops over the patterns that use break depend on the same order.
        if (number >= n)
            break;
        d->pattern_types[number] = p.type;
        d->full_name_offsets[number] = p.full_name_offset;
        d->name_offsets[number] = p.name_offset;
        // A pattern without a name would otherwise take the id of the first name.
        if (p.has_name && add_elt_hash_string(d->pattern_ids, d->names + p.name_offset, number) == HASH_STRING_ADD_FAILED)
            return false;
    }
    // Texts of patterns beyond the table are skipped, so a lookup by text cannot yield a number
    // outside the arrays.
    for (const auto &[text, number] : c.texts)
        if (number < n && add_elt_hash_string(b.text_to_pattern, text.c_str(), number) == HASH_STRING_ADD_FAILED)
            return false;

    // Load steps run in file order, so the lexical syntax may have been read before the tagger.
    // Aligning it here, after the last step, makes the order of those two lines irrelevant;
    // without both of them there is nothing to align.
    if (b.tags != nullptr && d->lex_syntax != nullptr && !unify_with_tags_tx_build(b, d->lex_syntax, 0))
        return false;

    // The pattern automata of the load steps, by pattern; those of patterns left out go.
    b.automata.assign(n, nullptr);
    for (auto &[number, f] : b.loaded) {
        // If two steps loaded automata A and then B for pattern 2, the first pass puts A in slot 2
        // and leaves f null; the second puts B there and leaves A in f, which is released next.
        // The later line wins. For a number outside the table no swap happens and f itself is
        // released.
        if (number < n)
            std::swap(b.automata[number], f);
        release_fso_tx_build(f);
        f = nullptr;
    }
    b.loaded.clear();
    for (auto &[number, norm] : b.loaded_normalizers) {
        // A normaliser is kept only if the pattern still has that type in the final table. Its use
        // passes to the record, so the list is cleared afterwards without releasing anything more.
        if (number < n && d->pattern_types[number] == TX_PATTERN_NORMALIZER) {
            release_held_tx(d->normalizers[number], rm_normalizer, 0);
            d->normalizers[number] = norm;
        } else {
            rm_normalizer(norm, 0);
        }
    }
    b.loaded_normalizers.clear();

    std::string label;
    for (uint32_t p = 0; p < n; p++) {
        // QV_NONE marks a pattern without a letter, which is the state of the whole table when no
        // tag alphabet exists.
        d->pattern_letters[p] = QV_NONE;
        if (b.tags == nullptr)
            continue;
        // A pattern named "date" gets the label "!date". The letter number returned for it is
        // stored, so the label need not be looked up again by name.
        label.assign("!").append(d->names + d->name_offsets[p]);
        d->pattern_letters[p] = inAddString_alph_o(b.tags, label.c_str());
    }

    if (c.has_priorities) {
        // The priority table exists only when the configuration sets priorities; has_priorities
        // tells readers of the record whether to expect it.
        d->has_priorities = 1;
        if ((d->priorities = new_array_tx_build<int32_t>(n)) == nullptr)
            return false;
        for (const auto &[number, p] : c.patterns)
            if (number < n)
                d->priorities[number] = p.priority;
    }
    return true;
}

// ---------------------------------------------------------------- grammars and levels

template <class T> T *copy_dl_tab_tx_build(const dl_tab *table, uint32_t length)
{
    T *out = new_array_tx_build<T>(length);
    if (out != nullptr)
        for (uint32_t i = 0; i < length; i++)
            out[i] = static_cast<T>(get_at_dl_tab(table, i));
    return out;
}

// Compiles one pattern's grammar into a network and an automaton and derives the bracket tables
// from the latter. The caller must have checked that tags, lexical syntax, text and root are
// there. Finished pieces go into the record or b.automata at once, so a failure halfway needs no
// clean-up here.
bool grammar_tx_build(tx_build &b, uint32_t p)
{
    tx_data *d = b.data;
    const tx_config_pattern &c = b.config.patterns[p];
    rtn *network = nullptr;
    fso *automaton = nullptr;
    builds_rtn_and_fso(&network, &automaton, b.tags, d->lex_syntax, c.text.c_str(), c.root.c_str());
    if (network == nullptr) {
        release_fso_tx_build(automaton);
        TX_BUILD_RAISE("Unchecked syntax error in concept definition");
        return false;
    }
    network->count++;
    d->pattern_rtns[p] = network;
    d->has_rtn[p] = 1;
    if (automaton == nullptr)
        return false;
    automaton->count++;
    // An automaton that a load step supplied for the same pattern number gives way to the compiled
    // one, so the old use must be returned before the slot is overwritten.
    release_fso_tx_build(b.automata[p]);
    b.automata[p] = automaton;
    d_string *flags = init_d_string(64);
    dl_tab *pairs = init_dl_tab(16);
    bool ok = flags != nullptr && pairs != nullptr;
    if (ok) {
        uint32_t flags_length = 0, pairs_length = 0;
        compute_label_type(flags, &flags_length, pairs, &pairs_length, automaton);
        // A grammar without bracket flags keeps a null table and size 0, which is a valid result
        // and not a failure.
        if (flags_length > 0) {
            d->bracket_flags[p] = new_array_tx_build<uint8_t>(flags_length);
            ok = d->bracket_flags[p] != nullptr;
            if (ok) {
                // The size is written only after the table is allocated and filled, so a failed
                // allocation cannot leave a size that describes a null table.
                memcpy(d->bracket_flags[p], get_buff_d_string(flags), flags_length);
                d->bracket_flag_sizes[p] = flags_length;
            }
        }
        if (ok && pairs_length > 0) {
            d->bracket_pairs[p] = copy_dl_tab_tx_build<int32_t>(pairs, pairs_length);
            ok = d->bracket_pairs[p] != nullptr;
            if (ok)
                d->bracket_pair_sizes[p] = pairs_length;
        }
    }
    free_d_string(flags);
    free_dl_tab(pairs);
    return ok;
}

// Every GRAMMAR pattern is checked, so that one build reports every missing item.
void grammars_tx_build(tx_build &b)
{
    tx_data *d = b.data;
    const uint32_t n = d->nb_patterns;
    d->pattern_rtns = new_array_tx_build<rtn *>(n);
    d->has_rtn = new_array_tx_build<uint8_t>(n);
    d->bracket_flag_sizes = new_array_tx_build<uint32_t>(n);
    d->bracket_flags = new_array_tx_build<uint8_t *>(n);
    d->bracket_pair_sizes = new_array_tx_build<uint32_t>(n);
    d->bracket_pairs = new_array_tx_build<int32_t *>(n);
    if (d->pattern_rtns == nullptr || d->has_rtn == nullptr || d->bracket_flag_sizes == nullptr ||
        d->bracket_flags == nullptr || d->bracket_pair_sizes == nullptr || d->bracket_pairs == nullptr) {
        // The function returns nothing, so failure travels through b.failed, which run_tx_build
        // tests before it builds the levels.
        b.failed = true;
        return;
    }
    for (const auto &[p, c] : b.config.patterns) {
        if (p >= n)
            break;
        if (c.type != TX_PATTERN_GRAMMAR)
            continue;
        // The checks below do not exclude each other. A pattern with neither root nor text raises
        // both messages before it is given up.
        bool ready = true;
        if (b.tags == nullptr) {
            TX_BUILD_RAISE("A tagger should be specified for compiling grammars.");
            ready = false;
        }
        if (d->lex_syntax == nullptr) {
            TX_BUILD_RAISE("A LEX_SYNTAX should be specified to compile the grammars.");
            ready = false;
        }
        if (!c.has_root) {
            TX_BUILD_RAISE("Undefined root for pattern %d.", static_cast<int>(p));
            ready = false;
        }
        if (!c.has_text) {
            TX_BUILD_RAISE("Text not defined for pattern %d.", static_cast<int>(p));
            ready = false;
        }
        // Once something has failed, later grammars are still checked but no longer compiled. If
        // pattern 1 lacks its root and pattern 2 is complete, pattern 2 goes through the checks
        // and is then skipped, as the build cannot succeed any more.
        if (!ready)
            b.failed = true;
        else if (!b.failed && !grammar_tx_build(b, p))
            b.failed = true;
    }
}

// These are the types that can own an automaton and so take part in a level. Word lists and
// regular expressions go through combined_tx_build instead.
bool is_level_type_tx_build(int32_t type)
{
    return type == TX_PATTERN_MATCHER || type == TX_PATTERN_NORMALIZER || type == TX_PATTERN_GRAMMAR;
}

bool level_tx_build(tx_build &b, uint32_t level, const std::vector<uint32_t> &patterns)
{
    tx_data *d = b.data;
    // members[i] is the automaton of patterns[i]. The indexes that combine_match_fso returns refer
    // to this order, which the translation below relies on.
    std::vector<fso *> members;
    members.reserve(patterns.size());
    for (uint32_t p : patterns)
        members.push_back(b.automata[p]);
    dl_tab *runs = init_dl_tab(64);
    dl_tab *starts = init_dl_tab(16);
    uint32_t runs_length = 0, starts_length = 0;
    fso *f = runs != nullptr && starts != nullptr
                 ? combine_match_fso(runs, &runs_length, starts, &starts_length, members.data(),
                                     static_cast<uint32_t>(members.size()))
                 : nullptr;
    bool ok = f != nullptr;
    if (ok) {
        // The automaton goes into the record before the tables are copied, so if a copy fails the
        // record still releases it.
        f->count++;
        d->level_fsos[level] = f;
        // Letters a level automaton does not spell out go by "?".
        props *pr = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
        if (pr != nullptr && pr->defaults != nullptr && pr->dim > 0) {
            alph_o *alphabet = f->slots.getAlph(f, 0);
            pr->defaults[0] = alphabet != nullptr ? inString_alph_o(alphabet, "?", nullptr) : QV_NONE;
        }
        // Runs name positions in the level's list; the record names patterns.
        for (uint32_t i = 0; i < runs_length; i++) {
            // With patterns {2, 5, 9}, the runs 0, 2, end, 1, end become 2, 9, end, 5, end.
            // Entries are replaced in place, so the start positions 0 and 3 stay correct, and runs
            // stay ascending because the pattern list is. End marks must pass unchanged, or the
            // runs would merge.
            const auto v = static_cast<uint32_t>(get_at_dl_tab(runs, i));
            if (v != QV_NONE && v != TX_LIST_END && v < patterns.size())
                set_at_dl_tab(runs, i, static_cast<int32_t>(patterns[v]));
        }
        d->level_pattern_lists[level] = copy_dl_tab_tx_build<uint32_t>(runs, runs_length);
        d->level_final_index[level] = copy_dl_tab_tx_build<uint32_t>(starts, starts_length);
        ok = d->level_pattern_lists[level] != nullptr && d->level_final_index[level] != nullptr;
        if (ok) {
            // The sizes are set only once both copies exist; until then the zeroed entries
            // describe an empty level.
            d->level_list_sizes[level] = runs_length;
            d->level_final_counts[level] = starts_length;
        }
    }
    free_dl_tab(runs);
    free_dl_tab(starts);
    return ok;
}

// Groups the patterns that have an automaton by their level and builds one automaton per group. A
// level without such patterns keeps a null automaton and zero sizes, so users of the record must
// allow for that.
bool levels_tx_build(tx_build &b)
{
    tx_data *d = b.data;
    const uint32_t levels = b.config.nb_levels;
    d->nb_levels = levels;
    d->level_fsos = new_array_tx_build<fso *>(levels);
    d->level_pattern_lists = new_array_tx_build<uint32_t *>(levels);
    d->level_list_sizes = new_array_tx_build<uint32_t>(levels);
    d->level_final_index = new_array_tx_build<uint32_t *>(levels);
    d->level_final_counts = new_array_tx_build<uint32_t>(levels);
    if (d->level_fsos == nullptr || d->level_pattern_lists == nullptr || d->level_list_sizes == nullptr ||
        d->level_final_index == nullptr || d->level_final_counts == nullptr)
        return false;
    // Patterns by level, in pattern order, so that levels without patterns cost nothing.
    std::map<uint32_t, std::vector<uint32_t>> by_level;
    for (const auto &[p, c] : b.config.patterns) {
        if (p >= d->nb_patterns)
            break;
        // The range test on p above guards both array accesses here. A pattern whose level is
        // outside the configured range, or that has no automaton, is left out of matching without
        // a message.
        if (c.level < levels && is_level_type_tx_build(d->pattern_types[p]) && b.automata[p] != nullptr)
            by_level[c.level].push_back(p);
    }
    for (const auto &[level, patterns] : by_level)
        if (!level_tx_build(b, level, patterns))
            return false;
    return true;
}

// ---------------------------------------------------------------- combined structures

std::vector<const std::string *> texts_of_type_tx_build(const tx_build &b, int32_t type)
{
    std::vector<const std::string *> texts;
    for (const auto &[p, c] : b.config.patterns) {
        if (p >= b.data->nb_patterns)
            break;
        if (c.type == type && c.has_text)
            texts.push_back(&c.text);
    }
    return texts;
}

// Classifiers are given one use here; the record gives it back.
bool hold_classifier_tx_build(classifier **field, classifier *cl)
{
    if (cl == nullptr)
        return false;
    release_held_tx(*field, rm_classifier, 0);
    inc_refcount_classifier(cl);
    *field = cl;
    return true;
}

// Unlike hold_classifier_tx_build, a null object is accepted and leaves the field as it was,
// because a combination may produce no phrase matcher.
void hold_fpat_tx_build(fpat **field, fpat *fp)
{
    if (fp == nullptr)
        return;
    release_held_tx(*field, rm_fpat, 0);
    fp->top.count++;
    *field = fp;
}

bool combine_classifiers_tx_build(tx_build &b, const char *dir, const char *rules_path, int32_t type,
                                  int32_t *rules_flag)
{
    tx_data *d = b.data;
    const bool insensitive = type == TX_PATTERN_ICLASSIFIER;
    const std::vector<const std::string *> texts = texts_of_type_tx_build(b, type);
    // One word list that is a binary classifier file is used as it is.
    if (!insensitive && b.config.type_blocks[type] == 1 && texts.size() == 1 && ends_with_tx_build(*texts[0], ".cl"))
        return hold_classifier_tx_build(&d->matching_classifier, load_classifier(texts[0]->c_str()));
    path_list_tx_build files(texts);
    if (!files.ok())
        return false;
    const int full = b.config.full_fpat != 0 ? 1 : 0;
    // The caller passes the same rules_flag and rules_path for both classifier types, so the rules
    // of either call are gathered in one place. A missing case table is passed as null.
    const tx_combined made = combine_with_info_classifiers_from_files(
        rules_flag, dir, rules_path, files.get(), b.text_to_pattern,
        d->case_semantic != nullptr ? d->case_semantic->table : nullptr, d->case_mapping, files.size(), full,
        insensitive ? 1 : 0);
    if (made.cl != nullptr)
        hold_classifier_tx_build(insensitive ? &d->matching_iclassifier : &d->matching_classifier, made.cl);
    hold_fpat_tx_build(insensitive ? &d->matching_ifpat : &d->matching_fpat, made.fp);
    return true;
}

// Turns "not given" into a null option. The pointer borrows the string, so the configuration must
// outlive the call that uses it.
const char *text_or_null_tx_build(bool given, const std::string &text)
{
    return given ? text.c_str() : nullptr;
}

bool rules_tx_build(tx_build &b, const char *dir, const char *rules_path)
{
    const tx_config &c = b.config;
    mcatobj_build_options o;
    o.config_path = rules_path;
    o.tokenizer_path = text_or_null_tx_build(c.has_tokenizer, c.tokenizer_path);
    o.sentence_tokenizer_path = text_or_null_tx_build(c.has_sentence_tokenizer, c.sentence_tokenizer_path);
    o.case_semantic_path = text_or_null_tx_build(c.has_case_semantic, c.case_semantic_path);
    o.paragraph_patterns = text_or_null_tx_build(!c.paragraph_fpat.empty(), c.paragraph_fpat);
    o.anchor_individual_field_instances = static_cast<uint32_t>(c.individual_anchors);
    o.match_mode = 2;
    o.alternate_spellings = c.full_fpat;
    o.case_mapping_path = text_or_null_tx_build(c.has_case_mapping, c.case_mapping_path);
    o.wildcard = "*";
    // Logs go to the private working directory and disappear with it when the build ends.
    o.log_directory = dir;
    mcatobj *rules = build_from_config_mcatobj(o);
    if (rules == nullptr)
        return false;
    release_held_tx(b.data->classifier_mcatobj, rm_mcatobj, 0);
    inc_refcount_mcatobj(&rules->count);
    b.data->classifier_mcatobj = rules;
    return true;
}

// The caller's objects, each in its own slot with a use of the record's own.
void install_given_tx_build(tx_data *d, classifier *cl, classifier *icl, fpat *fp, fpat *ifp, mcatobj *rules)
{
    if (cl != nullptr)
        hold_classifier_tx_build(&d->matching_classifier, cl);
    if (icl != nullptr)
        hold_classifier_tx_build(&d->matching_iclassifier, icl);
    hold_fpat_tx_build(&d->matching_fpat, fp);
    hold_fpat_tx_build(&d->matching_ifpat, ifp);
    if (rules != nullptr) {
        release_held_tx(d->classifier_mcatobj, rm_mcatobj, 0);
        inc_refcount_mcatobj(&rules->count);
        d->classifier_mcatobj = rules;
    }
}

// Produces what is matched outside the level automata: classifiers, phrase matchers, rules,
// regular expressions, the semantic dictionary and the precompiled classifier. The rules step must
// follow both classifier steps, since either may set rules_flag.
bool combined_tx_build(tx_build &b, classifier *cl, classifier *icl, fpat *fp, fpat *ifp, mcatobj *rules)
{
    tx_data *d = b.data;
    const tx_config &c = b.config;
    const char *dir = b.dir.get();
    if (dir == nullptr) {
        TX_BUILD_RAISE("%s: cannot open file for writing\n", kRulesFile);
        return false;
    }
    d_string *rules_path = init_d_string(256);
    FILE *rules_file = rules_path != nullptr ? qv_fopen_new_in(dir, kRulesFile, rules_path) : nullptr;
    if (rules_file == nullptr) {
        free_d_string(rules_path);
        TX_BUILD_RAISE("%s: cannot open file for writing\n", kRulesFile);
        return false;
    }
    // The file is only created here and closed again; the combination steps and the rule builder
    // receive its path, not an open handle.
    fclose(rules_file);
    int32_t rules_flag = 0;
    bool ok = true;
    // A classifier supplied by the caller makes combining this type's texts unnecessary, so the
    // step is skipped, and with it any rules those texts would have added.
    if (c.type_blocks[TX_PATTERN_CLASSIFIER] != 0 && cl == nullptr)
        ok = combine_classifiers_tx_build(b, dir, get_buff_d_string(rules_path), TX_PATTERN_CLASSIFIER, &rules_flag);
    if (ok && c.type_blocks[TX_PATTERN_ICLASSIFIER] != 0 && icl == nullptr)
        ok = combine_classifiers_tx_build(b, dir, get_buff_d_string(rules_path), TX_PATTERN_ICLASSIFIER, &rules_flag);
    if (ok && rules_flag != 0)
        ok = rules_tx_build(b, dir, get_buff_d_string(rules_path));
    // Removed before ok is tested, so that success and failure share the same clean-up of the file
    // and its path.
    remove(get_buff_d_string(rules_path));
    free_d_string(rules_path);
    if (!ok)
        return false;

    // Comes after the combination steps so that the caller's objects win. A given phrase matcher
    // or rule object replaces one that was just built, and the replaced object is released.
    install_given_tx_build(d, cl, icl, fp, ifp, rules);

    for (const int32_t type : {TX_PATTERN_REGEX, TX_PATTERN_IREGEX}) {
        if (c.type_blocks[type] == 0)
            continue;
        path_list_tx_build files(texts_of_type_tx_build(b, type));
        if (!files.ok())
            return false;
        hold_fpat_tx_build(type == TX_PATTERN_REGEX ? &d->regex_fpat : &d->iregex_fpat,
                           combine_with_info_regex_from_files(dir, files.get(), b.text_to_pattern, files.size(),
                                                              type == TX_PATTERN_IREGEX ? 1 : 0));
    }
    if (!c.semantic_dictionaries.empty()) {
        // As with the word lists, one ".cl" path is loaded directly; several paths, or a single
        // one with another ending, are merged through the working directory.
        if (c.semantic_dictionaries.size() == 1 && ends_with_tx_build(c.semantic_dictionaries[0], ".cl")) {
            if (!hold_classifier_tx_build(&d->semantic_dictionary, load_classifier(c.semantic_dictionaries[0].c_str())))
                return false;
        } else {
            std::vector<const std::string *> paths;
            for (const std::string &s : c.semantic_dictionaries)
                paths.push_back(&s);
            path_list_tx_build files(paths);
            if (!files.ok())
                return false;
            classifier *merged = combine_classifiers_from_files(dir, files.get(), files.size());
            if (merged != nullptr)
                hold_classifier_tx_build(&d->semantic_dictionary, merged);
        }
    }
    if (c.has_precompiled &&
        !hold_classifier_tx_build(&d->precompiled_classifier, load_classifier(c.precompiled_data.c_str())))
        return false;
    return true;
}

// Runs the phases in their required order. The load steps supply the tags and automata that
// patterns_tx_build numbers, the grammars add compiled automata, the levels unite them, and the
// combined structures come last. On success the record leaves b; on null it stays in b.data for
// the caller to release.
tx_data *run_tx_build(tx_build &b, classifier *cl, classifier *icl, fpat *fp, fpat *ifp, mcatobj *rules)
{
    for (const tx_config_step &s : b.config.steps)
        if (!run_step_tx_build(b, s))
            return nullptr;
    if (!patterns_tx_build(b))
        return nullptr;
    grammars_tx_build(b);
    if (!b.failed && !levels_tx_build(b))
        return nullptr;
    // The level automata hold what they need; the pattern automata go now.
    for (fso *&f : b.automata) {
        release_fso_tx_build(f);
        // The slots are nulled because the destructor of tx_build walks the same vector and would
        // otherwise release the automata a second time.
        f = nullptr;
    }
    if (b.failed || !combined_tx_build(b, cl, icl, fp, ifp, rules))
        return nullptr;
    tx_data *done = b.data;
    b.data = nullptr;
    return done;
}

}   // namespace

tx_data *build_txdata(const char *path)
{
    return build_txdata_with_classifier(path, nullptr, nullptr, nullptr, nullptr, nullptr);
}

tx_data *build_txdata_with_classifier(const char *path, classifier *cl, classifier *icl, fpat *fp, fpat *ifp,
                                      mcatobj *rules)
{
    if (path == nullptr) {
        TX_BUILD_RAISE(kUnableToOpen, "(null)");
        return nullptr;
    }
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        TX_BUILD_RAISE(kUnableToOpen, path);
        return nullptr;
    }
    // Declared after the file is open; from here on, each return runs its destructor, which frees
    // the remaining automata and removes the working directory.
    tx_build b;
    const int read = read_tx_config(&b.config, file);
    fclose(file);
    // A result of 0 from the configuration reader is treated as running out of memory. No record
    // exists yet at this point, so only b needs cleaning up.
    if (read == 0) {
        TX_BUILD_RAISE("Out of memory reading %s.", path);
        return nullptr;
    }
    if ((b.data = init_tx_data()) == nullptr)
        return nullptr;
    tx_data *done = run_tx_build(b, cl, icl, fp, ifp, rules);
    if (done == nullptr) {
        // Patterns automata and work files go with b; the record takes the rest.
        rm_tx_data(b.data, 0);
        b.data = nullptr;
    }
    return done;
}
