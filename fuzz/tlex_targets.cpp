// Readers of the lexer: its stream form (two lexers read in turn, so a reference by file
// cookie is followed), a saved file by its path, and its memory image mapped from a file.
// What is read lexes a few texts, so tables that let a walk or a look-up leave their
// arrays would show.
#include <string>

#include "fuzz_support.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

void use_tlex(const tlex *t)
{
    tlex_token *token = init_tlex_token();
    if (token == nullptr)
        return;
    for (const char *text : {"", "ab c", "x1 := y2; {note} x", "<name n=\"v\">", "\x01\x02\xff"}) {
        int guard = 0;
        for (int ok = first_token_tlex(token, text, t, nullptr); ok == 1 && guard < 100;
             ok = next_token_tlex(token, t, nullptr))
            guard++;
    }
    (void)get_token_type_tlex(t, "__text");
    rm_tlex_token(token, 0);
}

// Two states with classes, literals, outputs, codes and skipped tokens.
tlex *sample_tlex()
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);
    set_state_tlex_builder(b, 1, 0);
    set_symbol_id_tlex_builder(b, "NAME", 11);
    set_symbol_id_tlex_builder(b, "__ignore", -1);
    add_regset_tlex_builder(b, 0, "[a-z]", 0, "NAME", work);
    add_regset_tlex_builder(b, 0, "[0-9]", 0, "DIGIT", work);
    add_str_tlex_builder(b, 0, ":=", 0, "ASSIGN", "set");
    add_str_tlex_builder(b, 0, "{", 1, "__ignore", nullptr);
    add_regset_tlex_builder(b, 0, "[ ]", 0, "__ignore", work);
    add_regset_tlex_builder(b, 1, "[^}]", 1, "__ignore", work);
    add_str_tlex_builder(b, 1, "}", 0, "__ignore", "back");
    tlex *t = compile_tlex_tlex_builder(b);
    rm_tlex_builder(b, 0);
    return t;
}

}  // namespace

QV_FUZZ_TARGET(tlex)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        tlex *first = read_tlex(in.get());
        tlex *second = first != nullptr ? read_tlex(in.get()) : nullptr;
        for (tlex *t : {first, second})
            if (t != nullptr)
                use_tlex(t);
        rm_tlex(second, 0);
        rm_tlex(first, 0);
    } else {
        TempFile file(s.data, s.size);
        tlex *t = load_tlex(file.path());
        if (t != nullptr)
            use_tlex(t);
        rm_tlex(t, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(tlex)
{
    tlex *t = sample_tlex();
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_tlex(f, t) == 1 && write_tlex(f, t) == 1; })));
    sink.add(selected(1, bytes_written([&](FILE *f) {
                          return write_file_type(f, 106, TLEX_TYPE) == 1 && write_tlex(f, t) == 1;
                      })));
    rm_tlex(t, 0);
}

// Images mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(tlex_image)
{
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (tlex *t = offset_pointers_tlex(static_cast<const tlex *>(map), extent)) {
            use_tlex(t);
            rm_tlex(t, 0);
        }
    });
}

QV_FUZZ_SEEDS(tlex_image)
{
    tlex *t = sample_tlex();
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_tlex(f, t) > 0; })));
    rm_tlex(t, 0);
}
