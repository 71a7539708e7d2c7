// Fuzz targets of the grammar tokenizer: its body, the tokenizer object read by kind tag,
// its configuration text and its memory image.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Runs the tokenizer over an empty text, a fixed one and the input, with a single token that is
// started afresh for each text. The token comes from the tokenizer and goes back through it; the
// tokenizer itself stays the caller's to release.
void cut_all(tokenizer_o *tk, const std::string &input)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    for (const char *text : {"", "Mr. Smith's e.g. www.x.org 3,5 -- don't!", input.c_str()})
        for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
            (void)f_token_word(k);
    rmToken_tokenizer_o(tk, t, 0);
}

// Takes over gt, which is null when a reader refused its bytes. Once wrapped, gt goes with the
// wrapper's release; only when wrapping fails is it released directly.
void cut_and_release(gram_tokenizer *gt, const std::string &input)
{
    if (gt == nullptr)
        return;
    tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);
    if (tk == nullptr) {
        rm_gram_tokenizer(gt, 0);
        return;
    }
    cut_all(tk, input);
    rm_tokenizer_o(tk, 0);
}

// Settings that name files are kept out: a fuzzed path could name a device that never ends.
std::string without_file_settings(std::string text)
{
    // Overwriting the key's first letter, ABREV=x to #BREV=x, stops the key from matching and
    // keeps the text's length. It hits every occurrence, in mid-line too. A new setting that opens
    // a file needs its key in this list.
    for (const char *key : {"ABREV=", "CASE_SEMANTIC="})
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            text[at] = '#';
    return text;
}

const char kConfig[] = "ALPHABETIC=[a-zA-Z]\nSEPERATOR=[.,!?'-]\nDIGIT=[0-9]\nLANGUAGE=english\n";

}  // namespace

// 0 the body, 1 a tokenizer object by kind tag, 2 a configuration text.
QV_FUZZ_TARGET(gram_tokenizer)
{
    register_qvltk_kinds();   // start-up of a program with tokenizers; idempotent
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    // The same bytes serve twice: as the stored form to read and, if that is accepted, as a text
    // to cut.
    const std::string input = qv_fuzz::text_of(s.data, s.size);
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        cut_and_release(read_gram_tokenizer(in.get()), input);
    } else if (s.which == 1) {
        MemFile in(s.data, s.size);
        if (tokenizer_o *tk = read_tokenizer_o(in.get())) {
            cut_all(tk, input);
            rm_tokenizer_o(tk, 0);
        }
    } else {
        // Only the copy given to the reader is altered; the text cut afterwards is the raw input.
        // config is declared before the MemFile over its bytes and so outlives it.
        const std::string config = without_file_settings(input);
        MemFile in(reinterpret_cast<const uint8_t *>(config.data()), config.size());
        cut_and_release(read_ascii_gram_tokenizer(in.get()), input);
    }
    return 0;
}

QV_FUZZ_SEEDS(gram_tokenizer)
{
    register_qvltk_kinds();
    MemFile config(reinterpret_cast<const uint8_t *>(kConfig), sizeof kConfig - 1);
    gram_tokenizer *gt = read_ascii_gram_tokenizer(config.get());
    if (gt == nullptr)
        return;
    // kConfig names no abbreviation file, so a one-entry list is built by hand. The first state is
    // added before the path that starts from state 0; if either the table or the state fails, the
    // samples go out without abbreviations.
    at_l13 *a = init_at_l13(20);
    if (a != nullptr && add_state_atl13(a) != 0) {
        add_path_tree_atl13(a, 0, "Mr.", 5);
        gt->abbreviations = at_l13_to_fsobject(a);
        if (gt->abbreviations != nullptr)
            gt->abbreviations->count++;
    }
    set_glue_dashes_gram_tokenizer(gt);
    gt->count = 1;   // this function's own use, so the wrapper's release leaves it
    // Each stamp gives two samples, the body for branch 0 and the tagged object for branch 1. The
    // wrapper is made and released in each round, while gt has to last for the next one.
    for (int32_t date : {0, 20040101}) {
        set_qv_write_time_stamp(date);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_gram_tokenizer(f, gt) == 1; })));
        tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);
        sink.add(selected(1, bytes_written([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; })));
        rm_tokenizer_o(tk, 0);
    }
    set_qv_write_time_stamp(0);
    sink.add(selected(2, kConfig));
    sink.add(selected(2, "ALPHABETIC=[^ ]\r\nSEPERATOR=|\nDIGIT=\nLANGUAGE=xx\nnoise\n"));
    rm_gram_tokenizer(gt, 0);
}

// The record's image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(gram_tokenizer_image)
{
    register_qvltk_kinds();
    // The record is used where it is mapped, so all work on it stays inside the callback, its
    // release included.
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (gram_tokenizer *gt = offset_pointers_gram_tokenizer(map, extent)) {
            token *t = init_token();
            if (t != nullptr)
                for (token *k = first_token_gram_tokenizer(t, gt, "Mr. Smith's e.g. www.x.org 3,5!"); k != nullptr;
                     k = next_token_gram_tokenizer(t, gt, "Mr. Smith's e.g. www.x.org 3,5!"))
                    (void)f_token_word(k);
            rm_token(t, 0);
            rm_client_shmem_gram_tokenizer(gt);
        }
    });
}

QV_FUZZ_SEEDS(gram_tokenizer_image)
{
    register_qvltk_kinds();
    MemFile config(reinterpret_cast<const uint8_t *>(kConfig), sizeof kConfig - 1);
    gram_tokenizer *gt = read_ascii_gram_tokenizer(config.get());
    if (gt == nullptr)
        return;
    // Written before the abbreviations are attached, so that one image has none and the later one
    // can have an entry.
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_gram_tokenizer(f, gt) != 0; })));
    at_l13 *a = init_at_l13(20);
    if (a != nullptr && add_state_atl13(a) != 0) {
        add_path_tree_atl13(a, 0, "Mr.", 5);
        fso *listed = at_l13_to_fsobject(a);
        // Unlike in the body's seeds, the list is first converted to the at_dir_13 form. gt keeps
        // the converted one, and the source is released below.
        gt->abbreviations = listed != nullptr ? at_l13_fso_to_at_dir_13_fso(listed) : nullptr;
        if (gt->abbreviations != nullptr)
            gt->abbreviations->count++;
        rm_fsobject(listed);
    }
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_gram_tokenizer(f, gt) != 0; })));
    rm_gram_tokenizer(gt, 0);
}
