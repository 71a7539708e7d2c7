// tlog_prog: the four numbered tables of a logic program, the program, and their stream
// records. See tlog_prog.h.
#include "qvqa/tlog/tlog_prog.h"

#include <cstdio>
#include <vector>

#include "qvmemd/mem.h"
#include "qvqa/tlog/tlog_parse.h"
#include "qvqa/tlog/tlog_release.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

const char kProgSource[] = "VXQV.qvqa.tlog.tlog_prog";
const char kValuesSource[] = "VXQV.qvqa.tlog.tlog_values";
const char kConceptsSource[] = "VXQV.qvqa.tlog.tlog_concepts";
const char kPredicatesSource[] = "VXQV.qvqa.tlog.tlog_predicates";
const char kFactsSource[] = "VXQV.qvqa.tlog.tlog_facts";
const char kIncorrectFileType[] = "Incorrect file type";
const char kUnknownVersion[] = "Unknown version";
const char kCorrupt[] = "Corrupt logic program record";

// A macro and not a function, so that the line and function reported are those of the place that
// raises. The text goes through "%s" and is not read as a format itself.
#define TLOG_RAISE(source, text) pup_throw_exception_format(QV_ERR_ERROR, (source), __LINE__, __func__, "%s", (text))

// Used for every table made empty here; tables that come from a file are built by
// read_hash_string.
constexpr uint32_t kBuckets = 1024;

// A record's type and version; the values record says "Incorrect type".
bool read_head(FILE *file, int32_t want, const char *source, const char *wrong_type)
{
    int32_t type = 0;
    // A null stream, a stream that ends too soon and a wrong number all end in the same message.
    // The tests run left to right, so nothing is read from a null stream.
    if (file == nullptr || qv_try_read_int32_t(file, &type) == 0 || type != want) {
        TLOG_RAISE(source, wrong_type);
        return false;
    }
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0 || version != TLOG_VERSION) {
        TLOG_RAISE(source, kUnknownVersion);
        return false;
    }
    return true;
}

// Type first, then version, the order in which read_head expects them.
bool write_head(FILE *file, int32_t type)
{
    return qv_write_int32_t(file, type) != 0 && qv_write_int32_t(file, TLOG_VERSION) != 0;
}

// A stored count, checked against the limit before anything is sized by it.
bool read_count(FILE *file, uint32_t *count, const char *source)
{
    int32_t value = 0;
    if (qv_try_read_int32_t(file, &value) == 0 || value < 0 || static_cast<uint32_t>(value) > TLOG_MAX_ENTRIES) {
        TLOG_RAISE(source, kCorrupt);
        return false;
    }
    *count = static_cast<uint32_t>(value);
    return true;
}

// Zeroed memory means null table pointers and counts of 0, which lets the free functions below
// work on a record that was only partly built.
template <class T> T *alloc_record()
{
    return static_cast<T *>(qv_alloc0(sizeof(T)));
}

// Frees at once, without asking for owner or count; the rm function has done that, and a record
// that failed while being built has no other user.
void free_values(tlog_values *v)
{
    free_dl_tab(v->string_of_value);
    rm_d_strings(v->strings, 0);
    free_hash_string(v->index);
    qv_free(v);
}

void free_concepts(tlog_concepts *c)
{
    free_hash_string(c->index);
    rm_d_strings(c->names, 0);
    qv_free(c);
}

void free_predicates(tlog_predicates *p)
{
    free_hash_string(p->index);
    qv_free(p);
}

void free_facts(tlog_facts *f)
{
    free_dl_tab(f->predicates);
    free_dl2_tab(f->arguments);
    free_hash_string(f->keys);
    qv_free(f);
}

// Marks a table as held once, by the program. Null passes through, so the callers can wrap a
// constructor or a reader and test the result afterwards.
template <class T> T *held(T *object)
{
    if (object != nullptr)
        object->count = 1;
    return object;
}

// Gives numbers without holes in order of first appearance: "PERSON(" gets 0, "LOC(" gets 1, and
// "PERSON(" again gets 0 while the count stays 2.
uint32_t number_of(hash_string *index, uint32_t *count, const char *text)
{
    if (index == nullptr || text == nullptr)
        return QV_NONE;
    const uint32_t known = get_info_hash_string(text, index);
    if (known != QV_NONE)
        return known;
    if (add_elt_hash_string(index, text, *count) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    // The count rises only after the table took the name, so a failed insertion uses up no number.
    return (*count)++;
}

// The key is the raw bytes of its numbers, passed with their length: {2, 0, 1} is 12 bytes. The
// length is needed because small numbers contain zero bytes, at which a C string would end.
uint32_t key_info(const hash_string *keys, const std::vector<int32_t> &key)
{
    return get_info_ws_hash_string(key.data(), static_cast<uint32_t>(key.size() * sizeof(int32_t)), keys);
}

// Must form the bytes just as key_info does, or a stored key would not be found again.
bool add_key(hash_string *keys, const std::vector<int32_t> &key, uint32_t fact)
{
    return add_elt_ws_hash_string(keys, key.data(), static_cast<uint32_t>(key.size() * sizeof(int32_t)), fact) !=
           HASH_STRING_ADD_FAILED;
}

// Every info of a table read from a file below count: numbers handed out later must name
// entries that exist.
bool infos_below(const hash_string *table, uint32_t count)
{
    struct Check {
        uint32_t count;
        bool ok;
    } check{count, true};
    // The callback captures nothing, so that it can be passed as a plain function pointer; its
    // state travels through user. Once ok is false it stays false, whatever entries follow.
    enumerate_hash_string(
        table,
        [](const char *, uint32_t, uint32_t info, void *user) {
            auto *c = static_cast<Check *>(user);
            c->ok = c->ok && info < c->count;
            return c->ok ? 1 : 0;
        },
        &check);
    return check.ok;
}

// A name table read from a file numbers its count names 0 to count - 1, each once: two names
// with one number would share their facts.
bool numbers_each_once(const hash_string *table, uint32_t count)
{
    // Comparing the sizes first is half of the proof: count names with numbers below count and no
    // number repeated must use each number once. For count 3, numbers 0, 2, 2 fail at the second
    // 2, and a table of two names fails here.
    if (nb_elt_hash_string(table) != count)
        return false;
    struct Check {
        std::vector<bool> seen;
        bool ok;
    } check{std::vector<bool>(count, false), true};
    enumerate_hash_string(
        table,
        [](const char *, uint32_t, uint32_t info, void *user) {
            auto *c = static_cast<Check *>(user);
            c->ok = c->ok && info < c->seen.size() && !c->seen[info];
            if (c->ok)
                c->seen[info] = true;
            return c->ok ? 1 : 0;
        },
        &check);
    return check.ok;
}

bool valid_number(int32_t value, uint32_t count)
{
    return value >= 0 && static_cast<uint32_t>(value) < count;
}

// Every argument concept a stored fact names must be one of the program's concepts.
bool arguments_below(const dl2_tab *arguments, uint32_t count)
{
    if (arguments == nullptr || arguments->rows == nullptr)
        return true;
    // last_row is the last row itself and not a count, hence the <=.
    for (uint32_t row = 0; row <= arguments->last_row; row++) {
        const auto *line = static_cast<const dl_tab *>(get_at_dp_tab(arguments->rows, row));
        // A row can be absent, since a fact without arguments writes no cell; such a row is passed
        // over.
        for (uint32_t k = 0; line != nullptr && k < line->size; k++)
            if (!valid_number(line->values[k], count))
                return false;
    }
    return true;
}

tlog_prog *load_typed(const char *path, int32_t type, tlog_prog *(*read)(FILE *))
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    // The file begins with a file type, which is checked before the record; the record then
    // repeats its own type and version, checked by the reader. On another type the reader is not
    // called.
    tlog_prog *prog = read_file_type(file, nullptr) == type ? read(file) : nullptr;
    // Reached whether or not the record could be read, so the file does not stay open after a
    // failure.
    p_fclose(file);
    return prog;
}

}  // namespace

// ---------------------------------------------------------------- values

tlog_values *init_tlog_values()
{
    auto *v = alloc_record<tlog_values>();
    if (v == nullptr)
        return nullptr;
    v->string_of_value = init_dl_tab(16);
    v->strings = init_d_strings(64);
    v->index = init_hash_string(kBuckets, 0);
    if (v->string_of_value == nullptr || v->strings == nullptr || v->index == nullptr) {
        // Called with whichever of the three tables could be made; the others are still null.
        free_values(v);
        return nullptr;
    }
    return v;
}

void rm_tlog_values(tlog_values *values, int32_t owner)
{
    if (last_use_tlog(values, owner))
        free_values(values);
}

// Equal texts share one number: "Ann", "Paris", "Ann" gives 0, 1, 0. QV_NONE stands for failure as
// well as for null input.
uint32_t add_quoted_string_tlog_values(tlog_values *values, const char *text)
{
    if (values == nullptr || text == nullptr)
        return QV_NONE;
    const uint32_t known = get_info_hash_string(text, values->index);
    if (known != QV_NONE)
        return known;
    const uint32_t number = values->nb_values;
    // The new value goes into all three tables before the count is raised. If one of them fails,
    // the number stays outside the count and the next new text writes over the same slots.
    if (set_at_d_strings(values->strings, number, text) == 0 ||
        set_at_dl_tab(values->string_of_value, number, static_cast<int32_t>(number)) == nullptr ||
        add_elt_hash_string(values->index, text, number) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    values->nb_values++;
    // read_tlog_values refuses a record in which the two counts differ, so they must be kept
    // equal.
    values->nb_strings = values->nb_values;
    return number;
}

uint32_t get_tlog_values(const tlog_values *values, const char *text)
{
    return values != nullptr && text != nullptr ? get_info_hash_string(text, values->index) : QV_NONE;
}

// Goes through string_of_value and not straight to the strings. For values added here both numbers
// are the same, but a record read from a file may order its strings differently.
const char *get_value_tlog_values(const tlog_values *values, uint32_t number)
{
    if (values == nullptr || number >= values->nb_values)
        return nullptr;
    const int32_t string = get_at_dl_tab(values->string_of_value, number);
    return get_at_d_strings(nullptr, values->strings, static_cast<uint32_t>(string));
}

// The record is the head, the count, one zero byte per value, the count again, the string numbers,
// the strings and the index. read_tlog_values takes them in this order, so a change here needs the
// same change there.
int write_tlog_values(FILE *file, const tlog_values *values)
{
    if (file == nullptr || values == nullptr)
        return 0;
    const int32_t n = static_cast<int32_t>(values->nb_values);
    if (!write_head(file, TLOG_VALUES_TYPE) || qv_write_int32_t(file, n) == 0)
        return 0;
    for (int32_t k = 0; k < n; k++)
        if (qv_write_int8_t(file, 0) == 0)
            return 0;
    if (qv_write_int32_t(file, n) == 0)
        return 0;
    for (int32_t k = 0; k < n; k++)
        if (qv_write_int32_t(file, get_at_dl_tab(values->string_of_value, static_cast<uint32_t>(k))) == 0)
            return 0;
    return write_d_strings(file, values->strings) != 0 && write_hash_string(file, values->index) != 0 ? 1 : 0;
}

tlog_values *read_tlog_values(FILE *file)
{
    if (!read_head(file, TLOG_VALUES_TYPE, kValuesSource, "Incorrect type"))
        return nullptr;
    uint32_t n = 0;
    if (!read_count(file, &n, kValuesSource))
        return nullptr;
    // The bytes are consumed one at a time with nothing allocated for them, so a stream shorter
    // than its count promises is found out before any table is made.
    for (uint32_t k = 0; k < n; k++)
        if (fgetc(file) == EOF) {   // reserved bytes, never read for meaning
            TLOG_RAISE(kValuesSource, kCorrupt);
            return nullptr;
        }
    uint32_t nb_strings = 0;
    if (!read_count(file, &nb_strings, kValuesSource))
        return nullptr;
    if (nb_strings != n) {
        TLOG_RAISE(kValuesSource, kCorrupt);
        return nullptr;
    }
    auto *v = alloc_record<tlog_values>();
    if (v == nullptr)
        return nullptr;
    v->nb_values = n;
    v->nb_strings = n;
    // From here on each step runs only while ok holds. The first failure leaves the later pointers
    // null, and everything is cleaned up in one place at the end.
    bool ok = (v->string_of_value = init_dl_tab(n)) != nullptr;
    for (uint32_t k = 0; ok && k < n; k++) {
        int32_t string = 0;
        // A string number has to be below n, and the strings read afterwards must be at least n,
        // so every value leads to a string that exists.
        ok = qv_try_read_int32_t(file, &string) != 0 && valid_number(string, n) &&
             set_at_dl_tab(v->string_of_value, k, string) != nullptr;
    }
    ok = ok && (v->strings = read_d_strings(nullptr, file)) != nullptr;
    ok = ok && (v->index = read_hash_string(file)) != nullptr;
    // Every value's string must be there, and the table must find exactly the values.
    ok = ok && get_nb_strings_d_strings(v->strings) >= n && nb_elt_hash_string(v->index) == n;
    // Looks each value's text up again and expects its own number back. Two values naming the same
    // string would fail, since the table can return only one number for that text.
    for (uint32_t k = 0; ok && k < n; k++)
        ok = get_info_hash_string(get_value_tlog_values(v, k), v->index) == k;
    if (!ok) {
        TLOG_RAISE(kValuesSource, kCorrupt);
        free_values(v);
        return nullptr;
    }
    return v;
}

// ---------------------------------------------------------------- concepts

tlog_concepts *init_tlog_concepts()
{
    auto *c = alloc_record<tlog_concepts>();
    if (c == nullptr)
        return nullptr;
    c->index = init_hash_string(kBuckets, 0);
    c->names = init_d_strings(16);
    if (c->index == nullptr || c->names == nullptr) {
        free_concepts(c);
        return nullptr;
    }
    return c;
}

void rm_tlog_concepts(tlog_concepts *concepts, int32_t owner)
{
    if (last_use_tlog(concepts, owner))
        free_concepts(concepts);
}

// Numbering begins again at 0, so concept numbers handed out before, such as those kept in facts,
// no longer name the same concepts.
void clear_tlog_concepts(tlog_concepts *concepts)
{
    if (concepts == nullptr)
        return;
    clear_hash_string(concepts->index);
    clear_d_strings(concepts->names);
    concepts->nb_concepts = 0;
}

// Adds the name when it is new and otherwise returns the number it has; get_tlog_concepts only
// looks.
uint32_t in_add_tlog_concepts(tlog_concepts *concepts, const char *name)
{
    return concepts != nullptr ? number_of(concepts->index, &concepts->nb_concepts, name) : QV_NONE;
}

uint32_t get_tlog_concepts(const tlog_concepts *concepts, const char *name)
{
    return concepts != nullptr && name != nullptr ? get_info_hash_string(name, concepts->index) : QV_NONE;
}

// Here the index comes before the strings, the other way round from the values record;
// read_tlog_concepts depends on it.
int write_tlog_concepts(FILE *file, const tlog_concepts *concepts)
{
    if (file == nullptr || concepts == nullptr)
        return 0;
    return write_head(file, TLOG_CONCEPTS_TYPE) &&
                   qv_write_int32_t(file, static_cast<int32_t>(concepts->nb_concepts)) != 0 &&
                   write_hash_string(file, concepts->index) != 0 && write_d_strings(file, concepts->names) != 0
               ? 1
               : 0;
}

tlog_concepts *read_tlog_concepts(FILE *file)
{
    if (!read_head(file, TLOG_CONCEPTS_TYPE, kConceptsSource, kIncorrectFileType))
        return nullptr;
    uint32_t n = 0;
    if (!read_count(file, &n, kConceptsSource))
        return nullptr;
    auto *c = alloc_record<tlog_concepts>();
    if (c == nullptr)
        return nullptr;
    c->nb_concepts = n;
    // The index is read before the names, as written. If it fails the names are not tried, because
    // the stream no longer stands at their start.
    bool ok = (c->index = read_hash_string(file)) != nullptr;
    ok = ok && (c->names = read_d_strings(nullptr, file)) != nullptr;
    // New names are numbered from the count: the table must number exactly that many, each once.
    ok = ok && numbers_each_once(c->index, n);
    if (!ok) {
        TLOG_RAISE(kConceptsSource, kCorrupt);
        free_concepts(c);
        return nullptr;
    }
    return c;
}

// ---------------------------------------------------------------- predicates

tlog_predicates *init_tlog_predicates()
{
    auto *p = alloc_record<tlog_predicates>();
    if (p == nullptr)
        return nullptr;
    if ((p->index = init_hash_string(kBuckets, 0)) == nullptr) {
        free_predicates(p);
        return nullptr;
    }
    return p;
}

void rm_tlog_predicates(tlog_predicates *predicates, int32_t owner)
{
    if (last_use_tlog(predicates, owner))
        free_predicates(predicates);
}

// The key is the string id made by get_string_id_tlog_single_predicate, so statements with the
// same words and concepts share a predicate number whatever their quoted values.
uint32_t add_elt_tlog_predicates(tlog_predicates *predicates, const char *string_id)
{
    return predicates != nullptr ? number_of(predicates->index, &predicates->nb_predicates, string_id) : QV_NONE;
}

uint32_t get_tlog_predicates(const tlog_predicates *predicates, const char *string_id)
{
    return predicates != nullptr && string_id != nullptr ? get_info_hash_string(string_id, predicates->index)
                                                         : QV_NONE;
}

// Only the count and the index are stored: a predicate is nothing more than its string id and
// number.
int write_tlog_predicates(FILE *file, const tlog_predicates *predicates)
{
    if (file == nullptr || predicates == nullptr)
        return 0;
    return write_head(file, TLOG_PREDICATES_TYPE) &&
                   qv_write_int32_t(file, static_cast<int32_t>(predicates->nb_predicates)) != 0 &&
                   write_hash_string(file, predicates->index) != 0
               ? 1
               : 0;
}

tlog_predicates *read_tlog_predicates(FILE *file)
{
    if (!read_head(file, TLOG_PREDICATES_TYPE, kPredicatesSource, kIncorrectFileType))
        return nullptr;
    uint32_t n = 0;
    if (!read_count(file, &n, kPredicatesSource))
        return nullptr;
    auto *p = alloc_record<tlog_predicates>();
    if (p == nullptr)
        return nullptr;
    p->nb_predicates = n;
    // The numbering is examined only when a table was read. A repeated or missing number would
    // make a predicate added later clash with one already there, since new numbers start at the
    // count.
    if ((p->index = read_hash_string(file)) == nullptr || !numbers_each_once(p->index, n)) {
        TLOG_RAISE(kPredicatesSource, kCorrupt);
        free_predicates(p);
        return nullptr;
    }
    return p;
}

// ---------------------------------------------------------------- facts

tlog_facts *init_tlog_facts()
{
    auto *f = alloc_record<tlog_facts>();
    if (f == nullptr)
        return nullptr;
    f->predicates = init_dl_tab(16);
    f->arguments = init_dl2_tab(16);
    f->keys = init_hash_string(kBuckets, 0);
    if (f->predicates == nullptr || f->arguments == nullptr || f->keys == nullptr) {
        free_facts(f);
        return nullptr;
    }
    return f;
}

void rm_tlog_facts(tlog_facts *facts, int32_t owner)
{
    if (last_use_tlog(facts, owner))
        free_facts(facts);
}

// A fact is a predicate number with its argument concepts; values play no part, so the same
// statement about "Ann" and about "Bob" is one fact. The predicate and argument fields must have
// been filled in by add_predicate_tlog_prog beforehand.
uint32_t add_fact_tlog_facts(tlog_facts *facts, const tlog_single_predicate *p)
{
    if (facts == nullptr || p == nullptr)
        return QV_NONE;
    std::vector<int32_t> key;
    key.reserve(p->nb_arguments + 1);
    key.push_back(static_cast<int32_t>(p->predicate));
    for (uint32_t i = 0; i < p->nb_arguments; i++)
        key.push_back(get_at_dl_tab(p->argument_concepts, i));
    // A fact already stored is returned as it is, and nothing is written a second time.
    const uint32_t known = key_info(facts->keys, key);
    if (known != QV_NONE)
        return known;
    // The number is the present count, which rises only at the very end.
    const uint32_t fact = facts->nb_facts;
    if (set_at_dl_tab(facts->predicates, fact, static_cast<int32_t>(p->predicate)) == nullptr)
        return QV_NONE;
    // key[0] is the predicate, so argument i is found at i + 1.
    for (uint32_t i = 0; i < p->nb_arguments; i++)
        if (set_at_dl2_tab(facts->arguments, fact, i, key[i + 1]) == nullptr)
            return QV_NONE;
    if (!add_key(facts->keys, key, fact))
        return QV_NONE;
    // Besides the full key, one key per argument is stored with that argument left open. Predicate
    // 2 with concepts 0 and 1 is stored as {2, 0, 1}, {2, QV_NONE, 1} and {2, 0, QV_NONE}. Each
    // pass starts from a fresh copy, so no key has two open places.
    for (uint32_t i = 0; i < p->nb_arguments; i++) {
        std::vector<int32_t> wildcard = key;
        wildcard[i + 1] = static_cast<int32_t>(QV_NONE);
        // An open key that exists already keeps the fact it was first stored with.
        if (key_info(facts->keys, wildcard) == QV_NONE && !add_key(facts->keys, wildcard, fact))
            return QV_NONE;
    }
    facts->nb_facts++;
    return fact;
}

// n counts the predicate number too, so a predicate with two arguments needs n = 3. One argument
// may be given as QV_NONE to match any concept in that place; add_fact_tlog_facts stores no key
// with two open places.
uint32_t find_tlog_facts(const tlog_facts *facts, const int32_t *key, uint32_t n)
{
    if (facts == nullptr || key == nullptr || n == 0)
        return QV_NONE;
    return get_info_ws_hash_string(key, n * static_cast<uint32_t>(sizeof(int32_t)), facts->keys);
}

int write_tlog_facts(FILE *file, const tlog_facts *facts)
{
    if (file == nullptr || facts == nullptr)
        return 0;
    if (!write_head(file, TLOG_FACTS_TYPE) || qv_write_int32_t(file, static_cast<int32_t>(facts->nb_facts)) == 0)
        return 0;
    // The predicate numbers have no count of their own; the reader takes as many as there are
    // facts.
    for (uint32_t k = 0; k < facts->nb_facts; k++)
        if (qv_write_int32_t(file, get_at_dl_tab(facts->predicates, k)) == 0)
            return 0;
    return write_dl2_tab(file, facts->arguments) != 0 && write_hash_string(file, facts->keys) != 0 ? 1 : 0;
}

tlog_facts *read_tlog_facts(FILE *file)
{
    if (!read_head(file, TLOG_FACTS_TYPE, kFactsSource, kIncorrectFileType))
        return nullptr;
    uint32_t n = 0;
    if (!read_count(file, &n, kFactsSource))
        return nullptr;
    auto *f = alloc_record<tlog_facts>();
    if (f == nullptr)
        return nullptr;
    f->nb_facts = n;
    bool ok = (f->predicates = init_dl_tab(n)) != nullptr;
    for (uint32_t k = 0; ok && k < n; k++) {
        int32_t predicate = 0;
        // Only the sign can be judged here, since this record does not know how many predicates
        // there are. read_tlog_prog checks the upper bound once it has both tables.
        ok = qv_try_read_int32_t(file, &predicate) != 0 && predicate >= 0 &&
             set_at_dl_tab(f->predicates, k, predicate) != nullptr;
    }
    ok = ok && (f->arguments = read_dl2_tab(file)) != nullptr;
    // Several keys may lead to one fact because of the open arguments, so the numbers are only
    // required to be below the count and not to be unique.
    ok = ok && (f->keys = read_hash_string(file)) != nullptr && infos_below(f->keys, n);
    if (!ok) {
        TLOG_RAISE(kFactsSource, kCorrupt);
        free_facts(f);
        return nullptr;
    }
    return f;
}

// Reads a file that holds facts alone, so their predicate and concept numbers are not compared
// with any program.
tlog_facts *load_tlog_facts(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    tlog_facts *facts = read_file_type(file, nullptr) == TLOG_FACTS_TYPE ? read_tlog_facts(file) : nullptr;
    p_fclose(file);
    return facts;
}

int save_tlog_facts(const char *path, const tlog_facts *facts)
{
    // The facts are tested before the file is opened, because opening for writing empties a file
    // that exists.
    FILE *file = path != nullptr && facts != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    const bool ok = write_file_type(file, 1, TLOG_FACTS_TYPE) != 0 && write_tlog_facts(file, facts) != 0;
    // The close comes first in the expression so that it happens even after a failed write. Its
    // result counts as well, since buffered bytes may fail only at that point.
    return p_fclose(file) == 0 && ok ? 1 : 0;
}

// ---------------------------------------------------------------- program

tlog_prog *init_tlog_prog()
{
    auto *prog = alloc_record<tlog_prog>();
    if (prog == nullptr)
        return nullptr;
    // Each table gets a count of 1 for the program's own hold, which rm_tlog_prog gives back.
    prog->values = held(init_tlog_values());
    prog->concepts = held(init_tlog_concepts());
    prog->predicates = held(init_tlog_predicates());
    prog->facts = held(init_tlog_facts());
    if (prog->values == nullptr || prog->concepts == nullptr || prog->predicates == nullptr ||
        prog->facts == nullptr) {
        rm_tlog_prog(prog, 0);
        return nullptr;
    }
    return prog;
}

void rm_tlog_prog(tlog_prog *prog, int32_t owner)
{
    if (!last_use_tlog(prog, owner))
        return;
    // Each table is released under its own owner tag, so the owner test holds whatever tag it
    // carries. A table with further holds only has its count lowered and outlives the program.
    rm_tlog_values(prog->values, prog->values != nullptr ? prog->values->owner : 0);
    rm_tlog_concepts(prog->concepts, prog->concepts != nullptr ? prog->concepts->owner : 0);
    rm_tlog_predicates(prog->predicates, prog->predicates != nullptr ? prog->predicates->owner : 0);
    rm_tlog_facts(prog->facts, prog->facts != nullptr ? prog->facts->owner : 0);
    qv_free(prog);
}

// For a new program, <born PERSON("Ann") LOC("Paris")> makes concepts 0 and 1, values 0 and 1,
// predicate 0 and a fact with key {0, 0, 1}. The same statement again finds all of these numbers,
// adds nothing and still returns 1.
int add_predicate_tlog_prog(tlog_prog *prog, tlog_single_predicate *p)
{
    if (prog == nullptr || p == nullptr)
        return 0;
    // Counts concept elements only, while j runs over words too: in the example above PERSON( is
    // element 1 but argument 0.
    uint32_t argument = 0;
    for (uint32_t j = 0; j < p->nb_elements; j++) {
        if (p->kinds[j] != TLOG_ELEMENT_CONCEPT)
            continue;
        const uint32_t concept_name = in_add_tlog_concepts(prog->concepts, p->concepts[j].c_str());
        const uint32_t value = add_quoted_string_tlog_values(prog->values, p->values[j].c_str());
        // Concepts and values entered before a failure stay in their tables; they are not taken
        // back.
        if (concept_name == QV_NONE || value == QV_NONE ||
            set_at_dl_tab(p->argument_concepts, argument, static_cast<int32_t>(concept_name)) == nullptr ||
            set_at_dl_tab(p->argument_values, argument, static_cast<int32_t>(value)) == nullptr)
            return 0;
        argument++;
    }
    // The argument count and the predicate number have to be set before the fact is added, because
    // its key is built from them.
    p->nb_arguments = argument;
    p->predicate = add_elt_tlog_predicates(prog->predicates, get_string_id_tlog_single_predicate(p));
    if (p->predicate == QV_NONE)
        return 0;
    // With the fact flag at 0 the predicate is only registered and numbered.
    if (p->fact != 0 && prog->facts != nullptr && add_fact_tlog_facts(prog->facts, p) == QV_NONE)
        return 0;
    return 1;
}

// The four tables follow the program's own head, each with a type and version of its own, in the
// order read_tlog_prog takes them.
int write_tlog_prog(FILE *file, const tlog_prog *prog)
{
    if (file == nullptr || prog == nullptr || prog->facts == nullptr)
        return 0;
    return write_head(file, TLOG_PROG_TYPE) && write_tlog_values(file, prog->values) != 0 &&
                   write_tlog_concepts(file, prog->concepts) != 0 &&
                   write_tlog_predicates(file, prog->predicates) != 0 && write_tlog_facts(file, prog->facts) != 0
               ? 1
               : 0;
}

tlog_prog *read_tlog_prog(FILE *file)
{
    if (!read_head(file, TLOG_PROG_TYPE, kProgSource, kIncorrectFileType))
        return nullptr;
    auto *prog = alloc_record<tlog_prog>();
    if (prog == nullptr)
        return nullptr;
    // A table that cannot be read comes back as null, and the later ones are then not attempted.
    // The tables already read stay attached to the program and are freed with it.
    bool ok = (prog->values = held(read_tlog_values(file))) != nullptr;
    ok = ok && (prog->concepts = held(read_tlog_concepts(file))) != nullptr;
    ok = ok && (prog->predicates = held(read_tlog_predicates(file))) != nullptr;
    ok = ok && (prog->facts = held(read_tlog_facts(file))) != nullptr;
    // Facts name predicates by number: each must be one the program holds.
    for (uint32_t k = 0; ok && prog->facts != nullptr && k < prog->facts->nb_facts; k++)
        if (!valid_number(get_at_dl_tab(prog->facts->predicates, k), prog->predicates->nb_predicates)) {
            TLOG_RAISE(kProgSource, kCorrupt);
            ok = false;
        }
    // And their arguments concepts it holds.
    if (ok && !arguments_below(prog->facts->arguments, prog->concepts->nb_concepts)) {
        TLOG_RAISE(kProgSource, kCorrupt);
        ok = false;
    }
    if (!ok) {
        // Works on a program with missing tables too: rm_tlog_prog passes owner 0 for each one
        // that is null.
        rm_tlog_prog(prog, 0);
        return nullptr;
    }
    return prog;
}

tlog_prog *load_tlog_prog(const char *path)
{
    return load_typed(path, TLOG_PROG_TYPE, read_tlog_prog);
}

int save_tlog_prog(const char *path, const tlog_prog *prog)
{
    // As in save_tlog_facts, a null program is turned away before opening could empty an existing
    // file.
    FILE *file = path != nullptr && prog != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    const bool ok = write_file_type(file, 1, TLOG_PROG_TYPE) != 0 && write_tlog_prog(file, prog) != 0;
    return p_fclose(file) == 0 && ok ? 1 : 0;
}
