// The regular-expression and calculator filters.
#include <cstring>
#include <new>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvix/client/vqa/vqa_filter.h"
#include "qvltk/tcalc.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"

namespace {

// Shared by every thread that asks the filter, so regex_accepts only reads it and does its copying
// in the engine. The automaton belongs to the filter once regex_filter_over has succeeded, and
// free_regex releases it.
struct regex_data {
    fso *aut;
    int32_t case_sensitive;
};

// Copies length bytes of text into out, through the lower-casing table when one is given,
// so the automaton and the calculator get a NUL-terminated text.
int copy_text(d_string *out, const char *text, int32_t length, const unsigned char *lower)
{
    // The input is length bytes and need not end in NUL, while the automaton and the calculator
    // take a C string, hence the copy.
    if (memcpy_d_string(out, text, static_cast<uint64_t>(length)) == 0)
        return 0;
    // The table is indexed through unsigned char because a plain char may be signed: byte 0xC9
    // would be index -55, and the cast makes it 201.
    if (lower != nullptr)
        for (int32_t i = 0; i < length; i++)
            out->buff[i] = static_cast<char>(lower[static_cast<unsigned char>(out->buff[i])]);
    return 1;
}

void free_regex(vqa_filter *filter)
{
    // data is null when the filter's setup ended early, so the automaton is reached only after the
    // test.
    auto *data = static_cast<regex_data *>(filter->data);
    if (data != nullptr)
        rm_fsobject(data->aut);
    qv_free(data);
    filter->data = nullptr;
}

// The engine is nothing but a scratch string, which regex_accepts reuses from text to text to
// avoid an allocation for each.
void *create_regex_engine(const vqa_filter *) { return init_d_string(100); }

void free_regex_engine(const vqa_filter *, void *engine) { free_d_string(static_cast<d_string *>(engine)); }

int regex_accepts(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    const auto *data = static_cast<const regex_data *>(filter->data);
    d_string *scratch = static_cast<d_string *>(engine);
    d_string *own = nullptr;
    // A caller without an engine still gets an answer: a string is made for this one call and own
    // remembers it for release. A borrowed engine leaves own null and is not freed here.
    if (scratch == nullptr && (scratch = own = init_d_string(static_cast<uint64_t>(length))) == nullptr)
        return 0;
    int accepted = 0;
    // Only the text is lower-cased; the automaton is used as it was compiled. With the flag off,
    // "Paris" is therefore looked up as "paris".
    if (copy_text(scratch, text, length, data->case_sensitive != 0 ? nullptr : get_std_tolower_tab()) != 0)
        accepted = isin_asword_det_fso(data->aut, scratch->buff) != QV_NONE ? 1 : 0;
    free_d_string(own);
    return accepted;
}

int write_regex(const vqa_filter *filter, FILE *file)
{
    const auto *data = static_cast<const regex_data *>(filter->data);
    // The order, automaton first and then the flag, is the one _read_regex_vqa_filter expects. A
    // change here needs a new version number and a branch there.
    return write_fsobject(data->aut, file) != 0 && qv_write_int32_t(file, data->case_sensitive) != 0 ? 1 : 0;
}

vqa_filter *regex_filter_over(fso *aut, int32_t case_sensitive)
{
    // The 2 is the format version that carries the case flag; version 1 had the automaton alone.
    vqa_filter *filter = _init_vqa_filter(T_REGEX_VQA_FILTER, 2);
    auto *data = static_cast<regex_data *>(qv_alloc0(sizeof(regex_data)));
    // On failure the automaton stays the caller's, and both callers release it themselves. Either
    // allocation may have worked, so both are released, with plain qv_free since the slots are not
    // set yet.
    if (filter == nullptr || data == nullptr) {
        qv_free(filter);
        qv_free(data);
        return nullptr;
    }
    data->aut = aut;
    data->case_sensitive = case_sensitive;
    filter->data = data;
    filter->free = free_regex;
    filter->create_engine = create_regex_engine;
    filter->free_engine = free_regex_engine;
    filter->should_accept = regex_accepts;
    filter->write = write_regex;
    return filter;
}

// Calculator: data is the calculator, the engine its engine and a scratch string.
struct tcalc_vqa_engine {
    // Working state that a calculation writes to, so one engine serves one thread at a time while
    // the calculator itself is shared as const.
    tcalc_engine *calculator;
    d_string *text;
    d_string *output;
};

void free_tcalc_filter(vqa_filter *filter)
{
    free_tcalc(static_cast<tcalc *>(filter->data));
    filter->data = nullptr;
}

void free_tcalc_filter_engine(const vqa_filter *, void *engine)
{
    // The engine must not be null here, as its fields are read before it is released.
    auto *own = static_cast<tcalc_vqa_engine *>(engine);
    free_tcalc_engine(own->calculator);
    free_d_string(own->text);
    free_d_string(own->output);
    qv_free(own);
}

void *create_tcalc_filter_engine(const vqa_filter *filter)
{
    // Zeroed memory lets the failure branch below hand a half-built engine to the ordinary release
    // function, with the missing parts still null.
    auto *engine = static_cast<tcalc_vqa_engine *>(qv_alloc0(sizeof(tcalc_vqa_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->calculator = init_tcalc_engine();
    engine->text = init_d_string(100);
    engine->output = init_d_string(100);
    if (engine->calculator == nullptr || engine->text == nullptr || engine->output == nullptr) {
        free_tcalc_filter_engine(filter, engine);
        return nullptr;
    }
    return engine;
}

int tcalc_accepts(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    const auto *calculator = static_cast<const tcalc *>(filter->data);
    auto *own = static_cast<tcalc_vqa_engine *>(engine);
    void *made = nullptr;
    // made is set only when the engine is created here, so a caller's engine is never released at
    // the end.
    if (own == nullptr && (own = static_cast<tcalc_vqa_engine *>(made = create_tcalc_filter_engine(filter))) == nullptr)
        return 0;
    int accepted = 0;
    // The text goes in as written, without lower-casing. One that has no explicit operator is
    // rejected before any calculation, even if the calculator could evaluate it.
    if (copy_text(own->text, text, length, nullptr) != 0 &&
        expression_uses_an_explicit_operator_tcalc(calculator, own->calculator, own->text->buff) != 0)
        accepted = calculate_tcalc(calculator, own->calculator, own->text->buff, own->output) >= 0 ? 1 : 0;
    if (made != nullptr)
        free_tcalc_filter_engine(filter, made);
    return accepted;
}

}  // namespace

vqa_filter *init_regex_vqa_filter(const char *expression)
{
    if (QV_FAILED(expression != NULL))
        return nullptr;
    // The filter starts case-insensitive, the 0 given to regex_filter_over;
    // set_case_sensitive_regex_vqa_filter changes that.
    fso *aut = regex_to_fso_treg(expression, nullptr, nullptr, nullptr);
    if (QV_FAILED(aut != NULL))
        return nullptr;
    vqa_filter *filter = regex_filter_over(aut, 0);
    if (filter == nullptr)
        rm_fsobject(aut);
    return filter;
}

void set_case_sensitive_regex_vqa_filter(vqa_filter *me, int flag)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_REGEX_VQA_FILTER))
        return;
    // Any non-zero flag is stored as 1. It takes effect from the next text, without rebuilding the
    // automaton, and is saved by write_regex.
    static_cast<regex_data *>(me->data)->case_sensitive = flag != 0 ? 1 : 0;
}

int is_case_sensitive_regex_vqa_filter(const vqa_filter *me)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_REGEX_VQA_FILTER))
        return 0;
    return static_cast<const regex_data *>(me->data)->case_sensitive;
}

vqa_filter *_read_regex_vqa_filter(FILE *file, uint32_t version)
{
    if (QV_FAILED(version == 1 || version == 2))
        return nullptr;
    fso *aut = read_fsobject(file);
    if (aut == nullptr)
        return nullptr;
    int32_t case_sensitive = 0;
    // A version 1 file ends after the automaton, so nothing more is read and the filter is
    // case-insensitive. In version 2 a missing flag fails the whole read.
    if (version == 2 && qv_try_read_int32_t(file, &case_sensitive) == 0) {
        rm_fsobject(aut);
        return nullptr;
    }
    vqa_filter *filter = regex_filter_over(aut, case_sensitive != 0 ? 1 : 0);
    if (filter == nullptr)
        rm_fsobject(aut);
    return filter;
}

vqa_filter *init_tcalc_vqa_filter()
{
    tcalc *calculator = init_tcalc();
    if (calculator == nullptr)
        return nullptr;
    vqa_filter *filter = _init_vqa_filter(T_TCALC_VQA_FILTER, 1);
    if (filter == nullptr) {
        free_tcalc(calculator);
        return nullptr;
    }
    // From here the filter owns the calculator. No write slot is set, as there is nothing to save
    // beyond the kind itself.
    filter->data = calculator;
    filter->free = free_tcalc_filter;
    filter->create_engine = create_tcalc_filter_engine;
    filter->free_engine = free_tcalc_filter_engine;
    filter->should_accept = tcalc_accepts;
    return filter;
}

// Nothing was stored, so nothing is read from the file: the calculator is simply built anew.
vqa_filter *_read_tcalc_vqa_filter(FILE *, uint32_t) { return init_tcalc_vqa_filter(); }
