// Readers of the automaton tokenizer: its configuration texts (patterns with trails, then
// compounds, contractions and known types, selected by the first byte), its binary body and
// its memory image mapped from a file. What is read cuts a few texts, so tables that let a
// search leave their arrays would show.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_io.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/token.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// One rule a line, the last with a trail. The text is both the seed of reader 0 and the base of
// every sample tokenizer, so a change here also changes the body and image seeds.
const char kPatterns[] = "[A-Za-z']+,2\n[0-9]+,4\n[.:)],5\n[ ]+,1\nMr,TRAIL,[.],2\n";

// Follows the token chain of each text from first_token to the null that ends it. The token is
// made by the tokenizer and goes back through it, so callers remove the tokenizer only afterwards.
void use_aut_tokenizer(aut_tokenizer *at)
{
    token *t = init_token_aut_tokenizer(at);
    if (t == nullptr)
        return;
    // The second text meets what sample_aut_tokenizer sets up: the trail after Mr, the contraction
    // don't, the compound New York City that extends New York, and the known type for ":)". The
    // last holds control bytes and 0xff.
    for (const char *text : {"", "Mr. Smith don't see New York City:) 42", "...", "\x01\x04\x11\x12\xff"}) {
        // Counts afresh for each text and ends the walk after 200 tokens, so tables that never
        // yield a null cannot hang the run.
        int guard = 0;
        for (token *k = first_token_aut_tokenizer(t, at, text); k != nullptr && guard < 200;
             k = next_token_aut_tokenizer(t, at, text))
            guard++;
    }
    rm_token_aut_tokenizer(at, t, 0);
}

// The patterns create the tokenizer, and the other lists are added to it, so they come second. The
// caller owns the result, which is null when the patterns are refused.
aut_tokenizer *sample_aut_tokenizer(bool contractions)
{
    TempFile patterns(reinterpret_cast<const uint8_t *>(kPatterns), strlen(kPatterns));
    aut_tokenizer *at = build_with_trail_aut_tokenizer(nullptr, patterns.path());
    if (at == nullptr)
        return nullptr;
    add_compounds_buff_aut_tokenizer(at, "New York:7:city\nNew York City:8:big\n");
    if (contractions) {
        const char lines[] = "don't:do/n't:2\n";
        TempFile file(reinterpret_cast<const uint8_t *>(lines), strlen(lines));
        add_contractions_aut_tokenizer(at, file.path());
    }
    // The doubled backslashes put the escapes themselves in the file, not the characters ':'
    // (0x3a) and ')' (0x29).
    const char known[] = "\\x3a\\x29,6\n";
    TempFile file(reinterpret_cast<const uint8_t *>(known), strlen(known));
    add_known_tokens_types_aut_tokenizer(at, file.path());
    return at;
}

}  // namespace

QV_FUZZ_TARGET(aut_tokenizer_config)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    if (s.which == 0) {
        TempFile file(s.data, s.size);
        if (aut_tokenizer *at = build_with_trail_aut_tokenizer(nullptr, file.path())) {
            use_aut_tokenizer(at);
            rm_aut_tokenizer(at, 0);
        }
        return 0;
    }
    // Readers 1 to 3 extend an existing tokenizer. It has no contractions yet, so under reader 2
    // they all come from the input.
    aut_tokenizer *at = sample_aut_tokenizer(false);
    if (at == nullptr)
        return 0;
    TempFile file(s.data, s.size);
    if (s.which == 1)
        add_compounds_aut_tokenizer(at, file.path());
    else if (s.which == 2)
        add_contractions_aut_tokenizer(at, file.path());
    else
        add_known_tokens_types_aut_tokenizer(at, file.path());
    // The adders' results are not looked at: a tokenizer whose list was refused halfway must still
    // cut texts.
    use_aut_tokenizer(at);
    rm_aut_tokenizer(at, 0);
    return 0;
}

QV_FUZZ_SEEDS(aut_tokenizer_config)
{
    sink.add(selected(0, kPatterns));
    sink.add(selected(1, "New York\nNew York City:7:city\nNew\\:York:0\n"));
    sink.add(selected(2, "don't:do/n't:2\ncan't:ca/n't:0x2\n"));
    sink.add(selected(3, "# known\n\\x3a\\x29,5\n\\x2e\\x2e,5\n"));
}

QV_FUZZ_TARGET(aut_tokenizer_body)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    MemFile in(data, size);
    if (aut_tokenizer *at = read_aut_tokenizer(in.get())) {
        use_aut_tokenizer(at);
        rm_aut_tokenizer(at, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(aut_tokenizer_body)
{
    register_qvltk_kinds();
    aut_tokenizer *at = sample_aut_tokenizer(true);
    if (at == nullptr)
        return;
    // One tokenizer is written under each stamp, so the seeds differ only in what the stamp
    // changes.
    for (int32_t date : {0, 20090210, 20081210, 20080929, 20080925, 20080403, 20050120, 20040101}) {
        set_qv_write_time_stamp(date);
        sink.add(bytes_written([&](FILE *f) { return write_aut_tokenizer(f, at) == 1; }));
    }
    // The stamp is set without naming an object and outlasts this function, so it is put back for
    // later writers.
    set_qv_write_time_stamp(0);
    rm_aut_tokenizer(at, 0);
}

// Images mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(aut_tokenizer_image)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (aut_tokenizer *at = offset_pointers_aut_tokenizer(map, extent)) {
            use_aut_tokenizer(at);
            rm_aut_tokenizer(at, 0);
        }
    });
}

QV_FUZZ_SEEDS(aut_tokenizer_image)
{
    register_qvltk_kinds();
    aut_tokenizer *at = sample_aut_tokenizer(false);
    if (at == nullptr)
        return;
    // Even with a single reader the input starts with a selector byte, hence selected(0, ...).
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_aut_tokenizer(f, at) > 0; })));
    rm_aut_tokenizer(at, 0);
}
