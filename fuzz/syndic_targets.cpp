// Synonym tokenizers read from outside bytes and used on a fixed text; packed
// transformations unpacked and applied to a small parse; dictionary files read, shown and
// their entries unpacked. Seeds: the writers' bytes, cut too.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_build.h"
#include "qvqa/syndic/syndic_file.h"
#include "qvqa/syndic/syndic_parse.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvqa/syndic/syndic_trans.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;

namespace {

// Called for each input and by the seed writers as well, so both registrations are repeated many
// times in one process.
void registered()
{
    register_qvtkzo_kinds();
    register_syndic_tokenizer_kind();
}

// The synonym tokenizer wraps a UTF-8 character set tokenizer. The caller gets one object and
// gives both back with a single rm_tokenizer_o.
tokenizer_o *sample()
{
    return syndic_tokenizer_to_tokenizer_o(
        init_syndic_tokenizer(charset_tkize_to_tokenizer_o(create_utf8_charset_tkize())));
}

}  // namespace

QV_FUZZ_TARGET(syndic_tokenizer)
{
    registered();
    qv_fuzz::MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    tokenizer_o *tk = read_syndic_tokenizer_o(in.get());
    if (tk != nullptr) {
        {
            // The text ends inside an unclosed label, so the scan meets the end of the text while
            // a "<" is still open.
            const char text[] = "<PERSON> was born in <LOC";
            held_token held(tk);   // given back before the tokenizer goes
            int n = 0;
            if (token *t = held.get())
                for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr && n < 100;
                     at = next_token_tokenizer_o(tk, t, text))
                    n++;
        }
        rm_tokenizer_o(tk, tk->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(syndic_tokenizer)
{
    registered();
    if (tokenizer_o *tk = sample()) {
        const std::string bytes = bytes_written([tk](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
        sink.add(bytes);
        sink.add(bytes.substr(0, bytes.size() / 2));
        rm_tokenizer_o(tk, tk->owner);
    }
}

QV_FUZZ_TARGET(syndic_trans)
{
    // A key of three columns and a canonical side of two, the same shape as in the seeds, so the
    // packed bytes are unpacked against what they were packed from. Both vectors are declared
    // before t and outlive it, as t is handed their raw data.
    std::vector<int32_t> key = {0, 1, 2, SYNDIC_END}, can = {2, 0, SYNDIC_END};
    syndic_trans t;
    set_implicit_syndic_trans(&t, key.data(), nullptr, can.data(), nullptr, "", nullptr);
    if (unpack_syndic_trans(&t, data, size, nullptr, nullptr) == 0)
        return 0;
    syndic_parse src, dst;
    int32_t word = 7;
    // Fills columns 0, 1 and 2 with the one-word text {7}. The loop stops at 3, before the
    // SYNDIC_END that closes key.
    for (int32_t c = 0; c < 3; c++)
        set_column_at_syndic_parse(&src, c, key[c], 1, &word, 0, 0);
    // The order matters: the first call fills dst from src, and the second takes that dst and
    // writes back over src with the direction flag turned to 0.
    apply_syndic_trans(&dst, &src, &t, 1, nullptr, nullptr);
    apply_syndic_trans(&src, &dst, &t, 0, nullptr, nullptr);
    return 0;
}

QV_FUZZ_SEEDS(syndic_trans)
{
    std::vector<int32_t> key = {0, 1, 2, SYNDIC_END}, links = {1, 2, 0}, can = {2, 0, SYNDIC_END},
                         can_links = {0, 1};
    syndic_trans t;
    // Unlike the target, which passes null links, the seeds set links on both sides before
    // packing.
    set_implicit_syndic_trans(&t, key.data(), links.data(), can.data(), can_links.data(), "", nullptr);
    std::vector<uint8_t> packed;
    pack_syndic_trans(packed, &t, nullptr, nullptr);
    const std::string bytes(packed.begin(), packed.end());
    sink.add(bytes);
    // Drops the last three bytes so that the reader meets an early end. Were there fewer than
    // three, the subtraction would wrap to a huge count and substr would keep the whole string.
    sink.add(bytes.substr(0, bytes.size() - 3));
}

QV_FUZZ_TARGET(syndic_file)
{
    registered();
    qv_fuzz::MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    syndic *dic = read_syndic(in.get());
    if (dic == nullptr)
        return 0;
    // The temporary file vanishes when closed. If it can't be made, only the display is skipped
    // and the dictionary is still removed.
    FILE *out = std::tmpfile();
    if (out != nullptr) {
        display_syndic(out, dic);
        std::fclose(out);
    }
    rm_syndic(dic, dic->owner);
    return 0;
}

QV_FUZZ_SEEDS(syndic_file)
{
    registered();
    concepts *words = init_concepts();
    if (words == nullptr)
        return;
    // This function keeps its own reference on words, which it gives up in the last line, after
    // the dictionary built over them is gone.
    words->ref_count = 1;
    words->tx = init_tx_data();
    if (words->tx != nullptr) {
        words->tx->ref_count = 1;
        set_tkzo_tx_data(words->tx, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")));
    }
    qv_fuzz::TextFile entries("who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;WHO;t;[T:AFF]\n"
                              "where is city2;the city2 is here;WHERE;t;LOC\n"
                              "who1 leads2 COUNTRY3;COUNTRY3 president;WHO;t;[T:AFF]\n");
    qv_fuzz::TextFile noise("the\nis\n");
    if (syndic *dic = build_syndic(words, entries.path(), noise.path())) {
        const std::string bytes = bytes_written([dic](FILE *f) { return write_syndic(f, dic) == 1; });
        sink.add(bytes);
        // A second seed cut 40 bytes short, so that the end of the dictionary is missing while its
        // beginning still reads well.
        sink.add(bytes.substr(0, bytes.size() - 40));
        rm_syndic(dic, dic->owner);
    }
    rm_concepts(words, words->owner);
}
