// Joining phrase matchers: the merge of two plain matchers into one automaton pair (the
// forward machine rebuilt from the union of the forward automata), the union of members
// for everything else, and the matcher list files that name the matchers to join.
#include "qvltk/fpat_union.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr uint32_t FAIL_ROOM = 100;                       // first cells of the merged failure table
constexpr size_t LIST_MAX_BYTES = 16u * 1024u * 1024u;   // a list file longer than this is refused

// One more use of a shared part: its count plus 1, but at least 2, so that the release of
// the holder it came from leaves it alive.
template <typename Count> void take_use(Count &count)
{
    count = std::max<Count>(count + 1, 2);
}

bool is_union(const fpat *m) { return m->member_count != 0; }

// Members a union takes from m: its members, or m itself.
uint32_t member_share(const fpat *m) { return is_union(m) ? m->member_count : 1; }

// Two matchers whose automata mean the same kind of text: bytes or word strings alike,
// entries folded alike; only then is one automaton pair a faithful join.
bool same_kind(const fpat *a, const fpat *b)
{
    return (a->tokenizer == nullptr) == (b->tokenizer == nullptr) && a->separator == b->separator &&
           (a->char_words_used != 0) == (b->char_words_used != 0) && a->case_insensitive == b->case_insensitive;
}

bool mergeable(const fpat *a, const fpat *b)
{
    for (const fpat *m : {a, b})
        if (is_union(m) || m->gram_machine != nullptr || m->single_words != 0 || m->forward == nullptr ||
            m->reversed == nullptr || m->fail == nullptr)
            return false;
    return same_kind(a, b);
}

void put_members(fpat **into, uint32_t *at, fpat *m)
{
    if (!is_union(m)) {
        take_use(m->top.count);
        into[(*at)++] = m;
        return;
    }
    for (uint32_t k = 0; k < m->member_count; k++) {
        fpat *member = m->members != nullptr ? m->members[k] : nullptr;
        if (member != nullptr)
            take_use(member->top.count);
        into[(*at)++] = member;
    }
}

fpat *union_of_members(fpat *a, fpat *b)
{
    fpat *u = init_fpat();
    const uint32_t count = member_share(a) + member_share(b);
    fpat **members = u != nullptr ? static_cast<fpat **>(qv_alloc0(sizeof(fpat *) * count)) : nullptr;
    if (members == nullptr) {
        rm_fpat(u, 0);
        rm_fpat(a, 0);
        rm_fpat(b, 0);
        return nullptr;
    }
    uint32_t at = 0;
    put_members(members, &at, a);
    put_members(members, &at, b);
    u->members = members;
    u->member_count = at;
    rm_fpat(a, 0);
    rm_fpat(b, 0);
    return u;
}

// Band 0 of the part of f reachable from state 0, as a new AT_L13 (states renumbered in
// the order reached), or null. The direct forms number their states by table bases, so the
// copy follows transitions rather than counting states.
fso *input_band_copy(fso *f)
{
    if (f->slots.getTransX == nullptr || f->slots.labelX == nullptr || f->slots.arrStateX == nullptr ||
        f->slots.stateType == nullptr)
        return nullptr;
    fso_trans_iterator it(f);
    at_l13 *a = it.ok() ? init_at_l13(64) : nullptr;
    if (a == nullptr)
        return nullptr;
    // add_state_atl13 gives the new state count: the new state is one below it.
    if (add_state_atl13(a) == 0) {
        free_at_l13(a);
        return nullptr;
    }
    std::unordered_map<uint32_t, uint32_t> numbers{{0, 0}};
    std::vector<uint32_t> order{0};
    for (size_t k = 0; k < order.size(); k++) {
        const uint32_t here = numbers[order[k]];
        set_type_at_l13(a, here, static_cast<uint32_t>(f->slots.stateType(f, order[k])));
        for (void *t = it.first(order[k]); t != nullptr; t = it.next()) {
            const uint32_t letter = f->slots.labelX(f, t, 0), target = f->slots.arrStateX(f, t);
            auto [at, added] = numbers.emplace(target, 0);
            if (added) {
                const uint32_t states = add_state_atl13(a);
                if (states == 0) {
                    free_at_l13(a);
                    return nullptr;
                }
                at->second = states - 1;
                order.push_back(target);
            }
            if (add_tr_atl13_ordered(a, here, letter, at->second) == nullptr) {
                free_at_l13(a);
                return nullptr;
            }
        }
    }
    fso *copy = at_l13_to_fsobject(a);
    if (copy == nullptr)
        free_at_l13(a);
    return copy;
}

// A one-band form of a reversed automaton: band 0 of a numbering transducer (its outputs
// number one file's entries only), else the automaton itself. Null when a copy could not
// be made; *made says whether the caller frees the result.
fso *input_band(fso *f, bool *made)
{
    *made = false;
    if (f->slots.spaceDim == nullptr || f->slots.spaceDim(f) <= 1)
        return f;
    *made = true;
    return input_band_copy(f);
}

// The union of the reversed automata over their input letters, or null.
fso *reversed_union(fso *a, fso *b)
{
    bool made_a = false, made_b = false;
    fso *ia = input_band(a, &made_a);
    fso *ib = ia != nullptr ? input_band(b, &made_b) : nullptr;
    fso *joined = ia != nullptr && ib != nullptr ? union_fso(ia, ib) : nullptr;
    if (made_a)
        rm_fsobject(ia);
    if (made_b)
        rm_fsobject(ib);
    return joined;
}

fpat *merge_matchers(fpat *a, fpat *b)
{
    fpat *m = init_fpat();
    if (m == nullptr) {
        rm_fpat(a, 0);
        rm_fpat(b, 0);
        return nullptr;
    }
    if (fso *joined = union_fso(a->forward, b->forward)) {
        dl_tab *fail = init_dl_tab(FAIL_ROOM);
        uint32_t fail_count = 0;
        fso *forward = fail != nullptr ? build_forward_fso_fpat(fail, &fail_count, joined) : nullptr;
        rm_fsobject(joined);
        if (forward != nullptr) {
            forward->count++;   // the matcher's use, as every build leaves it
            m->forward = forward;
            m->fail = fail;
            m->fail_count = fail_count;
        } else {
            free_dl_tab(fail);
        }
    }
    // Without a forward machine the pair is not kept half made: nothing is found.
    if (m->forward != nullptr) {
        m->reversed = reversed_union(a->reversed, b->reversed);
        if (m->reversed != nullptr)
            m->reversed->count++;
        if (m->reversed == nullptr) {
            rm_fsobject(m->forward);
            free_dl_tab(m->fail);
            m->forward = nullptr;
            m->fail = nullptr;
            m->fail_count = 0;
        }
    }
    if (a->tokenizer != nullptr) {
        m->tokenizer = a->tokenizer;
        take_use(m->tokenizer->count);
    }
    if (a->case_semantic != nullptr) {
        m->case_semantic = a->case_semantic;
        take_use(m->case_semantic->count);
    }
    m->case_insensitive = a->case_insensitive;
    m->separator = a->separator;
    rm_fpat(a, 0);
    rm_fpat(b, 0);
    return m;
}

}  // namespace

fpat *union_fpat(fpat *first, fpat *second, int32_t force_union)
{
    if (first == nullptr || second == nullptr) {
        rm_fpat(first, 0);
        rm_fpat(second, 0);
        return nullptr;
    }
    if (force_union != 0 || !mergeable(first, second))
        return union_of_members(first, second);
    return merge_matchers(first, second);
}

fpat *union_from_file_fpat(const char *first_path, const char *second_path, int32_t force_union)
{
    if (QV_FAILED(first_path != nullptr) || QV_FAILED(second_path != nullptr))
        return nullptr;
    fpat *first = load_fpat(first_path);
    if (first == nullptr)
        return nullptr;
    fpat *second = load_fpat(second_path);
    if (second == nullptr) {
        rm_fpat(first, 0);
        return nullptr;
    }
    return union_fpat(first, second, force_union);
}

// ---------------------------------------------------------------------------------------
// Matcher list files

uint32_t parse_matcher_list_fpat(d_strings *paths, const char *text, size_t len, const char *folder)
{
    if (QV_FAILED(paths != nullptr) || QV_FAILED(text != nullptr))
        return QV_NONE;
    const size_t end = strnlen(text, len);
    uint32_t found = 0, line = 0;
    std::string path;
    for (size_t from = 0; from < end; line++) {
        const char *nl = static_cast<const char *>(memchr(text + from, '\n', end - from));
        const size_t to = nl != nullptr ? static_cast<size_t>(nl - text) : end;
        size_t n = to - from;
        if (n > FPAT_LIST_MAX_LINE) {
            QV_RAISE(QV_ERR_ERROR, "Line %u of the matcher list is longer than %u bytes\n", line + 1,
                     static_cast<unsigned>(FPAT_LIST_MAX_LINE));
            return QV_NONE;
        }
        if (n > 0 && text[from + n - 1] == '\r')
            n--;
        if (n > 0 && text[from] != '#') {
            path.clear();
            if (text[from] != '/' && folder != nullptr && folder[0] != 0) {
                path = folder;
                if (path.back() != '/')
                    path.push_back('/');
            }
            path.append(text + from, n);
            if (d_strings_add_str(paths, path.c_str()) == 0)
                return QV_NONE;
            found++;
        }
        from = to + 1;
    }
    if (end < len) {
        QV_RAISE(QV_ERR_ERROR, "Line %u of the matcher list holds a NUL byte\n", line + 1);
        return QV_NONE;
    }
    return found;
}

namespace {

// The whole list file, or false after its error.
bool read_list_file(std::string *out, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return false;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) {
        out->append(buffer, got);
        if (out->size() > LIST_MAX_BYTES) {
            fclose(f);
            QV_RAISE(QV_ERR_ERROR, "The matcher list %s is longer than %u bytes\n", path,
                     static_cast<unsigned>(LIST_MAX_BYTES));
            return false;
        }
    }
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        QV_RAISE(QV_ERR_ERROR, "Unable to read %s.\n", path);
        return false;
    }
    return true;
}

}  // namespace

fpat *union_from_list_file_fpat(const char *list_path, int32_t force_union)
{
    if (QV_FAILED(list_path != nullptr))
        return nullptr;
    std::string text;
    if (!read_list_file(&text, list_path))
        return nullptr;
    const char *slash = strrchr(list_path, '/');
    const std::string folder = slash != nullptr ? std::string(list_path, static_cast<size_t>(slash - list_path + 1))
                                                : std::string();
    d_strings *paths = init_d_strings(16);
    if (paths == nullptr)
        return nullptr;
    const uint32_t n = parse_matcher_list_fpat(paths, text.data(), text.size(), folder.c_str());
    if (n == 0)
        QV_RAISE(QV_ERR_ERROR, "The matcher list %s names no matcher\n", list_path);
    fpat *joined = nullptr;
    for (uint32_t k = 0; n != QV_NONE && k < n; k++) {
        fpat *next = load_fpat(get_at_d_strings(nullptr, paths, k));
        if (next == nullptr) {
            rm_fpat(joined, 0);
            joined = nullptr;
            break;
        }
        joined = joined == nullptr ? next : union_fpat(joined, next, force_union);
        if (joined == nullptr)
            break;
    }
    rm_d_strings(paths, 0);
    return joined;
}

