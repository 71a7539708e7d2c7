// Readers of the word-list language identifier: its stored record (from a stream, or a
// stand-alone file through the loader) and its memory image mapped from a file. Whatever is
// read is asked for words and identifies a short text.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

void use_language_id(const language_id *lid)
{
    if (lid == nullptr)
        return;
    // The extra element keeps the buffer non-empty, with a valid address, even when longest_set is
    // 0.
    std::vector<int32_t> buffer(lid->longest_set + 1);
    for (const char *word : {"the", "le", "und", "a", ""})
        (void)identify_word_language_id(buffer.data(), word, lid, nullptr);
    // Static, so the tokenizer is built on the first call and shared by all later inputs rather
    // than rebuilt and leaked each time.
    static tokenizer_o *letters = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    lid_fast_request r{};
    r.tokenizer = letters;
    r.utf8_tokenizer = letters;
    r.max_languages = 5;
    r.confidence = 1.0f;
    r.max_words = QV_NONE;
    r.do_bilingual = 1;
    r.window_length = 15;
    lid_fast_result out{};
    (void)which_lang_fast_text_language_id("the cat le chat und the le a", lid, &r, &out);
    // The short-text call needs this tokenizer, and an identifier may come without one:
    // sample_language_id sets none.
    if (lid->short_text_tokenizer != nullptr) {
        // 2, 3 and 5 are the languages of the sample identifier; 1 is a candidate it has no words
        // for.
        const int32_t candidates[] = {2, 3, 5, 1};
        (void)get_lang_short_text_language_id("The cat, le chat.", candidates, lid);
    }
}

// "the" is listed under 2 and 5 and "a" under 2 and 3, so the sample has words shared by languages
// as well as words of a single one. The caller releases the result.
language_id *sample_language_id()
{
    return lid_words::build_identifier({{2, {"the", "a", "cat"}}, {3, {"le", "a", "chat"}}, {5, {"und", "the"}}});
}

}  // namespace

QV_FUZZ_TARGET(language_id)
{
    register_qvltk_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    language_id *lid = nullptr;
    // The stream or temporary file is gone at the end of its branch, before lid is used, so the
    // identifier must not lean on either.
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        lid = read_language_id(in.get());
    } else {
        TempFile file(s.data, s.size);
        lid = load_language_id(file.path());
    }
    use_language_id(lid);
    // lid is null when reading failed; use_language_id then returns at once, and this call gets
    // the null too.
    rm_language_id(lid, 0);
    return 0;
}

QV_FUZZ_SEEDS(language_id)
{
    register_qvltk_kinds();
    language_id *lid = sample_language_id();
    const std::string record = bytes_written([&](FILE *f) { return write_language_id(f, lid) == 1; });
    sink.add(selected(0, record));
    // The loader's seed is the same record with the file type and version written in front, which
    // the plain stream reader's seed lacks.
    sink.add(selected(1, bytes_written([&](FILE *f) {
                          return write_file_type(f, LANGUAGE_ID_VERSION, LANGUAGE_ID_TYPE) == 1;
                      }) + record));
    rm_language_id(lid, 0);
}

QV_FUZZ_TARGET(language_id_image)
{
    register_qvltk_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, const void *map, const image_extent *extent) {
        // lid is built over the mapped bytes, so it is released with rm_offset_language_id, not
        // with the rm_language_id used for identifiers read into memory.
        language_id *lid = offset_pointers_language_id(static_cast<const language_id *>(map), extent);
        use_language_id(lid);
        rm_offset_language_id(lid, nullptr);
    });
}

QV_FUZZ_SEEDS(language_id_image)
{
    register_qvltk_kinds();
    // One image without the optional tokenizer and one with it, so that both sides of the
    // short_text_tokenizer test in use_language_id are seeded.
    for (bool with_tokenizer : {false, true}) {
        language_id *lid = sample_language_id();
        // The language tokenizer's image rides inside the identifier's.
        if (with_tokenizer)
            lid->short_text_tokenizer = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
        sink.add(selected(0, file_written([&](const char *path) {
                              return create_mmapfile_direct_language_id(lid, path) == 1;
                          })));
        rm_language_id(lid, 0);
    }
}
