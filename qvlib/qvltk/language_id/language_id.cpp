// language_id: the word-list identifier's build from per-language automata, its lookups,
// release and its record in streams and stand-alone files.
#include "qvltk/language_id/language_id.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/slp.h"

static const char language_id_module[] = "language_id";
static const char truncated_text[] = "Truncated language identifier\n";
static const char corrupt_text[] = "Corrupt language identifier: %s\n";

// Sane bounds for counts read from a stream; the build never makes more.
constexpr uint32_t kReadMaxLanguages = 65536;
constexpr uint32_t kReadMaxEntries = 1u << 26;
// Arrays read from a stream grow by this many entries at a time, so a lying count fails at
// the end of the stream before it costs its whole allocation.
constexpr uint32_t kReadChunk = 65536;
// at_dir_13 stores 16-bit state types below this.
constexpr uint32_t kNarrowTypes = 65536;

language_id *init_language_id()
{
    return static_cast<language_id *>(qv_alloc0(sizeof(language_id)));
}

int combine_language_ids()
{
    return 0;
}

// Largest run of set_lists between the offsets of set_start; 0 without sets.
static uint32_t longest_set_of(const language_id *lid)
{
    uint32_t longest = 0;
    for (uint32_t k = 1; k < lid->nb_sets; k++) {
        uint32_t n = 0;
        languages_of_set_language_id(lid, k, &n);
        longest = std::max(longest, n);
    }
    return longest;
}

void rm_language_id(language_id *lid, int32_t owner)
{
    if (lid == nullptr)
        return;
    if (lid->count > 1) {
        if (lid->owner == owner)
            lid->count--;
        return;
    }
    if (lid->owner == -1)
        return;   // a header over an image: its arrays lie in the image; rm_offset_language_id releases it
    qv_free(lid->language_numbers);
    rm_fsobject(lid->word_fso);
    qv_free(lid->set_start);
    qv_free(lid->set_lists);
    rm_tokenizer_o(lid->short_text_tokenizer, owner);
    qv_free(lid);
}

// ---------------------------------------------------------------------------------------
// Build.

namespace {

// An at_l13 wrapped as an fso, released on every way out unless taken.
struct owned_fso {
    fso *f = nullptr;
    owned_fso() = default;
    owned_fso(const owned_fso &) = delete;
    owned_fso &operator=(const owned_fso &) = delete;
    ~owned_fso() { rm_fsobject(f); }
    at_l13 *aut() const { return static_cast<at_l13 *>(f->surface); }
    fso *take()
    {
        fso *g = f;
        f = nullptr;
        return g;
    }
};

fso *new_at_l13_fso()
{
    at_l13 *a = init_at_l13(100);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

// Copies the language's words into dst and hangs a transition on the letter of code
// position from every word end to one new end state. Refuses (0, error raised) words with
// a letter below n: such a letter could not be told from a language marker.
int mark_copy(fso *dst, fso *src, uint32_t position, uint32_t n)
{
    cp_fso(dst, src);
    at_l13 *a = static_cast<at_l13 *>(dst->surface);
    const uint32_t m = a->nb_states;
    for (uint32_t q = 0; q < m; q++)
        for (const at_l13_cell *c = first_cell_at_l13(a, q); c != nullptr; c = c->next)
            if (cel_g_13(c) < n) {
                QV_RAISE(QV_ERR_ERROR,
                         "A letter of the words of language %u (code %u) could be taken for a language marker\n",
                         position, cel_g_13(c));
                return 0;
            }
    const uint32_t end = addState_fsobject(dst);   // the new state's number
    if (end == QV_NONE)
        return 0;
    setStateType_fsobject(dst, end, FSO_FINAL);
    const uint32_t label[1] = {position};
    for (uint32_t q = 0; q < m; q++)
        if (get_type_at_l13(a, q) != 0) {
            setStateType_fsobject(dst, q, 0);
            addTrans_fsobject(dst, q, label, end);
        }
    props *p = dst->slots.props(dst);
    if (p->deterministic == PROP_YES)
        p->deterministic = PROP_UNKNOWN;
    if (p->subsequential != nullptr && p->subsequential[0] == PROP_YES)
        p->subsequential[0] = PROP_UNKNOWN;
    return 1;
}

// Index of the list in lists, added when absent (order of first addition).
uint32_t find_or_add_list(std::vector<std::vector<uint32_t>> &lists, const std::vector<uint32_t> &list)
{
    for (uint32_t k = 0; k < lists.size(); k++)
        if (lists[k] == list)
            return k;
    lists.push_back(list);
    return static_cast<uint32_t>(lists.size() - 1);
}

// Steps 4 and 5 on the union: language ends become set numbers of the states that reach
// them; the lists of positions, in order of first meeting, into lists.
void number_sets(fso *u, std::vector<std::vector<uint32_t>> &lists)
{
    at_l13 *a = static_cast<at_l13 *>(u->surface);
    std::vector<bool> end(a->nb_states);
    for (uint32_t p = 0; p < a->nb_states; p++) {
        end[p] = get_type_at_l13(a, p) != 0;
        set_type_at_l13(a, p, 0);
    }
    std::vector<uint32_t> labels;
    for (uint32_t q = 0; q < a->nb_states; q++) {
        labels.clear();
        for (const at_l13_cell *c = first_cell_at_l13(a, q); c != nullptr; c = c->next)
            if (end[cel_d_13(c)])
                labels.push_back(cel_g_13(c));
        if (labels.empty())
            continue;
        std::sort(labels.begin(), labels.end());
        labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
        const uint32_t k = find_or_add_list(lists, labels);
        at_l13_cell **link = &a->state[q]->trans;
        while (*link != nullptr) {
            if (end[cel_d_13(*link)]) {
                *link = (*link)->next;   // the cell stays in the pool until the automaton goes
                a->nb_trans--;
            } else {
                link = &(*link)->next;
            }
        }
        set_type_at_l13(a, q, k + 1);
    }
    u->nb_transitions = a->nb_trans;
}

// Steps 6 to 8 once the sets are known: the minimal direct-access acceptor and the arrays.
int finish_build(language_id *lid, fso *u, const std::vector<std::vector<uint32_t>> &lists)
{
    fso *minimal = gmnm_standard_fsobject(u);
    if (minimal == nullptr)
        return 0;
    owned_fso held;
    held.f = minimal;
    props *p = minimal->slots.props(minimal);
    p->deterministic = PROP_YES;
    if (p->subsequential != nullptr)
        p->subsequential[0] = PROP_YES;
    at_dir_13 *dir = at_l13_to_at_dir_13(held.aut(), nullptr, lists.size() + 1 >= kNarrowTypes ? 1 : 0);
    if (dir == nullptr)
        return 0;
    fso *words = at_dir_13_to_fsobject(dir);
    if (words == nullptr) {
        rm_at_dir_13(dir, 0);
        return 0;
    }
    if (words->owner == 0)
        words->count++;
    lid->word_fso = words;

    lid->nb_sets = static_cast<uint32_t>(lists.size() + 1);
    lid->set_start = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * lid->nb_sets));
    std::vector<int32_t> out;
    if (lid->set_start == nullptr)
        return 0;
    for (uint32_t k = 0; k < lists.size(); k++) {
        lid->set_start[k + 1] = static_cast<uint32_t>(out.size());
        for (uint32_t position : lists[k])
            out.push_back(lid->language_numbers[position]);
        out.push_back(LANGUAGE_ID_SET_END);
        lid->longest_set = std::max(lid->longest_set, static_cast<uint32_t>(lists[k].size()));
    }
    lid->set_list_length = static_cast<uint32_t>(out.size());
    lid->set_lists = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * std::max<size_t>(out.size(), 1)));
    if (lid->set_lists == nullptr)
        return 0;
    std::copy(out.begin(), out.end(), lid->set_lists);
    return 1;
}

int check_build_input(uint32_t n, const int32_t *numbers, fso *const *automata)
{
    if (n == 0 || numbers == nullptr || automata == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No language to build the language identifier from\n");
        return 0;
    }
    if (n > LANGUAGE_ID_MAX_LANGUAGES) {
        QV_RAISE(QV_ERR_ERROR, "Too many languages (%u) for the language identifier\n", n);
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        // 1 ends a run of set_lists; a repeated number would make one set hold it twice.
        if (numbers[i] == LANGUAGE_ID_SET_END || std::find(numbers, numbers + i, numbers[i]) != numbers + i) {
            QV_RAISE(QV_ERR_ERROR, "Language number %d cannot be a member of a language set\n", numbers[i]);
            return 0;
        }
        if (automata[i] == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "The word automaton of language %u is missing\n", i);
            return 0;
        }
    }
    return 1;
}

}  // namespace

language_id *build_language_id(uint32_t n, const int32_t *language_numbers, fso *const *automata)
{
    if (!check_build_input(n, language_numbers, automata))
        return nullptr;
    // Copies, unions and minimisation cannot all say that memory ran out: a refusal
    // anywhere fails the build rather than leave words out.
    const uint64_t refused = qv_refused_allocations();
    language_id *lid = init_language_id();
    if (lid == nullptr)
        return nullptr;
    lid->nb_languages = n;
    lid->language_numbers = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * n));
    if (lid->language_numbers == nullptr) {
        rm_language_id(lid, 0);
        return nullptr;
    }
    std::memcpy(lid->language_numbers, language_numbers, sizeof(int32_t) * n);

    owned_fso running, marked, target;
    running.f = new_at_l13_fso();
    if (running.f == nullptr || !mark_copy(running.f, automata[0], 0, n)) {
        rm_language_id(lid, 0);
        return nullptr;
    }
    slp *pairs = nullptr;
    if (n > 1) {
        marked.f = new_at_l13_fso();
        target.f = new_at_l13_fso();
        pairs = init_slp(std::max<uint32_t>(running.f->nb_states, 1));
        if (marked.f == nullptr || target.f == nullptr || pairs == nullptr) {
            free_slp(pairs);
            rm_language_id(lid, 0);
            return nullptr;
        }
    }
    for (uint32_t i = 1; i < n; i++) {
        if (!mark_copy(marked.f, automata[i], i, n)) {
            free_slp(pairs);
            rm_language_id(lid, 0);
            return nullptr;
        }
        union_fso_buff(target.f, running.f, marked.f, pairs);
        std::swap(running.f, target.f);   // the previous result is the next target
    }
    free_slp(pairs);

    std::vector<std::vector<uint32_t>> lists;
    number_sets(running.f, lists);
    if (!finish_build(lid, running.f, lists) || qv_refused_allocations() != refused) {
        rm_language_id(lid, 0);
        return nullptr;
    }
    return lid;
}

// ---------------------------------------------------------------------------------------
// Lookups.

uint32_t set_of_word_language_id(const language_id *lid, const char *word)
{
    if (lid == nullptr || lid->word_fso == nullptr || word == nullptr)
        return QV_NONE;
    const uint32_t k = isin_asword_det_fso(lid->word_fso, word);
    // A set number the record does not hold (a damaged automaton) names no set.
    return k != 0 && k < lid->nb_sets ? k : QV_NONE;
}

const int32_t *languages_of_set_language_id(const language_id *lid, uint32_t k, uint32_t *count)
{
    *count = 0;
    if (lid == nullptr || k == 0 || k >= lid->nb_sets)
        return nullptr;
    const int32_t *run = lid->set_lists + lid->set_start[k];
    // The reader checked that every run ends inside set_lists.
    while (run[*count] != LANGUAGE_ID_SET_END)
        (*count)++;
    return run;
}

// ---------------------------------------------------------------------------------------
// Files. Record layout (little-endian):
//   int32   23948                type word (read and ignored)
//   int32   version              1
//   uint32  nb_languages
//   nb_languages × int32         language numbers
//   automaton                    its tag, then its body (the representation's writer)
//   uint32  nb_sets              sets + 1
//   nb_sets × uint32             set_start
//   uint32  set_list_length
//   set_list_length × int32      set_lists, each run ended by 1

int write_language_id(FILE *file, const language_id *lid)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(lid != nullptr))
        return 0;
    bool ok = qv_write_int32_t(file, LANGUAGE_ID_TYPE) && qv_write_int32_t(file, LANGUAGE_ID_VERSION) &&
              qv_write_int32_t(file, static_cast<int32_t>(lid->nb_languages)) &&
              qv_write_int32_array(file, lid->language_numbers, lid->nb_languages) == lid->nb_languages;
    ok = ok && lid->word_fso != nullptr && write_fso_stream(file, lid->word_fso);
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(lid->nb_sets)) &&
         qv_write_int32_array(file, reinterpret_cast<const int32_t *>(lid->set_start), lid->nb_sets) == lid->nb_sets &&
         qv_write_int32_t(file, static_cast<int32_t>(lid->set_list_length)) &&
         qv_write_int32_array(file, lid->set_lists, lid->set_list_length) == lid->set_list_length;
    return ok ? 1 : 0;
}

namespace {

// A count from the stream, checked against a bound; 0 after the truncation or corruption error.
int read_count(FILE *file, uint32_t limit, const char *what, uint32_t *count)
{
    int32_t value = 0;
    if (!qv_try_read_int32_t(file, &value)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_text);
        return 0;
    }
    *count = static_cast<uint32_t>(value);
    if (*count > limit) {
        QV_RAISE(QV_ERR_ERROR, corrupt_text, what);
        return 0;
    }
    return 1;
}

// count int32 values into a new array (at least one entry), grown chunk by chunk.
template <typename T> T *read_array(FILE *file, uint32_t count)
{
    std::vector<int32_t> values;
    for (uint32_t done = 0; done < count;) {
        const uint32_t step = std::min(kReadChunk, count - done);
        values.resize(done + step);
        if (qv_read_int32_array(file, values.data() + done, step) != step) {
            QV_RAISE(QV_ERR_ERROR, "%s", truncated_text);
            return nullptr;
        }
        done += step;
    }
    T *array = static_cast<T *>(qv_alloc(sizeof(T) * std::max<uint32_t>(count, 1)));
    if (array != nullptr && count != 0)
        std::memcpy(array, values.data(), sizeof(T) * count);
    return array;
}

// The sets must be what lookups trust: entry 0 names no set, every run lies inside
// set_lists, holds one language at least and ends with 1.
int check_sets(const language_id *lid)
{
    if (lid->nb_sets == 0 || lid->set_start[0] != 0) {
        QV_RAISE(QV_ERR_ERROR, corrupt_text, "set offsets");
        return 0;
    }
    if (lid->set_list_length != 0 && lid->set_lists[lid->set_list_length - 1] != LANGUAGE_ID_SET_END) {
        QV_RAISE(QV_ERR_ERROR, corrupt_text, "unterminated set");
        return 0;
    }
    for (uint32_t k = 1; k < lid->nb_sets; k++)
        if (lid->set_start[k] >= lid->set_list_length || lid->set_lists[lid->set_start[k]] == LANGUAGE_ID_SET_END) {
            QV_RAISE(QV_ERR_ERROR, corrupt_text, "set offsets");
            return 0;
        }
    return 1;
}

}  // namespace

language_id *read_language_id(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || !qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_text);
        return nullptr;
    }
    if (version != LANGUAGE_ID_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nUnknwon version.\n", language_id_module, __LINE__,
                 "read_language_id");
        return nullptr;
    }
    language_id *lid = init_language_id();
    if (lid == nullptr)
        return nullptr;
    bool ok = read_count(file, kReadMaxLanguages, "language count", &lid->nb_languages) &&
              (lid->language_numbers = read_array<int32_t>(file, lid->nb_languages)) != nullptr;
    if (ok) {
        lid->word_fso = read_fsobject(file);
        ok = lid->word_fso != nullptr;
        if (ok)
            lid->word_fso->count++;
    }
    ok = ok && read_count(file, kReadMaxEntries, "set count", &lid->nb_sets) &&
         (lid->set_start = read_array<uint32_t>(file, lid->nb_sets)) != nullptr &&
         read_count(file, kReadMaxEntries, "set list length", &lid->set_list_length) &&
         (lid->set_lists = read_array<int32_t>(file, lid->set_list_length)) != nullptr && check_sets(lid);
    if (!ok) {
        rm_language_id(lid, 0);
        return nullptr;
    }
    lid->longest_set = longest_set_of(lid);
    return lid;
}

language_id *load_language_id(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s.", path);
        return nullptr;
    }
    language_id *lid = nullptr;
    if (read_file_type(file, nullptr) == LANGUAGE_ID_TYPE)
        lid = read_language_id(file);
    p_fclose(file);   // the automaton's alphabets registered the stream for cookies
    return lid;
}

int save_language_id(const char *path, const language_id *lid)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(lid != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s in write mode.", path);
        return 0;
    }
    bool ok = write_file_type(file, LANGUAGE_ID_VERSION, LANGUAGE_ID_TYPE) && write_language_id(file, lid);
    if (p_fclose(file) != 0)
        ok = false;
    if (!ok) {
        remove(path);
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
    }
    return ok ? 1 : 0;
}
