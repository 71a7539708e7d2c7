// rux_make_tokenizers: writes the standard tokenizers an index is built and queried with,
// made from the Unicode database of the unicode-data package. OUT.tkzo is the Unicode word
// tokenizer, an automaton tokenizer (letters, marks and digits form words, the hyphen-minus
// joins them so that Boolean terms stay whole, every other punctuation mark, symbol and
// separator parts them, its normaliser lowers letters above ASCII); OUT.stkzo the sentence
// tokenizer that ends sentences at full stops, question and exclamation marks, the
// ideographic ones included.
// Usage: rux_make_tokenizers OUT [UNICODE_DATA]
#include <cstdio>
#include <string>

#include "qvltk/aut_tokenizer_unicode.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/unicode_db.h"

namespace {

const char kUnicodeData[] = "/usr/share/unicode/UnicodeData.txt";

// . ! ? and the ideographic full stop, the full-width ! and ?, the half-width ideographic
// full stop, the Arabic question mark and the Devanagari danda.
const char kSentenceEnds[] = ".,!,?,\xE3\x80\x82,\xEF\xBC\x81,\xEF\xBC\x9F,\xEF\xBD\xA1,\xD8\x9F,\xE0\xA5\xA4";

int fail(const std::string &what)
{
    std::fprintf(stderr, "Error:  %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: rux_make_tokenizers OUT [UNICODE_DATA]  (writes OUT.tkzo and OUT.stkzo; "
                             "UNICODE_DATA is %s by default)\n", kUnicodeData);
        return 2;
    }
    if (register_qvltk_kinds() != 1)
        return 1;
    const std::string out = argv[1];
    const char *unicode_data = argc == 3 ? argv[2] : kUnicodeData;
    // The database's loader would give an empty database for a file it cannot open.
    if (FILE *probe = std::fopen(unicode_data, "r"))
        std::fclose(probe);
    else
        return fail(std::string("Cannot read the Unicode database ") + unicode_data +
                    " (the Debian package unicode-data installs it).");
    unicode_db *db = load_from_txt_unicode_db(unicode_data);
    if (db == nullptr)
        return fail(std::string("Cannot read the Unicode database ") + unicode_data + ".");
    tokenizer_o *words = build_unicode_tokenizer_o(db);
    rm_unicode_db(db, db->owner);
    if (words == nullptr)
        return fail("Cannot make the word tokenizer.");
    const int saved = save_tokenizer_o((out + ".tkzo").c_str(), words);
    rm_tokenizer_o(words, 0);
    if (saved != 1)
        return fail("Cannot write " + out + ".tkzo.");

    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(kSentenceEnds, ",");
    const int written = sentences != nullptr && save_sentence_tkzo((out + ".stkzo").c_str(), sentences) == 1;
    rm_sentence_tkzo(sentences, 0);
    return written ? 0 : fail("Cannot write " + out + ".stkzo.");
}
