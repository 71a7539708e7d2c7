// The synonym dictionary's records: entries, results, engines and the dictionary shell.
#include "qvqa/syndic/syndic.h"

#include <cstring>
#include <new>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

struct concept_weight {
    const char *type;
    int32_t weight;
};

constexpr concept_weight concept_weights[] = {
    {"COUNTRY", 500}, {"LOC", 400},    {"NOUNPHRASE", 100}, {"NHUM", 500},       {"ORG", 500},    {"POSITION", 500},
    {"BE", 500},      {"DET", 500},    {"OCCUPATION", 500}, {"PERSON", 500},     {"PREP", 500},   {"RELATIVE", 500},
};

template <typename Record> Record *new_record()
{
    Record *r = new (std::nothrow) Record();
    if (r == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
    return r;
}

template <typename Record> void release_record(Record *r, int32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    if (r->count > 1) {
        r->count--;
        return;
    }
    delete r;
}

}  // namespace

int is_noise_letter_syndic(int32_t letter, const syndic *dic)
{
    if (dic == nullptr || letter < 0 || static_cast<size_t>(letter) >= dic->noise_flags.size())
        return 0;
    return dic->noise_flags[static_cast<size_t>(letter)] != 0;
}

int32_t get_concept_weight_syndic(const char *type, const syndic *)
{
    if (type == nullptr)
        return 0;
    for (const concept_weight &w : concept_weights)
        if (std::strcmp(w.type, type) == 0)
            return w.weight;
    return 0;
}

syndic *init_syndic()
{
    return new_record<syndic>();
}

void rm_syndic(syndic *dic, int32_t owner)
{
    if (dic == nullptr || dic->owner != owner)
        return;
    if (dic->count > 1) {
        dic->count--;
        return;
    }
    if (dic->tokenizer != nullptr)
        rm_tokenizer_o(dic->tokenizer, dic->tokenizer->owner);
    if (dic->words != nullptr)
        rm_alph_o(dic->words, owner);
    delete dic;
}

syndic_entry *init_syndic_entry()
{
    return new_record<syndic_entry>();
}

void rm_syndic_entry(syndic_entry *e, int32_t owner)
{
    release_record(e, owner);
}

int parse_syndic_entry(syndic_entry *e, const char *line)
{
    if (line == nullptr || line[0] == '\0' || line[0] == '#')
        return 0;
    std::string fields[5];
    int n = 0;
    const char *p = line;
    for (; n < 5; n++) {
        const char *semi = n < 4 ? std::strchr(p, ';') : nullptr;
        if (n < 4 && semi == nullptr)
            return 0;
        const char *end = semi != nullptr ? semi : p + std::strcspn(p, "\r\n");
        fields[n].assign(p, end);
        if (semi == nullptr)
            break;
        p = semi + 1;
    }
    e->key = fields[0];
    e->canonical = fields[1];
    e->key_type = fields[2];
    e->trans_text = fields[3];
    e->info = fields[4];
    e->strings_made = 1;
    return 1;
}


int32_t tok_syn_entry(std::vector<int32_t> *letters, std::vector<int32_t> *links, const char *text,
                      tokenizer_o *tokenizer, alph_o *alphabet, int add)
{
    letters->clear();
    if (links != nullptr)
        links->clear();
    int32_t n = 0;
    if (text != nullptr && tokenizer != nullptr) {
        held_token held(tokenizer);
        token *t = held.get();
        std::string word;
        for (token *at = t != nullptr ? first_token_tokenizer_o(tokenizer, t, text) : nullptr; at != nullptr;
             at = next_token_tokenizer_o(tokenizer, t, text)) {
            word = get_buff_d_string(at->text);
            int32_t link = 0;
            if (!word.empty() && word.back() >= '0' && word.back() <= '9') {
                link = word.back() - '0';
                word.pop_back();
            }
            uint32_t letter = QV_NONE;
            if (alphabet != nullptr)
                letter = add ? inAddString_alph_o(alphabet, word.c_str())
                             : inString_alph_o(alphabet, word.c_str(), nullptr);
            letters->push_back(letter == QV_NONE ? SYNDIC_ABSENT : static_cast<int32_t>(letter));
            if (links != nullptr)
                links->push_back(link);
            n++;
        }
    }
    letters->push_back(SYNDIC_END);
    return n;
}
