// cjk_detect: language and encoding of an undeclared CJK text by byte-order mark, escape
// sequences, pair statistics over the language-map tables and Unicode ranges.
#include "zade/japanese_encoding/cjk_detect.h"

#include <cstring>

#include "qvstd/d_ustring.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/static_hash_string.h"

namespace {

constexpr uint16_t kByteOrderMark = 0xFEFF;
// The unit after this one starts the lookup key; the ESC itself is never part of a key.
constexpr uint16_t kEscape = 27;

// 100 × x / base in single precision, as the rules compare it; 0 over an empty base.
float percent_of(uint32_t x, uint32_t base)
{
    // The zero result for an empty base makes threshold tests such as >= 1.0f fail instead of
    // dividing by zero. With x = 3 and base = 200 the result is 1.5.
    return base != 0 ? 100.0f * static_cast<float>(x) / static_cast<float>(base) : 0.0f;
}

// On a tie, including 0 against 0, the encoding is left as the caller set it. get_lang relies on
// this: it still sees CJK_ENC_UNDETERMINED and goes on to the Unicode ranges, dropping the
// language returned here.
int32_t choose_japanese(int32_t *encoding, const cjk_pair_counts *n)
{
    if (n->sjs < n->euc)
        *encoding = CJK_ENC_EUC_JP;
    else if (n->sjs > n->euc)
        *encoding = CJK_ENC_SHIFT_JIS;
    return CJK_LANG_JAPANESE;
}

// hira is counted over known pairs of any language set while the base is cjk alone, so the share
// can pass 100. With cjk = 50 and hira = 5 it is exactly 10 and the test holds, provided euc also
// beats both Chinese counts.
int32_t choose_chinese(int32_t *encoding, const cjk_pair_counts *n)
{
    // Many EUC-JP hiragana among pairs common to all three: Japanese after all.
    if (n->cjk > 0 && percent_of(n->hira, n->cjk) >= 10.0f && n->big5 < n->euc && n->euc > n->gb)
        return choose_japanese(encoding, n);
    // Equal counts leave the encoding untouched, as in choose_japanese.
    if (n->big5 < n->gb)
        *encoding = CJK_ENC_GB;
    else if (n->big5 > n->gb)
        *encoding = CJK_ENC_BIG5;
    return CJK_LANG_CHINESE;
}

int32_t choose_korean(int32_t *encoding, const cjk_pair_counts *n)
{
    // The hiragana share needed here is 1 percent, against 10 in choose_chinese, and euc must also
    // beat both Korean counts. Both Japanese tests must come before the assignment below, which
    // always sets an encoding and so leaves no undecided case.
    if (n->cjk > 0 && percent_of(n->hira, n->cjk) >= 1.0f && n->euc > n->ksc && n->ksx < n->euc)
        return choose_japanese(encoding, n);
    // This second way to Japanese needs no hiragana, because hira covers EUC-JP pairs and says
    // nothing about Shift-JIS text.
    if (n->sjs > n->ksc && n->ksx < n->sjs)
        return choose_japanese(encoding, n);
    *encoding = n->ksc < n->high ? CJK_ENC_KOREAN_OTHER : CJK_ENC_KSC;
    return CJK_LANG_KOREAN;
}

enum class cjk_choice { chinese, japanese, korean, none };

int32_t apply_choice(cjk_choice choice, int32_t *encoding, const cjk_pair_counts *n)
{
    switch (choice) {
    case cjk_choice::chinese:
        return choose_chinese(encoding, n);
    case cjk_choice::japanese:
        return choose_japanese(encoding, n);
    case cjk_choice::korean:
        return choose_korean(encoding, n);
    case cjk_choice::none:
        break;
    }
    // Reached for none alone. The encoding is not touched, so a value set beforehand by
    // decide_lang_cjk_counts stays in force.
    return CJK_LANG_NONE;
}

// The rules when some pair belongs to fewer than all three languages; the first that holds.
cjk_choice decide_mixed(const cjk_pair_counts *n)
{
    // Upper-case names count pairs by language set, and fc, fj, fk count pairs marked frequent.
    // Shares are taken over p, which includes pairs common to all three languages, so a long run
    // of common pairs can push a real lead under a threshold.
    const uint32_t C = n->c, J = n->j, K = n->k, CJ = n->cj, CK = n->ck, JK = n->jk;
    const uint32_t fc = n->fc, fj = n->fj, fk = n->fk;
    auto p = [n](uint32_t x) { return percent_of(x, n->p); };
    // Pairs exclusive to one language are the strongest evidence, but need a strict lead, 1
    // percent of known pairs and at least one frequent pair. With C = 3, J = 1, K = 0 and fc > 0,
    // p = 200 gives 1.5 and Chinese; p = 400 gives 0.75 and the later rules decide.
    if (C > J && C > K && p(C) >= 1.0f && fc > 0)
        return cjk_choice::chinese;
    if (J > C && J > K && p(J) >= 1.0f && fj > 0)
        return cjk_choice::japanese;
    if (K > C && K > J && p(K) >= 1.0f && fk > 0)
        return cjk_choice::korean;
    // A lead of CJ leaves Chinese or Japanese. The runner-up set separates them by the language it
    // shares with CJ: CK points to Chinese, JK to Japanese. Frequent pairs come next, then
    // exclusive pairs. Once entered, this block returns, so no later rule sees the text.
    if (CJ > CK && CJ > JK && p(CJ) >= 1.0f) {
        if (CK > JK && p(CK) >= 1.0f)
            return cjk_choice::chinese;
        if (JK > CK && p(JK) >= 1.0f)
            return cjk_choice::japanese;
        if (fc > fj)
            return cjk_choice::chinese;
        if (fj > fc)
            return cjk_choice::japanese;
        if (C > 0 && J == 0 && K == 0)
            return cjk_choice::chinese;
        if (C == 0 && J > 0 && K == 0)
            return cjk_choice::japanese;
        return cjk_choice::none;
    }
    // With CJ the one non-zero set besides cjk, the block above fails only when CJ is under 1
    // percent of p. This rule picks up that case, for example CJ = 2 among p = 1000, and lets the
    // frequent counts decide.
    if (C == 0 && J == 0 && K == 0 && CK == 0 && JK == 0 && CJ > 0)
        return fc > fj ? cjk_choice::chinese : fj > fc ? cjk_choice::japanese : cjk_choice::none;
    // Same scheme for Chinese against Korean: CJ as runner-up points to Chinese, JK to Korean.
    if (CK > CJ && CK > JK && p(CK) >= 1.0f) {
        if (CJ > JK && p(CJ) >= 1.0f)
            return cjk_choice::chinese;
        if (JK > CJ && p(JK) >= 1.0f)
            return cjk_choice::korean;
        if (fc > fk)
            return cjk_choice::chinese;
        if (fk > fc)
            return cjk_choice::korean;
        if (C > 0 && J == 0 && K == 0)
            return cjk_choice::chinese;
        if (C == 0 && J == 0 && K > 0)
            return cjk_choice::korean;
        return cjk_choice::none;
    }
    if (C == 0 && J == 0 && K == 0 && CJ == 0 && JK == 0 && CK > 0)
        return fc > fk ? cjk_choice::chinese : fk > fc ? cjk_choice::korean : cjk_choice::none;
    // Here exclusive pairs are tested before the frequent counts, the reverse of the two blocks
    // above. The order shows when they disagree: J = 1, K = 0 with fk > fj gives Japanese.
    if (JK > CJ && JK > CK && p(JK) >= 1.0f) {
        if (CJ > CK && p(CJ) >= 1.0f)
            return cjk_choice::japanese;
        if (CK > CJ && p(CK) >= 1.0f)
            return cjk_choice::korean;
        if (C == 0 && J > 0 && K == 0)
            return cjk_choice::japanese;
        if (C == 0 && J == 0 && K > 0)
            return cjk_choice::korean;
        if (fj > fk)
            return cjk_choice::japanese;
        if (fk > fj)
            return cjk_choice::korean;
        return cjk_choice::none;
    }
    if (C == 0 && J == 0 && K == 0 && CJ == 0 && CK == 0 && JK > 0)
        return fj > fk ? cjk_choice::japanese : fk > fj ? cjk_choice::korean : cjk_choice::none;
    // Reached when no set has a sufficient lead. Frequent pairs then decide alone, so they need a
    // strict lead and 10 percent of p rather than 1.
    if (fc > fj && fc > fk && p(fc) >= 10.0f)
        return cjk_choice::chinese;
    if (fj > fc && fj > fk && p(fj) >= 10.0f)
        return cjk_choice::japanese;
    if (fk > fc && fk > fj && p(fk) >= 10.0f)
        return cjk_choice::korean;
    // Two equal pair sets with the third empty point to the language they share: CJ = CK = 5 and
    // JK = 0 gives Chinese. Such ties get this far because the blocks above ask for a strict lead.
    if (CJ > 0 && CJ == CK && JK == 0)
        return cjk_choice::chinese;
    if (CK > 0 && CK == JK && CJ == 0)
        return cjk_choice::korean;
    if (JK > 0 && JK == CJ && CK == 0)
        return cjk_choice::japanese;
    return cjk_choice::none;
}

// Units before the terminating 0 (or the length, whichever comes first).
uint32_t text_length(const uint16_t *units, uint32_t length)
{
    // The length is tested before the unit is read, so the buffer needs no terminator within
    // length.
    uint32_t n = 0;
    while (n < length && units[n] != 0)
        n++;
    return n;
}

// The table's info for the low bytes of units [from, from + n); QV_NONE when the key would
// pass the text's end or hold a 0 byte.
uint32_t escape_info(const uint16_t *units, uint32_t end, uint32_t from, uint32_t n, cjk_escape_lookup lookup,
                     const void *table)
{
    if (from + n > end)
        return QV_NONE;
    // Four zeroed bytes hold the longest key asked for, three bytes, and its terminator. A larger
    // n would overrun the array.
    char key[4] = {};
    for (uint32_t i = 0; i < n; i++) {
        // Only the low byte enters the key. Units before end are not 0, but one such as 0x0100 has
        // a 0 low byte and would cut the key short, hence the test.
        key[i] = static_cast<char>(units[from + i] & 0xFF);
        if (key[i] == 0)
            return QV_NONE;
    }
    return lookup(key, table);
}

// Adapts the static table to the cjk_escape_lookup signature; table must point to a
// static_hash_string.
uint32_t lookup_static_escape(const char *key, const void *table)
{
    return get_info_static_hash_string(key, static_cast<const static_hash_string *>(table));
}

}  // namespace

void count_pairs_cjk(cjk_pair_counts *counts, const uint16_t *units, uint32_t length, const cjk_langmap_tab *tables)
{
    *counts = cjk_pair_counts{};
    cjk_pair_counts &n = *counts;
    const uint32_t end = text_length(units, length);
    // The order must follow the language set codes 0 to 6, since lang indexes this array directly.
    // Code 7, no known language, has no slot and is kept out by the range test below.
    uint32_t *const by_set[7] = {&n.c, &n.j, &n.k, &n.cj, &n.ck, &n.jk, &n.cjk};   // by lang_of_pair, built once
    for (uint32_t i = 0; i < end;) {
        const uint32_t u = units[i];
        // ASCII advances by one unit, anything higher by two. One stray high byte therefore shifts
        // the pairing of the high bytes that follow until an ASCII unit read on its own restores
        // it.
        if (u <= 0x7F) {
            n.total++;
            n.one++;
            n.space1 += u == 0x20 ? 1 : 0;
            i++;
            continue;
        }
        // The pair adds 2 to total even when the second byte is missing: the two units 0x41, 0xB0
        // give a total of 3.
        const uint32_t v = i + 1 < end ? units[i + 1] : 0;   // a last first byte pairs with the 0
        n.total += 2;
        // For a first byte of 0xA1 or more, B0 A1 adds 2 to one and 1 to high, while B0 85 adds 1
        // to one and nothing to high. First bytes from 0x80 to 0xA0 add to neither.
        if (u >= 0xA1) {
            n.one++;
            if (v <= 0x7F || v >= 0xA1)
                n.one++;
            n.space2 += v == 0x20 ? 1 : 0;
            n.high += v >= 0xA1 ? 1 : 0;
        }
        // Units past one byte (UCS-2 read without its mark) have no cell: they are unknown.
        const bool inside = u <= 0xFF && v <= 0xFF;
        const int32_t lang = inside ? cjk_langmap_cell(tables->lang_of_pair, u, v, CJK_LANG_NONE) : CJK_LANG_NONE;
        const int32_t frequent =
            inside ? cjk_langmap_cell(tables->frequent_lang_of_pair, u, v, CJK_LANG_NONE) : CJK_LANG_NONE;
        const int32_t chinese =
            inside ? cjk_langmap_cell(tables->chinese_encoding, u, v, CJK_ENC_UNDETERMINED) : CJK_ENC_UNDETERMINED;
        const int32_t japanese =
            inside ? cjk_langmap_cell(tables->japanese_encoding, u, v, CJK_ENC_UNDETERMINED) : CJK_ENC_UNDETERMINED;
        const int32_t korean =
            inside ? cjk_langmap_cell(tables->korean_encoding, u, v, CJK_ENC_UNDETERMINED) : CJK_ENC_UNDETERMINED;
        if (lang >= 0 && lang < 7)
            (*by_set[lang])++;
        // p is the base of the shares in decide_mixed, so unknown pairs do not dilute them. hira
        // is counted under the same condition and never exceeds p.
        if (lang != CJK_LANG_NONE) {
            n.p++;
            n.hira += u == 0xA4 && v >= 0xA1 && v <= 0xF3 ? 1 : 0;
        }
        // These tallies do not depend on lang. The three encoding tables are read separately, so
        // one pair may count for a Chinese, a Japanese and a Korean encoding at once; within one
        // language it counts for at most one.
        n.fc += frequent == CJK_LANG_CHINESE ? 1 : 0;
        n.fj += frequent == CJK_LANG_JAPANESE ? 1 : 0;
        n.fk += frequent == CJK_LANG_KOREAN ? 1 : 0;
        n.gb += chinese == CJK_ENC_GB ? 1 : 0;
        n.big5 += chinese == CJK_ENC_BIG5 ? 1 : 0;
        n.euc += japanese == CJK_ENC_EUC_JP ? 1 : 0;
        n.sjs += japanese == CJK_ENC_SHIFT_JIS ? 1 : 0;
        n.ksc += korean == CJK_ENC_KSC ? 1 : 0;
        n.ksx += korean == CJK_ENC_KSX ? 1 : 0;
        // Since end stops at the first 0 unit, v is 0 only for a first byte that ends the text.
        if (v == 0)
            break;
        i += 2;
    }
}

int32_t decide_lang_cjk_counts(int32_t *encoding, const cjk_pair_counts *n)
{
    // The pairs common to all three are left out of this test on purpose of the split: they cannot
    // separate the languages, so decide_mixed would have nothing to work on.
    if (n->c == 0 && n->j == 0 && n->k == 0 && n->cj == 0 && n->ck == 0 && n->jk == 0) {
        // Only pairs common to all three, or none: the frequent marks decide.
        cjk_choice choice = cjk_choice::none;
        if (n->fc > n->fj && n->fc > n->fk)
            choice = cjk_choice::chinese;
        else if (n->fj > n->fc && n->fj > n->fk)
            choice = cjk_choice::japanese;
        else if (n->fk > n->fc && n->fk > n->fj)
            choice = cjk_choice::korean;
        // Set before the choice is applied, so a chosen language can still overwrite it. Pure
        // ASCII keeps this value; as it differs from CJK_ENC_UNDETERMINED, get_lang returns it
        // without trying the Unicode ranges.
        if (n->cjk == 0)
            *encoding = CJK_ENC_NOT_CJK;
        return apply_choice(choice, encoding, n);
    }
    return apply_choice(decide_mixed(n), encoding, n);
}

void fprintf_cjk_pair_counts(FILE *out, const cjk_pair_counts *n)
{
    if (out == nullptr)
        out = qv_diag_stream(QV_DIAG_OUTPUT);
    fprintf(out, "\nTOTAL CHARACTERS --- %u\n", n->total);
    fprintf(out, "2-byte character pairs %u\n", n->p);
    // Covers known pairs only, so this figure can be below the two-unit share of the total printed
    // above.
    fprintf(out, "   consisting of %u 1-byte characters\n", 2 * n->p);
    fprintf(out, "   space letters %u\n\n", n->space2);
    fprintf(out, "1-byte characters      %u\n", n->one);
    fprintf(out, "   space letters %u\n\n", n->space1);
    fprintf(out, "c%u j%u k%u cj%u ck%u jk%u cjk%u\n", n->c, n->j, n->k, n->cj, n->ck, n->jk, n->cjk);
    fprintf(out, "fc%u fj%u fk%u\n", n->fc, n->fj, n->fk);
    fprintf(out, "cgb%u cbig%u jeuc%u jsjs%u kksc%u kksx%u\n", n->gb, n->big5, n->euc, n->sjs, n->ksc, n->ksx);
    fprintf(out, "hiragana%u\n", n->hira);
}

// The encoding must hold a known value on entry, because an undecided result leaves it unchanged;
// get_lang passes CJK_ENC_UNDETERMINED and tests for it afterwards. Statistics are printed for
// verbosity 1 exactly, not for higher values.
int32_t find_lang_with_charmap(int32_t *encoding, const d_ustring *text, const cjk_langmap_tab *tables, int verbosity,
                               FILE *out)
{
    cjk_pair_counts counts;
    count_pairs_cjk(&counts, get_buff_d_ustring(text), last_c_d_ustring(text), tables);
    if (verbosity == 1)
        fprintf_cjk_pair_counts(out, &counts);
    return decide_lang_cjk_counts(encoding, &counts);
}

int32_t find_escape_sequence_by_lookup(const uint16_t *units, uint32_t length, cjk_escape_lookup lookup,
                                       const void *table)
{
    const uint32_t end = text_length(units, length);
    for (uint32_t i = 0; i < end;) {
        if (units[i] != kEscape) {
            i++;
            continue;
        }
        // The two-byte key is tried first and hides any three-byte key that begins with it. That
        // holds even when its info is 0: the longer key is then not tried and the walk moves on.
        uint32_t info = escape_info(units, end, i + 1, 2, lookup, table);
        if (info == QV_NONE)
            info = escape_info(units, end, i + 1, 3, lookup, table);
        if (info == QV_NONE || info == 0) {
            // Skips the ESC and three units whatever key length was tried. After an ESC at 10 the
            // walk resumes at 14, so another ESC at 11 to 13 is not examined.
            i += 4;
            continue;
        }
        switch (info) {
        case CJK_ESCAPE_CHINESE:
            return CJK_ENC_CNS;
        case CJK_ESCAPE_JAPANESE:
            return CJK_ENC_JIS;
        case CJK_ESCAPE_KOREAN:
            return CJK_ENC_KSC;
        default:
            // An info outside the three known ones also ends the walk, with the same value as
            // finding nothing; later escapes are not read.
            return CJK_ENC_UNDETERMINED;
        }
    }
    return CJK_ENC_UNDETERMINED;
}

int32_t find_escape_sequence(const d_ustring *text, const static_hash_string *escapes)
{
    // Without a table the result equals "nothing found", so get_lang continues with the pair
    // counts.
    if (escapes == nullptr)
        return CJK_ENC_UNDETERMINED;
    return find_escape_sequence_by_lookup(get_buff_d_ustring(text), last_c_d_ustring(text), lookup_static_escape,
                                          escapes);
}

int check_freq_c_uni(uint32_t unit)
{
    static const uint16_t frequent[30] = {0x4E00, 0x4E0A, 0x4E0D, 0x4E2D, 0x4E5F, 0x4E86, 0x4EBA, 0x4ED6, 0x4EE5, 0x5230,
                                          0x53BB, 0x53EF, 0x5404, 0x548C, 0x5728, 0x5730, 0x591A, 0x5927, 0x5C31, 0x5DF1,
                                          0x5E74, 0x6211, 0x65B0, 0x65E5, 0x662F, 0x6708, 0x6709, 0x7684, 0x7B49, 0x8981};
    // The comparison is made on the full 32-bit argument, so a value above 0xFFFF matches nothing.
    for (uint16_t value : frequent)
        if (unit == value)
            return 1;
    return 0;
}

int32_t find_lang_of_unicode(int32_t *encoding, const uint16_t *units, uint32_t length)
{
    // total is the base of the shares: units that could be CJK text. Ideographs outside the
    // frequent list enter total but not hanzi, so they lower all three shares.
    uint32_t kana = 0, hangul = 0, hanzi = 0, total = 0;
    for (uint32_t i = 0; i < length && units[i] != 0 && units[i] != 0xFFFF; i++) {
        const uint32_t u = units[i];
        // Half-width katakana lie in the 0xFF row, which the total below otherwise leaves out;
        // 0xFF64 is not taken as evidence of Japanese.
        const bool is_kana = (u >= 0x3041 && u <= 0x309E) || (u >= 0x30A1 && u <= 0x30FE) ||
                             (u >= 0xFF61 && u <= 0xFF9F && u != 0xFF64);
        const bool is_hangul = (u >= 0x3131 && u <= 0x318E) || (u >= 0xAC00 && u <= 0xD600) ||
                               (u >= 0xD700 && u <= 0xD7A3);
        const bool is_hanzi = check_freq_c_uni(u) != 0;
        kana += is_kana ? 1 : 0;
        hangul += is_hangul ? 1 : 0;
        hanzi += is_hanzi ? 1 : 0;
        const uint32_t high = u >> 8;
        // Latin units and the 0xFF row do not dilute the shares: 5 kana among 40 ASCII letters
        // give total 5 and 100 percent. Counting the three classes first keeps total at least as
        // large as each of them. A leading 0xFEFF mark adds 1.
        if (is_kana || is_hangul || is_hanzi || (high != 0x00 && high != 0xFF))
            total++;
    }
    // The lead must be strict and reach 10 percent: kana 12, hanzi 8 and total 110 give about 10.9
    // and Japanese. Equal leading counts fall through to the unknown result.
    if (kana > hangul && kana > hanzi && percent_of(kana, total) >= 10.0f) {
        *encoding = CJK_ENC_JAPANESE_UCS2;
        return CJK_LANG_JAPANESE;
    }
    if (hangul > kana && hangul > hanzi && percent_of(hangul, total) >= 10.0f) {
        *encoding = CJK_ENC_KOREAN_UCS2;
        return CJK_LANG_KOREAN;
    }
    if (hanzi > kana && hanzi > hangul && percent_of(hanzi, total) >= 10.0f) {
        *encoding = CJK_ENC_CHINESE_UCS2;
        return CJK_LANG_CHINESE;
    }
    *encoding = CJK_ENC_UCS2_UNKNOWN;
    // Unlike the pair rules, this function sets the encoding on every path, so it can serve as the
    // last step of get_lang.
    return CJK_LANG_NONE;
}

// The steps run from the most explicit evidence to the least, and the first to settle the encoding
// ends the search. CJK_ENC_UNDETERMINED in encoding is the signal to go on.
int32_t get_lang(int32_t *encoding, const d_ustring *text, const cjk_langmap_tab *tables,
                 const static_hash_string *escapes, int verbosity, FILE *out)
{
    const uint16_t *units = get_buff_d_ustring(text);
    const uint32_t length = last_c_d_ustring(text);
    // The length test keeps units[0] from being read in an empty text. A mark settles the matter
    // even if the ranges then find no language.
    if (length > 0 && units[0] == kByteOrderMark)
        return find_lang_of_unicode(encoding, units, length);
    *encoding = find_escape_sequence(text, escapes);
    // An escape gives the encoding but no language code, so callers must look at encoding even
    // when CJK_LANG_NONE is returned. When none is found, the assignment above has set the value
    // the next step needs.
    if (*encoding != CJK_ENC_UNDETERMINED)
        return CJK_LANG_NONE;
    const int32_t language = find_lang_with_charmap(encoding, text, tables, verbosity, out);
    if (*encoding != CJK_ENC_UNDETERMINED)
        return language;
    // Reached when the pair rules left the encoding open, for example Japanese with euc equal to
    // sjs. The ranges score only units above 0xFF, so a text of one byte per unit ends here as
    // CJK_ENC_UCS2_UNKNOWN with no language.
    return find_lang_of_unicode(encoding, units, length);
}
