// Fuzz targets of the mixed-script and UTF-8 character tokenizers: their bodies through
// the readers, the mixed-script memory image relocated where it lies, and the cutting of
// arbitrary bytes as text.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/unitok_support.h"
#include "qvcjk/unitkzo/unitkzo.h"
#include "qvcjk/unitok/unitok.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

const char kText[] = "\xE4\xB8\xAD" "abc 12\xE6\x96\x87 def\x80\xFF \xEF\xBC\xA1";

// Every token of the text; a token outside it stops the run.
void cut_checked(tokenizer_o *tk, const std::string &text)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, text.c_str()))
        if (k->start < 0 || k->end < k->start || static_cast<size_t>(k->end) >= text.size())
            __builtin_trap();
    rmToken_tokenizer_o(tk, t, t->owner);
}

}   // namespace

// 0: a tokenizer file through the universal reader; 1: outside text through a unitok;
// 2: outside text through a unitkzo.
QV_FUZZ_TARGET(unitok)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    const std::string bytes = qv_fuzz::text_of(s.data, s.size);
    if (s.which != 0) {
        static tokenizer_o *mixed = unitok_support::unitok_tokenizer();
        static tokenizer_o *chars = unitkzo_to_tokenizer_o(init_unitkzo());
        tokenizer_o *tk = s.which == 1 ? mixed : chars;
        if (tk != nullptr)
            cut_checked(tk, std::string(bytes.c_str()));   // up to the first NUL, as callers pass it
        return 0;
    }
    qv_fuzz::MemFile in(s.data, s.size);
    tokenizer_o *tk = universal_read_tokenizer_o(in.get());
    if (tk != nullptr) {
        cut_checked(tk, kText);
        rm_tokenizer_o(tk, tk->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(unitok)
{
    register_qvcjk_kinds();
    tokenizer_o *tk = unitok_support::unitok_tokenizer(3);
    if (tk != nullptr) {
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; })));
        rm_tokenizer_o(tk, tk->owner);
    }
    sink.add(selected(1, kText));
    sink.add(selected(2, kText));
}

// The body of the character tokenizer on an empty shell, as its tag's reader does.
QV_FUZZ_TARGET(unitkzo)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::MemFile in(data, size);
    tokenizer_o *tk = init_tokenizer_o_unitkzo();
    if (tk == nullptr)
        return 0;
    if (read_tokenizer_o_unitkzo(tk, in.get()) != nullptr)
        cut_checked(tk, kText);
    rm_tokenizer_o(tk, tk->owner);
    return 0;
}

QV_FUZZ_SEEDS(unitkzo)
{
    tokenizer_o *tk = unitkzo_to_tokenizer_o(init_unitkzo());
    if (tk == nullptr)
        return;
    // What the read slot reads: the stream after the first tag.
    sink.add(bytes_written([&](FILE *f) { return write_tokenizer_o_unitkzo(tk, f) == 1; }));
    rm_tokenizer_o(tk, tk->owner);
}

// A stored memory image of a unitok relocated in place, then cutting a fixed text.
QV_FUZZ_TARGET(unitok_image)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    qv_fuzz::AlignedCopy copy(data, size);
    const image_extent extent = image_extent_of(copy.bytes(), copy.size(), 0, nullptr);
    unitok *u = offset_pointers_unitok(reinterpret_cast<const unitok *>(copy.bytes()), &extent);
    if (u == nullptr)
        return 0;
    token *t = get_token_unitok(u);
    const std::string text = kText;
    for (token *k = t != nullptr ? first_token_unitok(u, t, text.c_str()) : nullptr; k != nullptr;
         k = next_token_unitok(u, t, text.c_str()))
        if (k->start < 0 || k->end < k->start || static_cast<size_t>(k->end) >= text.size())
            __builtin_trap();
    rm_token_unitok(u, t, t != nullptr ? t->owner : 0);
    rm_unitok(u, -1);
    return 0;
}

QV_FUZZ_SEEDS(unitok_image)
{
    register_qvcjk_kinds();
    unitok *u = unitok_support::unitok_record(9);
    if (u == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return serialize_to_file_unitok(f, u) > 0; }));
    rm_unitok(u, u->owner);
}
