// utf8_build_common: pieces shared by the UTF-8 word-list builders (see the header).
#include "qvcjk/chinese/utf8_build_common.h"

#include <cstring>
#include <unordered_set>

#include "qvcjk/chinese/build_workdir.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvstd/file_cookies.h"

namespace {

constexpr uint32_t kWordListBlock = 65536;   // lines per block of the numbered list
constexpr int32_t kRegexFinalType = 5;       // final type of a compiled expression

}  // namespace

void utf8_build_infos::add(const std::string &info)
{
    // emplace leaves an existing entry alone while infos grows regardless. Adding A, B, A gives
    // three infos with A still numbered 0, and the next new string gets 3, its index in infos.
    ids.emplace(info, static_cast<uint32_t>(infos.size()));
    infos.push_back(info);
}

uint32_t utf8_build_infos::id_of(const std::string &info)
{
    // The size of infos is the number offered, taken only when the string is new; the push_back
    // then keeps each number equal to its index.
    auto [it, added] = ids.emplace(info, static_cast<uint32_t>(infos.size()));
    if (added)
        infos.push_back(info);
    return it->second;
}

size_t last_comma_utf8_build(const char *line, size_t length)
{
    // k stays one past the byte it tests, so the unsigned count can stop at 0. "a,b,7" gives 3,
    // its second comma; "abc" also gives 3, but there this equals the length and means none.
    for (size_t k = length; k > 0; k--)
        if (line[k - 1] == ',')
            return k - 1;
    return length;
}

int next_utf8_build_line(const char *buffer, size_t size, size_t *offset, utf8_build_line *line)
{
    size_t at = *offset;
    // For "ab,1\r\n\r\ncd" the first call gives start 0, length 4, comma 2 and moves the offset to
    // 6; the second skips the empty line and gives start 8, length 2 and comma 2, that is, no
    // comma.
    while (at < size) {
        const void *lf = memchr(buffer + at, '\n', size - at);
        const size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char *>(lf) - buffer) : size;
        size_t last = end;
        while (last > at && buffer[last - 1] == '\r')
            last--;
        const size_t start = at;
        at = end < size ? end + 1 : size;
        if (last == start)
            continue;
        line->start = start;
        line->length = last - start;
        line->comma = last_comma_utf8_build(buffer + start, line->length);
        *offset = at;
        return 1;
    }
    *offset = at;
    return 0;
}

bool read_all_utf8_build(FILE *file, std::string &out)
{
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0)
        out.append(block, n);
    // fread returns 0 at the end and on an error alike; only ferror tells them apart. What was
    // read before an error stays in out.
    return ferror(file) == 0;
}

bool read_list_utf8_build(const char *path, std::string &out)
{
    if (path == nullptr || path[0] == 0)
        return false;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    const bool ok = read_all_utf8_build(file, out);
    p_fclose(file);
    return ok;
}

void put_numbered_utf8_build(std::string &out, const std::string &key, uint32_t id)
{
    // The key a\b with number 7 is written as a\\b,7. Commas in the key need no escape, since the
    // last one on the line is always the one put before the number.
    for (char c : key) {
        if (c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(',');
    out += std::to_string(id);
    out.push_back('\n');
}

void utf8_build_groups::add(const std::string &k, const std::string &info, utf8_build_infos &numbers,
                            std::string &numbered)
{
    // Only neighbouring lines join: x,1 and x,2 give the key x with infos 1,2, but an x after
    // another key starts a second group and so a second numbered line. The caller has to call
    // finish after the last line, or the open group is lost.
    if (open && k == key) {
        infos.push_back(',');
        infos += info;
        return;
    }
    finish(numbers, numbered);
    key = k;
    infos = info;
    open = true;
}

void utf8_build_groups::finish(utf8_build_infos &numbers, std::string &numbered)
{
    // The number belongs to the whole joined string, so two keys with the same infos in the same
    // order share it. Clearing open makes a second finish do nothing.
    if (open)
        put_numbered_utf8_build(numbered, key, numbers.id_of(infos));
    open = false;
}

std::string first_of_each_key_utf8_build(const std::string &numbered)
{
    std::string kept;
    std::unordered_set<std::string> seen;
    for (size_t start = 0; start < numbered.size();) {
        size_t end = numbered.find('\n', start);
        if (end == std::string::npos)
            end = numbered.size();
        const size_t comma = start + last_comma_utf8_build(numbered.data() + start, end - start);
        // Keys are compared in their escaped form, which is enough because equal keys are escaped
        // alike. A line without a comma counts as a key in full.
        if (seen.insert(numbered.substr(start, comma - start)).second) {
            kept.append(numbered, start, end - start);
            kept.push_back('\n');
        }
        start = end + 1;
    }
    return kept;
}

bool write_work_file_utf8_build(const build_workdir &work, const char *base, const std::string &text)
{
    FILE *out = open_file_build_workdir(&work, base, nullptr, "wb");
    if (out == nullptr)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    // The close stands first so that the file is closed after a short write too.
    return p_fclose(out) == 0 && ok;
}

fso *minimal_of_utf8_build(fso *f)
{
    // Minimises f in place before the copy is taken. The caller must drop its pointer to f
    // whatever the result.
    gmnm_fso(f, 1, nullptr, nullptr, nullptr);
    fso *g = prune_fso(f, PRUNE_INTO_RESULT);
    rm_fsobject(f);
    return g;
}

fso *united_of_utf8_build(fso *a, fso *b)
{
    // With one side null the other comes back as it is, neither copied nor minimised; two nulls
    // give null.
    if (a == nullptr || b == nullptr)
        return a != nullptr ? a : b;
    fso *u = union_fso(a, b);
    // The operands go before the result is looked at, so they are used up even when the union
    // fails.
    rm_fsobject(a);
    rm_fsobject(b);
    return u != nullptr ? minimal_of_utf8_build(u) : nullptr;
}

fso *numbered_automaton_utf8_build(const build_workdir &work, const char *base)
{
    FILE *file = open_file_build_workdir(&work, base, nullptr, "rb");
    if (file == nullptr)
        return nullptr;
    // The last ',' ends the key, so that a key holding ',' stays whole.
    at_l13 *a = dicnum_aut(file, ',', kWordListBlock, DICT_WORD_LAST_SEP);
    p_fclose(file);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    // Once the conversion succeeds, a belongs to f; it is freed here only when no f took it over.
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

void type_finals_utf8_build(fso *f, uint32_t id)
{
    const uint32_t states = nbStates_fsobject(f);
    // Id 4 yields type 5, the plain final type itself, so a second call with another id would
    // retype those states. Each expression has to be typed on its own, before it is united with
    // others.
    for (uint32_t s = 0; s < states; s++)
        if (stateType_fsobject(f, s) == kRegexFinalType)
            setStateType_fsobject(f, s, static_cast<int32_t>(id + 1));
}
