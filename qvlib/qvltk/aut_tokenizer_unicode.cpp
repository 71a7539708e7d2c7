// The standard Unicode word tokenizer: its token automaton over the UTF-8 forms of the
// word characters, and its lower-casing transducer, both made from the Unicode database.
#include "qvltk/aut_tokenizer_unicode.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvuni/unicode_db.h"
#include "qvuni/utf_convert.h"
#include "zade/alph_o.h"

namespace {

// ---------------------------------------------------------------------------------------
// Characters.

// Punctuation, symbols, separators, controls and format characters part words; letters,
// marks, digits, private use and unlisted characters make them.
bool separates(const char *category)
{
    return category[0] == 'P' || category[0] == 'S' || category[0] == 'Z' ||
        (category[0] == 'C' && (category[1] == 'c' || category[1] == 'f'));
}

// ASCII follows the query splitter and the index's case rule (letters and digits) rather
// than the database, so that a database without some ASCII lines cannot glue words.
bool is_word_character(uint32_t cp, const unicode_db *db)
{
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    if (cp >= UNICODE_DB_CODE_POINTS)
        return true;
    return !separates(get_category_unicode_db(static_cast<uint16_t>(cp), db));
}

// The range of the second byte of a well-formed character with this lead (Unicode's table
// of well-formed byte sequences); {1, 0} for a byte that leads none.
std::pair<uint32_t, uint32_t> second_bytes(uint32_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return {0x80, 0xBF};
    if (lead == 0xE0)
        return {0xA0, 0xBF};
    if (lead == 0xED)
        return {0x80, 0x9F};   // no surrogates
    if (lead >= 0xE1 && lead <= 0xEF)
        return {0x80, 0xBF};
    if (lead == 0xF0)
        return {0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {0x80, 0xBF};
    if (lead == 0xF4)
        return {0x80, 0x8F};
    return {1, 0};
}

uint32_t code_point_2(uint32_t lead, uint32_t second)
{
    return (lead & 0x1Fu) << 6 | (second & 0x3Fu);
}

uint32_t code_point_3(uint32_t lead, uint32_t second, uint32_t third)
{
    return (lead & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (third & 0x3Fu);
}

// Some builders go on without what memory refused them (a minimisation left undone, a
// pool block): f only when nothing was refused since refused was counted.
fso *whole_or_nothing(fso *f, uint64_t refused)
{
    if (qv_refused_allocations() == refused)
        return f;
    rm_fsobject(f);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The token automaton.

using transitions = std::vector<std::pair<uint8_t, uint32_t>>;   // (byte, target) by byte

// An AT_L13 grown state by state; a state is made once for each distinct list of
// transitions, so the states that read the rest of a character are shared.
struct byte_automaton {
    at_l13 *a = init_at_l13(512);
    bool ok = a != nullptr;
    std::map<transitions, uint32_t> made;

    byte_automaton() = default;
    ~byte_automaton() { free_at_l13(a); }
    byte_automaton(const byte_automaton &) = delete;
    byte_automaton &operator=(const byte_automaton &) = delete;

    uint32_t add_state()
    {
        if (!ok || add_state_atl13(a) == 0) {
            ok = false;
            return QV_NONE;
        }
        return a->nb_states - 1;
    }
    void add(uint32_t s, const transitions &list)
    {
        at_l13_cell *last = nullptr;
        for (const auto &[byte, target] : list) {
            if (!ok)
                return;
            last = add_tr_atl13_ordered_after(a, s, last, byte, target);
            ok = last != nullptr;
        }
    }
    // The state of list, made when new; QV_NONE for an empty list (no character) or when
    // memory ran out.
    uint32_t state_of(const transitions &list)
    {
        if (list.empty() || !ok)
            return QV_NONE;
        if (const auto found = made.find(list); found != made.end())
            return found->second;
        const uint32_t s = add_state();
        add(s, list);
        if (ok)
            made.emplace(list, s);
        return ok ? s : QV_NONE;
    }
};

// The transitions on the bytes first .. last, all to target.
transitions every_byte(uint32_t first, uint32_t last, uint32_t target)
{
    transitions list;
    for (uint32_t b = first; b <= last; b++)
        list.emplace_back(static_cast<uint8_t>(b), target);
    return list;
}

// For each byte that leads a word character, the state that reads the rest of it into
// word; QV_NONE for the other bytes.
std::array<uint32_t, 256> lead_states(byte_automaton &aut, const unicode_db *db, uint32_t word)
{
    std::array<uint32_t, 256> leads;
    leads.fill(QV_NONE);
    const uint32_t one_more = aut.state_of(every_byte(0x80, 0xBF, word));
    const uint32_t two_more = aut.state_of(every_byte(0x80, 0xBF, one_more));
    for (uint32_t lead = 0xC2; lead <= 0xF4; lead++) {
        const auto [first, last] = second_bytes(lead);
        transitions seconds;
        for (uint32_t b = first; b <= last; b++) {
            uint32_t rest = QV_NONE;
            if (lead <= 0xDF) {
                rest = is_word_character(code_point_2(lead, b), db) ? word : QV_NONE;
            } else if (lead <= 0xEF) {
                transitions thirds;
                for (uint32_t c = 0x80; c <= 0xBF; c++)
                    if (is_word_character(code_point_3(lead, b, c), db))
                        thirds.emplace_back(static_cast<uint8_t>(c), word);
                rest = aut.state_of(thirds);
            } else {
                rest = two_more;   // beyond the database: every character a word character
            }
            if (rest != QV_NONE)
                seconds.emplace_back(static_cast<uint8_t>(b), rest);
        }
        leads[lead] = aut.state_of(seconds);
    }
    return leads;
}

}  // namespace

fso *build_unicode_words_fso(const unicode_db *db)
{
    if (QV_FAILED(db != nullptr))
        return nullptr;
    const uint64_t refused = qv_refused_allocations();
    byte_automaton aut;
    // 0 the start, 1 a word that may go on, 2 a word's hyphens, which a word character
    // must follow for them to belong to it.
    const uint32_t start = aut.add_state(), word = aut.add_state(), hyphen = aut.add_state();
    if (!aut.ok)
        return nullptr;
    set_type_at_l13(aut.a, word, TOKEN_SIMPLE_WORD);
    const std::array<uint32_t, 256> leads = lead_states(aut, db, word);
    for (const uint32_t s : {start, word, hyphen}) {
        transitions list;
        for (uint32_t b = 1; b < 256; b++) {
            if (b == '-' && s != start)
                list.emplace_back('-', hyphen);
            else if (b < 0x80 && is_word_character(b, db))
                list.emplace_back(static_cast<uint8_t>(b), word);
            else if (leads[b] != QV_NONE)
                list.emplace_back(static_cast<uint8_t>(b), leads[b]);
        }
        aut.add(s, list);
    }
    if (!aut.ok)
        return nullptr;
    // Words loop: the defaults of a fresh AT_L13 (a minimal tree) do not hold.
    props *p = aut.a->props;
    p->tree = PROP_NO;
    p->acyclic = PROP_NO;
    p->minimal = PROP_UNKNOWN;
    p->pruned = PROP_UNKNOWN;
    if (gmnm_atl13(aut.a, GMNM_ATL13_REDUCE, nullptr, nullptr) == 0)
        return nullptr;
    at_dir_13 *dir = at_l13_to_at_dir_13(aut.a, nullptr, 0);
    fso *f = dir != nullptr ? at_dir_13_to_fsobject(dir) : nullptr;
    if (f == nullptr) {
        rm_at_dir_13(dir, 0);
        return nullptr;
    }
    f->count++;
    return whole_or_nothing(f, refused);
}

// ---------------------------------------------------------------------------------------
// The normaliser.

namespace {

// The lower case of the BMP character cp, or cp itself.
uint32_t lower_of(uint32_t cp, const unicode_db *db)
{
    const uint16_t lower = uni_tolower_char(static_cast<uint16_t>(cp), db);
    return lower != 0 ? lower : cp;
}

// Whether a character of lead (and of second, for a three-byte lead) changes.
bool block_changes(uint32_t lead, uint32_t second, const unicode_db *db)
{
    const auto [first, last] = second_bytes(lead);
    if (first > last)
        return false;
    if (lead <= 0xDF) {
        for (uint32_t b = first; b <= last; b++)
            if (lower_of(code_point_2(lead, b), db) != code_point_2(lead, b))
                return true;
        return false;
    }
    if (lead > 0xEF)
        return false;   // beyond the database
    const uint32_t from = second != 0 ? second : first, to = second != 0 ? second : last;
    for (uint32_t b = from; b <= to; b++)
        for (uint32_t c = 0x80; c <= 0xBF; c++)
            if (lower_of(code_point_3(lead, b, c), db) != code_point_3(lead, b, c))
                return true;
    return false;
}

// A TR_L143 whose outputs are strings of a dictionary alphabet. A character that may
// change is read whole before its output (its lower case or itself) is given; the bytes
// before its last output the empty string. Every other byte outputs itself at once.
struct lowering_transducer {
    tr_l143 *tr = init_tr_l143(256);
    alph_o *strings = new_alp_dic_d143_alph_o(1);
    bool ok = tr != nullptr && strings != nullptr;

    lowering_transducer()
    {
        if (!ok) {
            rm_alph_o(strings, 0);
            strings = nullptr;
            return;
        }
        add_count_alph_o(strings);   // the transducer's use; compilation takes its own
        tr->output_kind = TR_L143_OUT_ALPH_O;
        tr->out_alph = strings;
    }
    ~lowering_transducer() { free_tr_l143(tr); }
    lowering_transducer(const lowering_transducer &) = delete;
    lowering_transducer &operator=(const lowering_transducer &) = delete;

    uint32_t add_state()
    {
        if (!ok || add_state_tr_l143(tr) == 0) {
            ok = false;
            return QV_NONE;
        }
        return tr->nb_states - 1;
    }
    uint32_t letter(const std::string &text)
    {
        auto *dictionary = static_cast<alp_dic_d143 *>(strings->object);
        const uint32_t l = ok ? in_add_alp_dic_d143(nullptr, text.c_str(), dictionary) : QV_NONE;
        ok = ok && l != QV_NONE;
        return l;
    }
    uint32_t empty() const { return static_cast<const alp_dic_d143 *>(strings->object)->epsilon_letter; }
    void add(uint32_t s, uint32_t byte, uint32_t output, uint32_t target)
    {
        ok = ok && add_tr_trl143_ordered(tr, s, byte, output, target) != nullptr;
    }
};

std::string utf8_of(uint32_t cp)
{
    char bytes[4];
    return std::string(bytes, static_cast<size_t>(uni2utf8(bytes, static_cast<uint16_t>(cp))));
}

}  // namespace

fso *build_unicode_lower_case_fso(const unicode_db *db)
{
    if (QV_FAILED(db != nullptr))
        return nullptr;
    const uint64_t refused = qv_refused_allocations();
    lowering_transducer t;
    const uint32_t start = t.add_state();
    if (!t.ok)
        return nullptr;
    set_type_tr_l143(t.tr, start, TR_L143_TERMINAL);
    for (uint32_t lead = 1; lead < 256 && t.ok; lead++) {
        if (!block_changes(lead, 0, db)) {
            t.add(start, lead, t.letter(std::string(1, static_cast<char>(lead))), start);
            continue;
        }
        const uint32_t after_lead = t.add_state();
        t.add(start, lead, t.empty(), after_lead);
        const auto [first, last] = second_bytes(lead);
        for (uint32_t b = first; b <= last && t.ok; b++) {
            if (lead <= 0xDF) {
                t.add(after_lead, b, t.letter(utf8_of(lower_of(code_point_2(lead, b), db))), start);
                continue;
            }
            if (!block_changes(lead, b, db)) {
                t.add(after_lead, b, t.letter(std::string{static_cast<char>(lead), static_cast<char>(b)}), start);
                continue;
            }
            const uint32_t after_second = t.add_state();
            t.add(after_lead, b, t.empty(), after_second);
            for (uint32_t c = 0x80; c <= 0xBF && t.ok; c++)
                t.add(after_second, c, t.letter(utf8_of(lower_of(code_point_3(lead, b, c), db))), start);
        }
    }
    if (!t.ok)
        return nullptr;
    // The direct-access form: one cell per byte read, and a memory image.
    fso *editable = tr_l143_to_fsobject(t.tr);
    if (editable == nullptr)
        return nullptr;
    t.tr = nullptr;   // the record's now: released with it
    mul_dir_4 *compiled = fso_to_mul_dir_4(editable, 0);
    rm_fsobject(editable);
    fso *f = compiled != nullptr ? mul_dir_4_to_fsobject(compiled) : nullptr;
    if (f == nullptr) {
        rm_mul_dir_4(compiled, 0);
        return nullptr;
    }
    f->count++;
    return whole_or_nothing(f, refused);
}

aut_tokenizer *build_unicode_aut_tokenizer(const unicode_db *db)
{
    if (QV_FAILED(db != nullptr))
        return nullptr;
    aut_tokenizer *at = init_aut_tokenizer();
    if (at == nullptr)
        return nullptr;
    at->automaton = build_unicode_words_fso(db);
    at->normaliser = at->automaton != nullptr ? build_unicode_lower_case_fso(db) : nullptr;
    if (at->normaliser == nullptr || derive_copied_bytes_aut_tokenizer(at) == 0) {
        rm_aut_tokenizer(at, 0);
        return nullptr;
    }
    return at;
}

tokenizer_o *build_unicode_tokenizer_o(const unicode_db *db)
{
    aut_tokenizer *at = build_unicode_aut_tokenizer(db);
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    return tk;
}
