// The Korean segment counter over outside corpus bytes: a buffer and the same bytes as a
// stream must count the same keys, and the frequency list is written for every count. The
// frequency list reader takes any bytes, seeded by the counter's own lists.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_build.h"
#include "qvcjk/korean/k_mdic_tools.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvstd/file_cookies.h"
#include "qvuni/u_tokenizer.h"
#include "zade/lset.h"

using qv_fuzz::MemFile;
using qv_fuzz::TempFile;

namespace {

// Built once: the counter borrows it and never changes it.
u_tokenizer_o *shared_tokenizer()
{
    static u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(false);
    return tokenizer;
}

}  // namespace

QV_FUZZ_TARGET(k_freq_corpus)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    u_tokenizer_o *tokenizer = shared_tokenizer();
    if (tokenizer == nullptr)
        return 0;
    k_freq_counter *from_buffer = init_k_freq_counter(tokenizer, nullptr, 85, 64);
    k_freq_counter *from_stream = init_k_freq_counter(tokenizer, nullptr, 85, 64);
    MemFile corpus(data, size);
    if (from_buffer != nullptr && from_stream != nullptr && corpus.get() != nullptr &&
        count_text_k_freq_counter(from_buffer, reinterpret_cast<const char *>(data), size) == 1 &&
        count_file_k_freq_counter(from_stream, corpus.get()) == 1) {
        if (nb_keys_k_freq_counter(from_buffer) != nb_keys_k_freq_counter(from_stream))
            abort();   // the two readers cut lines differently
        if (FILE *sink = fopen("/dev/null", "w"); sink != nullptr) {
            write_k_freq_counter(sink, from_buffer);
            p_fclose(sink);
        }
    }
    rm_k_freq_counter(from_buffer);
    rm_k_freq_counter(from_stream);
    return 0;
}

QV_FUZZ_SEEDS(k_freq_corpus)
{
    // 가나다 다는 갑니다 in UTF-8, with CR LF, an empty line and no final LF.
    sink.add("\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4 \xEB\x8B\xA4\xEB\x8A\x94\r\n\n\xEA\xB0\x91\xEB\x8B\x88\xEB\x8B\xA4");
    sink.add("abc \xEB\x8B\xA4\xEB\x8A\x94 \xE6\xBC\xA2\xE5\xAD\x97\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\n\xFF\xEB\x8B\n");
}

namespace {

// The list reader replaces the dictionary's frequencies whole: one tokenizer serves every input.
u_tokenizer_o *list_tokenizer()
{
    static u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(false);
    return tokenizer;
}

}  // namespace

QV_FUZZ_TARGET(k_freq_list)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    u_tokenizer_o *tokenizer = list_tokenizer();
    TempFile list(data, size);
    if (tokenizer == nullptr || !list.ok() || add_freq_k_u_tokenizer_o(tokenizer, list.path()) != 1)
        return 0;
    const k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    if (d == nullptr || d->nb_freqs != nb_elts_lset(d->freq_set))
        abort();   // every line's segment has its frequency
    return 0;
}

QV_FUZZ_SEEDS(k_freq_list)
{
    register_qvcjk_kinds();
    u_tokenizer_o *tokenizer = shared_tokenizer();
    if (tokenizer == nullptr)
        return;
    // 가나다 다는 갑니다, then a mixed line, counted and written as the counter writes its list.
    for (const char *corpus : {"\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4 \xEB\x8B\xA4\xEB\x8A\x94\n\xEA\xB0\x91\xEB\x8B\x88\xEB\x8B\xA4",
                               "abc \xEB\x8B\xA4\xEB\x8A\x94 \xE6\xBC\xA2\xE5\xAD\x97\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\n"}) {
        k_freq_counter *counter = init_k_freq_counter(tokenizer, nullptr, 85, 64);
        if (counter != nullptr && count_text_k_freq_counter(counter, corpus, strlen(corpus)) == 1)
            sink.add(qv_fuzz::bytes_written([counter](FILE *f) { return write_k_freq_counter(f, counter) == 1; }));
        rm_k_freq_counter(counter);
    }
    sink.add(qv_fuzz::utf16_high_first(u"99999999999999999999,\uAC00,\n7,\n,,\n"));
}
