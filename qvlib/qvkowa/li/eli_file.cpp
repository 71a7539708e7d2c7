// eli_file: writer and reader of the extended rule set.
//
// Record layout (int32 little-endian): 6965923, version, then the blocks below in order;
// "count or none" writes 100000000 for an empty block and nothing after it.
//   templates (version 2)   count; hash_string name -> index; first offsets; counts; length; bytes
//   classifiers             count; the classifiers
//   tokenizer               tag 8872393 + tokenizer, or none
//   concept extractors      count; the extractors
//   field classifiers       count; the classifiers; their field ids
//   programs                count; d_strings names; hash_string name -> index; the programs
//   trigger store           count; dl_tab starts, stream, order, symbols, levels; d_string
//                           types; type-1 count; type-2 count; next stream position
//   dependencies            length; dl_tab pairs
//   symbols                 count; dl_tab letters; hash_string name -> id
//   enabled concepts        count; hash_long
//   exported token types    count; dl_tab letters; dl_tab codes
//   stemming concepts       tag 37937 + hash_long, or none
//   field names             count; d_string bytes; dl_tab offsets; length; default; ignore
//   concept ids             count; dl_tab
//   predicate names         count; d_string bytes; dl_tab offsets; length
//   full-path chains        entries; chain length; dl_tab chain; dl_tab starts; hash_long
//   rule texts              count; debug mode; d_strings
//   own sentence tokenizer  int32
//   alphabet                always
#include "qvkowa/li/eli_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/static_hash_long.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.eli";
constexpr const char *kWhat = "extended rule set";
// The "none" mark in signed form, because words come off the file as int32_t. At 100000000 it fits
// in an int32, so writing ELI_NONE through a signed cast and reading it back gives the same value.
constexpr int32_t kNone = static_cast<int32_t>(ELI_NONE);
constexpr int32_t kTokenizerTag = 8872393;
constexpr int32_t kHashTag = 37937;
// Closes each trigger's run in the trigger stream. It is one above the "none" mark, so the two
// cannot be mistaken for each other; read_tables insists that the last stream entry is this value.
constexpr int32_t kTriggerEnd = 100000001;
constexpr int32_t kTemplatesDate = 20120327;
constexpr int32_t kFirstDate = 20120207;

struct dl_tab_free {
    void operator()(dl_tab *t) const { free_dl_tab(t); }
};
struct d_string_free {
    void operator()(d_string *s) const { free_d_string(s); }
};
struct hash_string_free {
    void operator()(hash_string *h) const { free_hash_string(h); }
};
struct static_hash_string_free {
    void operator()(static_hash_string *h) const { free_static_hash_string(h); }
};
struct hash_long_free {
    void operator()(hash_long *h) const { free_hash_long(h); }
};
// Hands the release call the owner tag the object itself carries, so a temporary is given up under
// its own tag whatever that tag is. The two deleters below do the same.
struct static_hash_long_free {
    void operator()(static_hash_long *h) const { rm_static_hash_long(h, h->owner); }
};
struct static_d_strings_free {
    void operator()(static_d_strings *s) const { rm_static_d_strings(s, s->owner); }
};
struct d_strings_free {
    void operator()(d_strings *s) const { rm_d_strings(s, s->owner); }
};
using dl_tab_ptr = std::unique_ptr<dl_tab, dl_tab_free>;
using d_string_ptr = std::unique_ptr<d_string, d_string_free>;
using static_hash_string_ptr = std::unique_ptr<static_hash_string, static_hash_string_free>;
using static_hash_long_ptr = std::unique_ptr<static_hash_long, static_hash_long_free>;
using static_d_strings_ptr = std::unique_ptr<static_d_strings, static_d_strings_free>;

// ---------------------------------------------------------------- writing

template <class T> dl_tab_ptr to_dl_tab(const std::vector<T> &values)
{
    dl_tab_ptr t(init_dl_tab(static_cast<uint32_t>(values.size())));
    for (uint32_t i = 0; t != nullptr && i < values.size(); i++)
        set_at_dl_tab(t.get(), i, static_cast<int32_t>(values[i]));
    return t;
}

// Uses memcpy and an explicit length because the name tables hold NUL bytes between their names; a
// C-string copy would stop after the first name. memcpy does not tell the d_string how much it
// holds, so the end position has to be set by hand afterwards.
d_string_ptr to_d_string(const std::string &bytes)
{
    d_string_ptr s(init_d_string(bytes.size()));
    if (s != nullptr) {
        std::memcpy(get_buff_d_string(s.get()), bytes.data(), bytes.size());
        set_last_char_pos_d_string(s.get(), bytes.size());
    }
    return s;
}

// Keys go in by info then name, so that equal records give equal bytes.
template <class Map> static_hash_string_ptr to_static_hash_string(const Map &unordered)
{
    std::vector<std::pair<std::string, uint32_t>> names(unordered.begin(), unordered.end());
    std::sort(names.begin(), names.end(), [](const auto &x, const auto &y) {
        return x.second != y.second ? x.second < y.second : x.first < y.first;
    });
    // Sized at twice the number of names plus one: 3 names ask for 7, and an empty map still asks
    // for 1. This growable table lives just until the function returns; what the caller gets is
    // the frozen table made from it.
    std::unique_ptr<hash_string, hash_string_free> h(init_hash_string(static_cast<uint32_t>(names.size()) * 2 + 1, 0));
    if (h == nullptr)
        return nullptr;
    for (const auto &[name, info] : names)
        add_elt_hash_string(h.get(), name.c_str(), info);
    return static_hash_string_ptr(hash_string_to_static_hash_string(h.get()));
}

// The long-key counterpart of to_static_hash_string. Pairs are sorted by key, then info, because
// an unordered_map may list equal contents in different orders: {9:1, 4:0} and {4:0, 9:1} both go
// in as 4, then 9. Null when the building table cannot be created.
template <class Pairs> static_hash_long_ptr to_static_hash_long(const Pairs &unordered)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs(unordered.begin(), unordered.end());
    std::sort(pairs.begin(), pairs.end());
    std::unique_ptr<hash_long, hash_long_free> h(init_hash_long(static_cast<uint32_t>(pairs.size()) * 2 + 1));
    if (h == nullptr)
        return nullptr;
    for (const auto &[key, info] : pairs)
        add_elt_hash_long(h.get(), static_cast<int32_t>(key), info);
    return static_hash_long_ptr(hash_long_to_static_hash_long(h.get()));
}

// Output side with a sticky status. Once ok is false, the "ok && ..." chains skip each later
// write, so write_blocks can run straight through without testing every step, and the result is
// checked once at the end. Nothing is rolled back: bytes already written stay in the file.
struct writer {
    FILE *file;
    bool ok = true;

    void word(int32_t value) { ok = ok && qv_write_int32_t(file, value) == 1; }
    // Writes the count of a block, or the "none" mark for an empty one. A count of 7 writes 7, a
    // count of 0 writes 100000000. The caller must then write nothing more for an empty block,
    // since the reader skips its body.
    void count_or_none(size_t n) { word(n == 0 ? kNone : static_cast<int32_t>(n)); }
    template <class T> void table(const std::vector<T> &values)
    {
        const dl_tab_ptr t = to_dl_tab(values);
        ok = ok && t != nullptr && write_dl_tab(file, t.get()) == 1;
    }
    void bytes(const std::string &text)
    {
        const d_string_ptr s = to_d_string(text);
        ok = ok && s != nullptr && write_d_string_2(file, s.get(), 0) == 1;
    }
    template <class Map> void name_index(const Map &names)
    {
        const static_hash_string_ptr h = to_static_hash_string(names);
        ok = ok && h != nullptr && write_static_hash_string(file, h.get()) == 1;
    }
    template <class Pairs> void long_index(const Pairs &pairs)
    {
        const static_hash_long_ptr h = to_static_hash_long(pairs);
        ok = ok && h != nullptr && write_static_hash_long(file, h.get()) == 1;
    }
    // Builds a growable list, freezes it to exactly texts.size() entries and writes that. The
    // extra slot in the initial size means that an empty list still asks for room for one. Texts
    // go in as C strings, so they end at their first NUL.
    void strings(const std::vector<std::string> &texts)
    {
        std::unique_ptr<d_strings, d_strings_free> v(init_d_strings(static_cast<uint32_t>(texts.size()) + 1));
        for (uint32_t i = 0; v != nullptr && i < texts.size(); i++)
            set_at_d_strings(v.get(), i, texts[i].c_str());
        const static_d_strings_ptr s(v != nullptr ? d_strings_to_static_d_strings(static_cast<uint32_t>(texts.size()), v.get()) : nullptr);
        ok = ok && s != nullptr && write_static_d_strings(file, s.get()) == 1;
    }
    // Writes the classifiers back to back with no count of its own; the caller has to write the
    // count first.
    void classifiers(const std::vector<li_classifier *> &list)
    {
        for (const li_classifier *c : list)
            ok = ok && write_li_classifier(file, c) == 1;
    }
};

// Pairs every program name with its index, in the order of program_names. A name missing from
// program_index falls back to its own position, so the name at position 2 gets 2. Entries of
// program_index whose name is not in program_names are left out.
std::vector<std::pair<std::string, uint32_t>> program_pairs(const eli *set)
{
    std::vector<std::pair<std::string, uint32_t>> pairs;
    for (uint32_t i = 0; i < set->program_names.size(); i++) {
        const auto it = set->program_index.find(set->program_names[i]);
        pairs.emplace_back(set->program_names[i], it != set->program_index.end() ? it->second : i);
    }
    return pairs;
}

// The order here is a contract with the reading functions: read_templates takes the first block,
// read_resources those up to the programs, read_tables those up to the stemming concepts, and
// read_names the rest. A block moved, added or dropped on one side alone makes the reader take
// later bytes for the wrong field. The alphabet must not be null; write_version_eli checks that
// beforehand.
void write_blocks(writer &w, const eli *s, int32_t version)
{
    FILE *file = w.file;
    if (version >= 2) {
        w.count_or_none(s->template_first_param.size());
        if (!s->template_first_param.empty()) {
            w.name_index(s->template_index);
            // The two arrays are plain words with no length of their own, and the reader takes as
            // many of each as the template count says. template_nb_params must therefore be as
            // long as template_first_param, or everything behind it shifts.
            for (uint32_t v : s->template_first_param)
                w.word(static_cast<int32_t>(v));
            for (uint32_t v : s->template_nb_params)
                w.word(static_cast<int32_t>(v));
            w.word(static_cast<int32_t>(s->template_params.size()));
            for (char c : s->template_params)
                w.ok = w.ok && qv_write_int8_t(file, static_cast<unsigned char>(c)) == 1;
        }
    }
    w.count_or_none(s->classifiers.size());
    w.classifiers(s->classifiers);
    if (s->tokenizer != nullptr) {
        w.word(kTokenizerTag);
        w.ok = w.ok && write_tokenizer_o(s->tokenizer, file) == 1;
    } else {
        w.word(kNone);
    }
    w.count_or_none(s->extractors.size());
    for (const concepts *c : s->extractors)
        w.ok = w.ok && write_concepts(file, c) == 1;
    w.count_or_none(s->field_classifiers.size());
    if (!s->field_classifiers.empty()) {
        w.classifiers(s->field_classifiers);
        // One id per classifier, without a length: the reader expects as many ids as the
        // classifier count, so the two vectors must stay equally long.
        for (uint32_t id : s->field_classifier_ids)
            w.word(static_cast<int32_t>(id));
    }
    w.count_or_none(s->programs.size());
    if (!s->programs.empty()) {
        w.strings(s->program_names);
        w.name_index(program_pairs(s));
        for (const pli_prog *p : s->programs)
            w.ok = w.ok && write_pli_prog(file, p) == 1;
    }
    w.count_or_none(s->nb_triggers);
    if (s->nb_triggers > 0) {
        w.table(s->trigger_starts);
        w.table(s->trigger_stream);
        w.table(s->trigger_order);
        w.table(s->trigger_symbols);
        w.table(s->trigger_levels);
        w.bytes(s->trigger_types);
        w.word(s->nb_type1_triggers);
        w.word(s->nb_type2_triggers);
        w.word(s->next_stream_position);
    }
    // The length counts ids and not pairs: three dependencies write 6, followed by a table of 6
    // entries.
    w.count_or_none(s->dependency_pairs.size());
    if (!s->dependency_pairs.empty())
        w.table(s->dependency_pairs);
    w.count_or_none(s->symbol_letters.size());
    if (!s->symbol_letters.empty()) {
        w.table(s->symbol_letters);
        w.name_index(s->symbol_ids);
    }
    w.count_or_none(s->enabled.size());
    if (!s->enabled.empty()) {
        // The enabled letters travel as the keys of a hash with a dummy info of 1, which the
        // reader ignores. The order of the vector is not kept, so code that uses the list after a
        // reload must not depend on it.
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (uint32_t letter : s->enabled)
            pairs.emplace_back(letter, 1);
        w.long_index(pairs);
    }
    w.count_or_none(s->export_token_letters.size());
    if (!s->export_token_letters.empty()) {
        w.table(s->export_token_letters);
        w.table(s->export_token_types);
    }
    // The flag decides, not the size of the map, so a stemming table that is present but empty
    // comes back as present.
    if (s->has_stemming) {
        w.word(kHashTag);
        w.long_index(s->stemming);
    } else {
        w.word(kNone);
    }
    w.count_or_none(s->field_offsets.size());
    if (!s->field_offsets.empty()) {
        w.bytes(s->field_names);
        w.table(s->field_offsets);
        w.word(static_cast<int32_t>(s->field_names.size()));
        w.word(static_cast<int32_t>(s->default_fields_id));
        w.word(static_cast<int32_t>(s->ignore_fields_id));
    }
    w.count_or_none(s->concept_ids.size());
    if (!s->concept_ids.empty())
        w.table(s->concept_ids);
    w.count_or_none(s->predicate_offsets.size());
    if (!s->predicate_offsets.empty()) {
        w.bytes(s->predicate_names);
        w.table(s->predicate_offsets);
        w.word(static_cast<int32_t>(s->predicate_names.size()));
    }
    w.count_or_none(s->fullpath_starts.size());
    if (!s->fullpath_starts.empty()) {
        w.word(static_cast<int32_t>(s->fullpath_chain.size()));
        w.table(s->fullpath_chain);
        w.table(s->fullpath_starts);
        w.long_index(s->fullpath_index);
    }
    // The debug mode is stored inside this block. A record without rule texts does not carry its
    // debug mode to the file.
    w.count_or_none(s->rule_texts.size());
    if (!s->rule_texts.empty()) {
        w.word(static_cast<int32_t>(s->debug_mode));
        w.strings(s->rule_texts);
    }
    w.word(static_cast<int32_t>(s->own_sentence_tokenizer));
    w.ok = w.ok && write_alph_o(file, s->alphabet) == 1;
}

// ---------------------------------------------------------------- reading

struct reader {
    FILE *file;
    qv_file_items items;

    // Raises and returns false, so that a check can be written as one return statement. The line
    // reported is the one in this method, the same for every caller, so the text in why is what
    // tells the failures apart.
    bool corrupt(const char *why) const
    {
        QV_RAISE_AT(kModule, __LINE__, "read_eli", "Corrupt extended rule set: %s.\n", why);
        return false;
    }
    bool word(int32_t *value) const { return items.word(value); }
    bool uword(uint32_t *value) const { return items.word(reinterpret_cast<int32_t *>(value)); }
    // A count or none: 0 for none; at least bytes_each per entry must be left.
    bool count(uint32_t *n, uint64_t bytes_each, const char *what) const
    {
        int32_t value = 0;
        if (!word(&value))
            return false;
        // A literal 0 is accepted as an empty block too, although the writer puts the "none" mark
        // there.
        if (value == kNone || value == 0) {
            *n = 0;
            return true;
        }
        if (value < 0)
            return corrupt(what);
        *n = static_cast<uint32_t>(value);
        // Checks the count against the bytes left before a caller sizes anything by it: 1000
        // entries of 8 bytes need 8000 more bytes. The product is formed in 64 bits and cannot
        // wrap. bytes_each is a lower bound for one entry, so passing here does not prove that the
        // block is complete.
        return items.need(bytes_each * *n);
    }
    template <class T> bool table(std::vector<T> *out, size_t expected, const char *what) const
    {
        const dl_tab_ptr t(read_dl_tab(file));
        if (t == nullptr)
            return false;
        // Too short a table is corrupt, a longer one is cut: with 7 expected, a table of 10 gives
        // its first 7 entries. SIZE_MAX means that no length is known beforehand and the table's
        // own size is taken.
        if (expected != SIZE_MAX && t->size < expected)
            return corrupt(what);
        const size_t n = expected != SIZE_MAX ? expected : t->size;
        out->resize(n);
        for (size_t i = 0; i < n; i++)
            (*out)[i] = static_cast<T>(t->values[i]);
        return true;
    }
    bool bytes(std::string *out, const char *what) const
    {
        const d_string_ptr s(read_d_string(file));
        if (s == nullptr)
            return false;
        const uint64_t length = last_c_d_string(s.get());
        // Assigned with its length, so that the NUL bytes inside a name table survive.
        out->assign(get_buff_d_string(s.get()), length);
        (void)what;
        return true;
    }
    template <class Map> bool name_index(Map *out) const
    {
        const static_hash_string_ptr h(read_static_hash_string(file));
        if (h == nullptr)
            return false;
        // The callback captures nothing, as it has to pass for a plain function pointer; the
        // target map reaches it through the user argument. emplace keeps the first entry if a name
        // comes twice.
        enumerate_static_hash_string(
            h.get(),
            [](const char *key, uint32_t length, uint32_t info, void *user) {
                static_cast<Map *>(user)->emplace(std::string(key, length), info);
                return 1;
            },
            out);
        return true;
    }
    // Keys and infos of a frozen hash_long, handed to add(key, info).
    template <class Add> bool long_index(Add add) const
    {
        const static_hash_long_ptr h(read_static_hash_long(file));
        if (h == nullptr)
            return false;
        const dl_tab_ptr keys(init_dl_tab(1));
        if (keys == nullptr)
            return false;
        const uint32_t n = get_all_keys_static_hash_long(keys.get(), h.get());
        for (uint32_t i = 0; i < n; i++) {
            const int32_t key = get_at_dl_tab(keys.get(), i);
            add(static_cast<uint32_t>(key), get_info_static_hash_long(key, h.get()));
        }
        return true;
    }
    bool strings(std::vector<std::string> *out, uint32_t expected, const char *what) const
    {
        const static_d_strings_ptr s(read_static_d_strings(file));
        if (s == nullptr)
            return false;
        out->clear();
        for (uint32_t i = 0; i < expected; i++) {
            const char *text = get_at_static_d_strings(i, s.get());
            if (text == nullptr)
                return corrupt(what);
            out->emplace_back(text);
        }
        return true;
    }
    bool classifiers(std::vector<li_classifier *> *out, uint32_t n) const
    {
        for (uint32_t i = 0; i < n; i++) {
            li_classifier *c = read_li_classifier(file);
            if (c == nullptr)
                return false;
            out->push_back(c);
        }
        return true;
    }
    // Reads a name table with its n offsets and makes sure that a name can be read as a C string
    // from any of them: each offset lies inside the bytes, and the last byte is NUL. With bytes
    // "ab\0c\0", offsets 0 and 3 pass and 5 is refused. If n is above 0, empty bytes fail at the
    // first offset.
    bool names(std::string *bytes_out, std::vector<uint32_t> *offsets, uint32_t n, const char *what) const
    {
        if (!bytes(bytes_out, what) || !table(offsets, n, what))
            return false;
        for (uint32_t offset : *offsets)
            if (offset >= bytes_out->size())
                return corrupt("a name offset lies past its table");
        if (!bytes_out->empty() && bytes_out->back() != '\0')
            return corrupt("a name table does not end its last name");
        return true;
    }
};

bool read_templates(reader &r, eli *s)
{
    uint32_t n = 0;
    // Eight bytes per template, because each has one word in the first-offset array and one in the
    // count array.
    if (!r.count(&n, 8, "negative template count"))
        return false;
    if (n == 0)
        return true;
    if (!r.name_index(&s->template_index))
        return false;
    s->template_first_param.resize(n);
    s->template_nb_params.resize(n);
    for (uint32_t i = 0; i < n; i++)
        if (!r.uword(&s->template_first_param[i]))
            return false;
    for (uint32_t i = 0; i < n; i++)
        if (!r.uword(&s->template_nb_params[i]))
            return false;
    int32_t length = 0;
    if (!r.word(&length))
        return false;
    if (length < 0)
        return r.corrupt("negative template parameter length");
    s->template_params.resize(static_cast<size_t>(length));
    if (!r.items.take(s->template_params.data(), static_cast<uint64_t>(length)))
        return false;
    // The first offset is checked just for templates that have parameters. One without parameters
    // may carry any offset, even one equal to the buffer size, as it has no name to point at.
    for (uint32_t i = 0; i < n; i++)
        if (s->template_nb_params[i] > 0 && s->template_first_param[i] >= s->template_params.size())
            return r.corrupt("a template parameter lies past its buffer");
    if (!s->template_params.empty() && s->template_params.back() != '\0')
        return r.corrupt("the template parameters do not end their last name");
    return true;
}

bool read_resources(reader &r, eli *s)
{
    FILE *file = r.file;
    uint32_t n = 0;
    if (!r.count(&n, 4, "negative classifier count") || !r.classifiers(&s->classifiers, n))
        return false;
    // The record takes its use of each classifier here, once the whole list has been read.
    for (li_classifier *c : s->classifiers)
        c->count++;
    int32_t tag = 0;
    if (!r.word(&tag))
        return false;
    if (tag == kTokenizerTag) {
        // Stored in the record before the test, then given the record's use. From here on a
        // failure in a later block releases it through rm_eli.
        if ((s->tokenizer = universal_read_tokenizer_o(file)) == nullptr)
            return false;
        add_count_tokenizer_o(s->tokenizer);
    } else if (tag != kNone) {
        return r.corrupt("the tokenizer has an unknown marker");
    }
    if (!r.count(&n, 4, "negative concept extractor count"))
        return false;
    for (uint32_t i = 0; i < n; i++) {
        concepts *c = read_concepts(file);
        if (c == nullptr)
            return false;
        s->extractors.push_back(c);   // the reader's use is the record's
    }
    if (!r.count(&n, 8, "negative field classifier count") || !r.classifiers(&s->field_classifiers, n))
        return false;
    s->field_classifier_ids.resize(n);
    for (uint32_t i = 0; i < n; i++)
        if (!r.uword(&s->field_classifier_ids[i]))
            return false;
    if (!r.count(&n, 4, "negative program count"))
        return false;
    if (n > 0) {
        // The names and their index come before the programs themselves, so all n names must be
        // there before the first program is read.
        if (!r.strings(&s->program_names, n, "fewer program names than programs") || !r.name_index(&s->program_index))
            return false;
        for (uint32_t i = 0; i < n; i++) {
            pli_prog *p = read_pli_prog(file);
            if (p == nullptr) {
                QV_RAISE_AT(kModule, __LINE__, "read_eli", "Corrupt extended rule set: program %u of %u cannot be read.\n",
                            i + 1, n);
                return false;
            }
            s->programs.push_back(p);
            p->count++;
        }
    }
    return true;
}

bool read_tables(reader &r, eli *s)
{
    uint32_t n = 0;
    if (!r.count(&n, 4, "negative trigger count"))
        return false;
    if (n > 0) {
        s->nb_triggers = n;
        if (!r.table(&s->trigger_starts, n, "the trigger starts are shorter than the trigger count") ||
            !r.table(&s->trigger_stream, SIZE_MAX, "") ||
            !r.table(&s->trigger_order, n, "the trigger order is shorter than the trigger count") ||
            !r.table(&s->trigger_symbols, n, "the trigger symbols are shorter than the trigger count") ||
            !r.table(&s->trigger_levels, n, "the trigger levels are shorter than the trigger count") ||
            !r.bytes(&s->trigger_types, "trigger types") || !r.word(&s->nb_type1_triggers) ||
            !r.word(&s->nb_type2_triggers) || !r.word(&s->next_stream_position))
            return false;
        // This check and the range check on the starts below work together. As the final entry is
        // an end mark and each start lies inside the stream, a walk from any start meets an end
        // mark before it runs off the stream.
        if (s->trigger_stream.empty() || s->trigger_stream.back() != kTriggerEnd)
            return r.corrupt("the trigger stream does not end its last trigger");
        if (s->trigger_types.size() < n)
            return r.corrupt("the trigger types are shorter than the trigger count");
        for (uint32_t t = 0; t < n; t++)
            if (s->trigger_starts[t] >= s->trigger_stream.size() || s->trigger_order[t] >= n)
                return r.corrupt("a trigger lies past its stream");
    }
    if (!r.count(&n, 4, "negative dependency length"))
        return false;
    if (n > 0 && !r.table(&s->dependency_pairs, n, "the dependency pairs are shorter than their length"))
        return false;
    if (!r.count(&n, 4, "negative symbol count"))
        return false;
    if (n > 0 && (!r.table(&s->symbol_letters, n, "the symbol table is shorter than the symbol count") ||
                  !r.name_index(&s->symbol_ids)))
        return false;
    // Ids the builder indexes by once the record is poured in must name a symbol.
    const size_t nb_symbols = s->symbol_letters.size();
    // These checks have to wait until here because triggers and dependencies come before the
    // symbols in the file. With 5 symbols the valid ids are 0 to 4; with none, any trigger or
    // dependency id is refused.
    for (uint32_t symbol : s->trigger_symbols)
        if (symbol >= nb_symbols)
            return r.corrupt("a trigger names no symbol");
    for (uint32_t symbol : s->dependency_pairs)
        if (symbol >= nb_symbols)
            return r.corrupt("a dependency names no symbol");
    for (const auto &[name, id] : s->symbol_ids)
        if (id >= nb_symbols)
            return r.corrupt("a symbol name has no symbol");
    if (!r.count(&n, 4, "negative enabled concept count"))
        return false;
    if (n > 0 && !r.long_index([s](uint32_t key, uint32_t) { s->enabled.push_back(key); }))
        return false;
    if (!r.count(&n, 4, "negative exported token type count"))
        return false;
    if (n > 0 && (!r.table(&s->export_token_letters, n, "the exported token types are short") ||
                  !r.table(&s->export_token_types, n, "the exported token types are short")))
        return false;
    int32_t tag = 0;
    if (!r.word(&tag))
        return false;
    if (tag == kHashTag) {
        s->has_stemming = true;
        if (!r.long_index([s](uint32_t key, uint32_t info) { s->stemming[key] = info; }))
            return false;
    } else if (tag != kNone) {
        return r.corrupt("the stemming concepts have an unknown marker");
    }
    return true;
}

bool read_names(reader &r, eli *s)
{
    uint32_t n = 0, length = 0;
    if (!r.count(&n, 4, "negative field name count"))
        return false;
    // The stored byte length is read to move past it; the names were already checked against the
    // size of the bytes themselves. Without field names the two entry indexes are not in the file
    // and keep the ELI_NONE that init_eli gave them.
    if (n > 0 && (!r.names(&s->field_names, &s->field_offsets, n, "field names") || !r.uword(&length) ||
                  !r.uword(&s->default_fields_id) || !r.uword(&s->ignore_fields_id)))
        return false;
    if (!r.count(&n, 4, "negative concept count"))
        return false;
    if (n > 0 && !r.table(&s->concept_ids, n, "the concept ids are shorter than their count"))
        return false;
    if (!r.count(&n, 4, "negative predicate count"))
        return false;
    if (n > 0 && (!r.names(&s->predicate_names, &s->predicate_offsets, n, "predicate names") || !r.uword(&length)))
        return false;
    if (!r.count(&n, 4, "negative full-path count"))
        return false;
    if (n > 0) {
        // Here length is put to use: it is the number of chain entries the table must hold. The
        // starts are checked against it below, so an empty chain with at least one path is
        // corrupt.
        if (!r.uword(&length) || !r.table(&s->fullpath_chain, length, "the full-path chain is shorter than its length") ||
            !r.table(&s->fullpath_starts, n, "the full-path starts are shorter than their count") ||
            !r.long_index([s](uint32_t key, uint32_t info) { s->fullpath_index[key] = info; }))
            return false;
        for (uint32_t start : s->fullpath_starts)
            if (start >= s->fullpath_chain.size())
                return r.corrupt("a full path lies past its chain");
    }
    if (!r.count(&n, 4, "negative rule text count"))
        return false;
    if (n > 0 && (!r.uword(&s->debug_mode) || !r.strings(&s->rule_texts, n, "fewer rule texts than their count")))
        return false;
    if (!r.uword(&s->own_sentence_tokenizer))
        return false;
    // The alphabet has no marker or "none" form, so a record that lacks it cannot be read. The
    // record takes its use right after.
    if ((s->alphabet = read_alph_o(r.file)) == nullptr)
        return false;
    add_count_alph_o(s->alphabet);
    return true;
}

}   // namespace

// Picks the newest layout that a compatibility date allows. 0 stands for no date limit and gives
// 2; kTemplatesDate itself gives 2, the value just below it 1, and anything below kFirstDate gives
// 0, which write_eli turns into an error.
int32_t version_for_date_eli(int32_t date)
{
    if (date == 0 || date >= kTemplatesDate)
        return 2;
    return date >= kFirstDate ? 1 : 0;
}

// All refusals come before the first byte, so a record that cannot be expressed in the version
// leaves the file untouched. A failure after that returns 0 with part of the record written.
int write_version_eli(FILE *file, const eli *set, int32_t version)
{
    if (QV_FAILED(file != nullptr && set != nullptr))
        return 0;
    if (version != 1 && version != 2) {
        QV_RAISE_AT(kModule, __LINE__, "write_eli", "Cannot write version %d of an extended rule set.\n", version);
        return 0;
    }
    if (set->alphabet == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "write_eli", "Cannot write an extended rule set without its alphabet.\n");
        return 0;
    }
    if (version < 2 && !set->template_first_param.empty()) {
        QV_RAISE_AT(kModule, __LINE__, "write_eli", "Cannot write version 1: its layout has no place for the %zu concept templates.\n",
                    set->template_first_param.size());
        return 0;
    }
    writer w{file};
    w.word(ELI_FILE_TYPE);
    w.word(version);
    write_blocks(w, set, version);
    // ferror also catches a stream error that no single write reported, including one already set
    // on the file before this call.
    return w.ok && ferror(file) == 0 ? 1 : 0;
}

int write_eli(FILE *file, const eli *set)
{
    const int32_t date = get_qv_write_time_stamp();
    const int32_t version = version_for_date_eli(date);
    if (version == 0) {
        QV_RAISE_AT(kModule, __LINE__, "write_eli",
                    "Cannot write an extended rule set for compatibility date %d: the first layout dates from %d.\n", date,
                    kFirstDate);
        return 0;
    }
    return write_version_eli(file, set, version);
}

// Reads one record from the current position, starting at its own type word, and returns a new
// record with use count 0 or null.
eli *read_eli(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const qv_file_items items{file, kWhat};
    int32_t type = 0, version = 0;
    if (!items.word(&type))
        return nullptr;
    if (type != ELI_FILE_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Incorrect file type\n");
        return nullptr;
    }
    if (!items.word(&version))
        return nullptr;
    if (version != 1 && version != 2) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown version\n");
        return nullptr;
    }
    eli *set = init_eli();
    reader r{file, items};
    // The short circuit keeps the calls in file order and stops at the first failure. Version 1
    // has no template block, so read_templates must not run for it; the template fields then stay
    // as init_eli left them.
    if ((version >= 2 && !read_templates(r, set)) || !read_resources(r, set) || !read_tables(r, set) ||
        !read_names(r, set)) {
        // A new record has owner 0 and use count 0, so this call matches its owner and releases it
        // together with whatever was read so far.
        rm_eli(set, 0);
        return nullptr;
    }
    return set;
}

int savef_eli(FILE *file, const eli *set)
{
    if (QV_FAILED(file != nullptr && set != nullptr))
        return 0;
    // The type is written twice: once by write_file_type as the file's header, once by write_eli
    // as the first word of the record. load_eli reads both in the same order.
    return write_file_type(file, 1, ELI_FILE_TYPE) == 1 && write_eli(file, set) == 1 ? 1 : 0;
}

int save_eli(const char *path, const eli *set)
{
    if (QV_FAILED(path != nullptr && set != nullptr))
        return 0;
    // Opening with "wb" empties an existing file at once, so after a failed save its former
    // content is gone.
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int written = savef_eli(file, set);
    // Closed whether or not the write worked, and the result counts: buffered bytes may reach the
    // disk only at the close, so a full disk can show up here for the first time.
    const int closed = p_fclose(file) == 0 ? 1 : 0;
    return written == 1 && closed == 1 ? 1 : 0;
}

eli *load_eli(const char *path)
{
    if (path == nullptr)
        return nullptr;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    eli *set = nullptr;
    // The header type is compared first, and a file of another type gives null without read_eli
    // being called. Both ways lead to the close below, so the file does not stay open.
    if (read_file_type(file, nullptr) == ELI_FILE_TYPE)
        set = read_eli(file);
    p_fclose(file);
    return set;
}
