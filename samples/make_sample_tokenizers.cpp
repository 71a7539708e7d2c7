// Writes the two tokenizer files the sample collection is indexed and queried with: a word
// tokenizer that cuts at blanks and punctuation but keeps "-" inside words, so that the
// Boolean terms of bol: fields ("xybt-topic-x104...") stay whole (OUT.tkzo), and a sentence
// tokenizer that ends sentences at '.', '!' and '?' (OUT.stkzo). Usage: make_sample_tokenizers OUT
#include <cstdio>
#include <string>

#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"

namespace {

// Every ASCII byte that is neither a letter, a digit nor "-" separates words.
bool write_class_file(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    for (int c = 1; c < 128; c++) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!word)
            std::fprintf(file, "3:0x%x\n", c);
    }
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: make_sample_tokenizers OUT  (writes OUT.tkzo and OUT.stkzo)\n", stderr);
        return 2;
    }
    if (register_qvltk_kinds() != 1)
        return 1;
    const std::string out = argv[1];
    const std::string classes = out + ".classes";
    if (!write_class_file(classes)) {
        std::fprintf(stderr, "Cannot write %s\n", classes.c_str());
        return 1;
    }
    utkize *record = build_utkize(classes.c_str());
    std::remove(classes.c_str());
    tokenizer_o *words = record != nullptr ? utkize_to_tokenizer_o(record) : nullptr;
    if (words == nullptr || save_tokenizer_o_utkize(words, (out + ".tkzo").c_str()) != 1) {
        std::fprintf(stderr, "Cannot write %s.tkzo\n", out.c_str());
        return 1;
    }
    rm_tokenizer_o(words, 0);

    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".,!,?", ",");
    if (sentences == nullptr || save_sentence_tkzo((out + ".stkzo").c_str(), sentences) != 1) {
        std::fprintf(stderr, "Cannot write %s.stkzo\n", out.c_str());
        return 1;
    }
    rm_sentence_tkzo(sentences, 0);
    return 0;
}
