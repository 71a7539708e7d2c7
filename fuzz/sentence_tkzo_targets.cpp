// Fuzz targets of the sentence tokenizer: its record, ".stkzo" files, configuration
// strings, numbered dictionaries of breaks, the memory image, and sentence cutting of
// arbitrary text in both modes.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_iteration.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

const char kText[] = "Mr. Smith said \"Stop.\" Then ''left''! And 'n more... end";

// Every sentence of the texts, with and without a maximum length in break mode.
void cut_all(const sentence_tkzo *st, const std::string &input)
{
    // One token serves every walk below, each restarted by its own first_token call. It is handed
    // back together with the st it came from, so it must go before st is released.
    sentence_token *t = get_token_sentence_tkzo(st);
    if (t == nullptr)
        return;
    for (const char *text : {"", kText, input.c_str()}) {
        for (sentence_token *s = first_token_sentence_tkzo(t, text, st, nullptr); s != nullptr;
             s = next_token_sentence_tkzo(t, text, st, nullptr))
            (void)get_buff_sentence_token(s);
        // A null word_tokenizer marks a tokenizer that cuts at breaks; only those get the second
        // walk.
        if (st->word_tokenizer == nullptr)
            for (sentence_token *s = first_token_maxlen_length_sentence_tkzo(t, text, QV_NONE, 7, st, nullptr);
                 s != nullptr; s = next_token_maxlen_length_sentence_tkzo(t, text, QV_NONE, 7, st, nullptr))
                (void)get_skipped_string_sentence_token(s);
    }
    rm_token_sentence_tkzo(t, st, 0);
}

// Takes over st, so callers can pass a reader's result straight in; null means the input was
// refused. The input that described the tokenizer is then also one of the texts it cuts.
void cut_and_release(sentence_tkzo *st, const std::string &input)
{
    if (st == nullptr)
        return;
    cut_all(st, input);
    rm_sentence_tkzo(st, 0);
}

tokenizer_o *ascii_word_tokenizer()
{
    gram_tokenizer *gt = init_gram_tokenizer();
    if (gt == nullptr)
        return nullptr;
    // Lower and upper case ASCII letters lie 32 apart, so 'a' (97) also marks 'A' (65).
    for (unsigned b = 'a'; b <= 'z'; b++)
        gt->alphabetic[b] = gt->alphabetic[b - 32] = 1;
    for (const char *p = ".,!?'\"`"; *p != '\0'; p++)
        gt->separator[static_cast<unsigned char>(*p)] = 1;
    for (unsigned b = '0'; b <= '9'; b++)
        gt->digit[b] = 1;
    // The gram tokenizer is passed into the returned object and not released here; the caller
    // releases only what it gets back.
    return gram_tokenizer_to_tokenizer_o(gt);
}

// The whole file of sentences and the word-mode iteration over the text itself.
void read_file_sentences(const std::string &input)
{
    tokenizer_o *tk = ascii_word_tokenizer();
    if (tk == nullptr)
        return;
    // The file holds all the bytes of the input, NULs included, while cut_all sees a text only up
    // to its first NUL.
    MemFile in(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    // The sentences written are not looked at, and tmpfile() removes its file on closing. If no
    // file can be made the reading is skipped, but the tokenizer is still released.
    FILE *out = tmpfile();
    if (out != nullptr) {
        tokenize_sentences_file_tokenizer_o(out, in.get(), tk);
        fclose(out);
    }
    rm_tokenizer_o(tk, 0);
}

}  // namespace

// 0 a record, 1 a ".stkzo" file, 2 a configuration string (separator first byte, then the
// string), 3 a numbered dictionary of breaks, 4 a text cut into sentences of a file.
QV_FUZZ_TARGET(sentence_tkzo)
{
    register_qvltk_kinds();
    Selected s;
    // The 5 is the number of branches below, the last being the plain else. The first argument of
    // selected() in the seeds uses the same numbering, so a new reader changes all three places.
    if (!select_reader(data, size, 5, &s))
        return 0;
    const std::string input = qv_fuzz::text_of(s.data, s.size);
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        cut_and_release(read_sentence_tkzo(in.get()), input);
    } else if (s.which == 1) {
        TempFile file(s.data, s.size, ".stkzo");
        if (file.ok())
            cut_and_release(load_sentence_tkzo(file.path()), input);
    } else if (s.which == 2) {
        // The input ",.,!" gives separator "," and configuration ".,!". An empty input gives two
        // empty strings, as substr(1) would throw on it.
        const std::string separator = input.empty() ? std::string() : input.substr(0, 1);
        const std::string config = input.empty() ? input : input.substr(1);
        cut_and_release(build_from_config_str_sentence_tkzo(config.c_str(), separator.c_str()), input);
    } else if (s.which == 3) {
        TempFile file(s.data, s.size, ".dic");
        if (file.ok())
            cut_and_release(build_from_config_fpat_sentence_tkzo(file.path()), input);
    } else {
        read_file_sentences(input);
    }
    return 0;
}

QV_FUZZ_SEEDS(sentence_tkzo)
{
    register_qvltk_kinds();
    tokenizer_o *tk = ascii_word_tokenizer();
    sentence_tkzo *word = tk != nullptr ? build_sentence_tkzo(tk) : nullptr;   // its only use
    sentence_tkzo *breaks = build_from_config_str_sentence_tkzo("\\n\\n,.,!,?", nullptr);
    if (breaks != nullptr)
        breaks->keep_breaks = 1;
    // Two stamps, two tokenizers and two forms give up to eight seeds, fewer when a tokenizer
    // could not be built.
    for (int32_t date : {0, 20041206})
        for (sentence_tkzo *st : {word, breaks}) {
            if (st == nullptr)
                continue;
            set_qv_write_time_stamp(date);
            sink.add(selected(0, bytes_written([st](FILE *f) { return write_sentence_tkzo(f, st) == 1; })));
            // A ".stkzo" file is the file type followed by the same record as choice 0, so the
            // type has to be written first, and the record is tried only if that succeeded.
            sink.add(selected(1, bytes_written([st](FILE *f) {
                                 return write_file_type(f, 1, SENTENCE_TKZO_TYPE) == 1 &&
                                        write_sentence_tkzo(f, st) == 1;
                             })));
        }
    // The stamp is not tied to any tokenizer, so it is put back to 0 before leaving; otherwise the
    // last value would stay in force for later writes.
    set_qv_write_time_stamp(0);
    rm_sentence_tkzo(word, 0);
    rm_sentence_tkzo(breaks, 0);
    // The leading "," is the separator byte that choice 2 splits off. The escapes are a backslash
    // and a letter, left for the builder to read, and the last item is a lone backslash with
    // nothing after it.
    sink.add(selected(2, std::string(",") + "\\n\\n,.,Mr.,\\"));
    sink.add(selected(2, std::string("|") + ".|?!|\\t"));
    // Besides well-formed "break,number" lines there is one with no comma and one with nothing
    // before it.
    sink.add(selected(3, ".,5\n!,5\nMr.,3\n?,5\nno comma\n,7\n"));
    sink.add(selected(4, "First line\ncontinues here. Second.\nThird \"quoted.\" without end\n"));
}

// The record's image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(sentence_tkzo_image)
{
    register_qvltk_kinds();
    const std::string input = qv_fuzz::text_of(data, size);
    // The tokenizer is set up over the mapped bytes, so it is used and let go inside the callback,
    // and through rm_client_shmem_sentence_tkzo instead of the rm_sentence_tkzo used for built or
    // read ones. A null result means the image was refused.
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (sentence_tkzo *st = offset_pointers_sentence_tkzo(map, extent)) {
            cut_all(st, input);
            rm_client_shmem_sentence_tkzo(st);
        }
    });
}

QV_FUZZ_SEEDS(sentence_tkzo_image)
{
    register_qvltk_kinds();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    sentence_tkzo *word = tk != nullptr ? build_sentence_tkzo(tk) : nullptr;   // its only use
    sentence_tkzo *breaks = build_from_config_str_sentence_tkzo(".,!,?,Mr.", nullptr);
    // This changes the matcher in place, so it has to come before the loop that writes the images.
    if (breaks != nullptr)
        atd_fpat(breaks->break_matcher);   // the direct-access forms have images
    // Writing an image succeeds with any nonzero result, whereas writing a record succeeds with
    // exactly 1.
    for (sentence_tkzo *st : {word, breaks})
        if (st != nullptr)
            sink.add(selected(0, bytes_written([st](FILE *f) { return serialize_to_file_sentence_tkzo(f, st) != 0; })));
    rm_sentence_tkzo(word, 0);
    rm_sentence_tkzo(breaks, 0);
}
