// The stop-word list readers: the stored record from a stream and the file by its path,
// each list read then looked up and written again; and lexical expressions of patterns
// turned into automata over a small lexical syntax.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvmrph/lex_to_internal.h"
#include "qvmrph/stopwords/stopwords.h"
#include "qvmrph/tests/stopwords_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "zade/alph_o.h"

using qv_fuzz::MemFile;
using qv_fuzz::TempFile;

namespace {

// Both the target and the seeds call this before they touch a list, because a list can carry an
// fso as its normalizer and the fso kinds are registered here.
void prepare_stopwords()
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();
    set_no_dicnum_trace(1);
}

// The answers are thrown away: lookup, normalizing and writing only have to come through whatever
// list was read.
void use_stopwords(const stopwords *list)
{
    // "The" beside "the" brings in the normalizer, "" is the empty key, and "x1" is the word the
    // seeds add at run time.
    for (const char *w : {"the", "The", "a", "", "x1", "of"})
        (void)isin_stopwords(w, list, nullptr);
    d_string *out = init_d_string(8);
    (void)apply_normalizer_stopwords(out, "The", list, nullptr);
    free_d_string(out);
    FILE *again = tmpfile();
    if (again != nullptr) {
        (void)write_stopwords(again, list);
        p_fclose(again);
    }
}

// Gives the list's stored bytes, or an empty string when the temporary file, the write or the
// reading back fails. With the header the bytes have the file form, without it the bare stream
// record.
std::string record_of(const stopwords *list, bool with_header)
{
    std::string bytes;
    FILE *f = tmpfile();
    if (f == nullptr)
        return bytes;
    if (with_header) {
        const int32_t header[2] = {STOPWORDS_VERSION, STOPWORDS_TYPE};
        fwrite(header, sizeof header, 1, f);
    }
    if (write_stopwords(f, list) == 1) {
        // The file began empty, so the position after writing is the whole length: 8 header bytes
        // and a record of 100 give 108.
        const long n = ftell(f);
        // A stream open for both must be repositioned between writing and reading.
        rewind(f);
        bytes.resize(static_cast<size_t>(n));
        if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            bytes.clear();
    }
    p_fclose(f);
    return bytes;
}

}  // namespace

// There is no selector byte: the same bytes go to both readers, so each one also meets the seeds
// meant for the other.
QV_FUZZ_TARGET(stopwords)
{
    prepare_stopwords();
    {
        MemFile in(data, size);
        if (stopwords *list = read_stopwords(in.get())) {
            use_stopwords(list);
            rm_stopwords(list, 0);
        }
    }
    TempFile file(data, size);
    if (file.ok())
        if (stopwords *list = load_stopwords(file.path())) {
            use_stopwords(list);
            rm_stopwords(list, 0);
        }
    return 0;
}

QV_FUZZ_SEEDS(stopwords)
{
    prepare_stopwords();
    stopwords *simple = init_simple_stopwords();
    if (simple == nullptr)
        return;
    sink.add(record_of(simple, false));
    sink.add(record_of(simple, true));
    fso *norm = stopwords_test::lower_casing_normalizer();
    stopwords *full = init_simple_stopwords();
    if (full != nullptr && norm != nullptr) {
        // From here the normalizer is released through the list, so this branch removes only the
        // list, while the other removes the two separately.
        full->normalizer = norm;   // the list's reference
        add_runtime_stopwords(full, "x1");
        sink.add(record_of(full, false));
        sink.add(record_of(full, true));
        rm_stopwords(full, 0);
    } else {
        rm_fsobject(norm);
        rm_stopwords(full, 0);
    }
    rm_stopwords(simple, 0);
}

namespace {

// The lexical syntax "#w WORD CAN V past|pres" and "#w WORD CAN N sg" over alph.
fso *small_syntax(alph_o *alph)
{
    alph_o *bands[] = {alph};
    fso *f = init_fso_from_model(1, bands, 1);
    if (f == nullptr)
        return nullptr;
    // The edges below name states 0 to 6, so the states have to exist first.
    for (int i = 0; i < 7; i++)
        addState_fsobject(f);
    auto edge = [&](uint32_t from, const char *text, uint32_t to) {
        // The fso has one band, so the address of a single letter serves as the whole label.
        const uint32_t letter = inAddString_alph_o(alph, text);
        addTrans_fsobject(f, from, &letter, to);
    };
    edge(0, "#w", 1);
    edge(1, "WORD", 2);
    edge(2, "CAN", 3);
    // The branch: "V past" runs 3, 4, 6 and "N sg" runs 3, 5, 6, so both kinds of word end in
    // state 6.
    edge(3, "N", 5);
    edge(3, "V", 4);
    edge(4, "past", 6);
    edge(4, "pres", 6);
    edge(5, "sg", 6);
    setStateType_fsobject(f, 6, 5);
    // An optional slot, called once all the edges are in.
    if (f->slots.orderTrans != nullptr)
        f->slots.orderTrans(f);
    return f;
}

}  // namespace

// The input is one label, cut at its first NUL.
QV_FUZZ_TARGET(lex_to_internal)
{
    qv_fuzz::quiet_errors();
    const std::string all = qv_fuzz::text_of(data, size);
    const std::string label = all.substr(0, all.find('\0'));
    d_string *token = init_d_string(8);
    const char *text = label.c_str();
    int state = L2I_START;
    uint32_t length = 0;
    // The bound stops a tokenizer that keeps returning tokens of length 0: a label of 3 bytes gets
    // at most 5 rounds.
    for (int guard = 0; guard <= static_cast<int>(label.size()) + 1; guard++) {
        if (next_l2i_token(token, text, &state, &length) == L2I_END || state == L2I_DONE)
            break;
        text += length;
    }
    (void)expand_mrph_abrev_string(token, label.c_str());
    alph_o *alph = init_alph_o_from_type(ALPH_DICTIONARY);
    fso *syntax = small_syntax(alph);
    if (syntax != nullptr) {
        rm_fsobject(lex_to_internal(label.c_str(), syntax));
        rm_fsobject(lex_sequence_to_internal(label.c_str(), syntax));
        // The buffer now holds what the abbreviation expansion left, so that form is converted as
        // well as the label itself.
        rm_fsobject(lex_to_internal(get_buff_d_string(token), syntax));
    }
    rm_fsobject(syntax);
    free_d_string(token);
    return 0;
}

QV_FUZZ_SEEDS(lex_to_internal)
{
    // Besides one full label there are empty parts, a missing bracket, bare forms and a doubled
    // colon; "V:past" is a path of the small syntax.
    for (const char *label : {"<went;go:V:past>", "<go>", "<:V>", "<;:V>", "<>", "<went", "went,V:past", ":V:past",
                              "#num", "_x", "went  <go:V>", "<went;go:V::past>"})
        sink.add(label);
}
