// Fuzz targets of the Korean dictionary tokenizer: its body (through a stream, or a
// tokenizer file loaded by its tag) and the tokenization of arbitrary UCS-2 text in coarse
// and fine grain.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvuni/u_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Every token of text in both grains, with the roots and analyses of each; the walk ends
// within the text.
void tokenize(u_tokenizer_o *tokenizer, const uint16_t *text)
{
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    d_ustring *roots = init_d_ustring(16);
    d_ustring *labels = init_d_ustring(16);
    dl_tab *positions = init_dl_tab(16);
    // The token and its buffers are shared by both rounds, and the releases below run even when
    // one of these allocations failed and the walk was skipped.
    if (token != nullptr && roots != nullptr && labels != nullptr && positions != nullptr)
        for (int32_t fine : {0, 1}) {
            // The grain is a setting of the tokenizer, not of the token, so it is chosen before
            // first_token starts the walk over the text again.
            set_korean_fine_grain_u_tokenizer_o(tokenizer, fine);
            for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, text); t != nullptr;
                 t = next_token_u_tokenizer_o(tokenizer, token, text)) {
                get_roots_utoken(roots, t, tokenizer);
                analyze_korean_token_utkzo(positions, labels, t, tokenizer);
            }
        }
    // The second round leaves fine grain on. A shared tokenizer outlives this call, so it is put
    // back to 0 for its next user.
    set_korean_fine_grain_u_tokenizer_o(tokenizer, 0);
    free_dl_tab(positions);
    free_d_ustring(labels);
    free_d_ustring(roots);
    if (token != nullptr)
        rm_token_u_tokenizer_o(tokenizer, token, 0);
}

// One tokenizer for the text runs, built once: building its Latin tokenizer is slow.
u_tokenizer_o *shared_tokenizer()
{
    // Made on the first call and kept for the whole process, so callers must not remove it. A null
    // result is kept too, hence the test at the call.
    static u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(true);
    return tokenizer;
}

}   // namespace

QV_FUZZ_TARGET(k_utkzo)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        // One unit more than the input fills, all zero, so the text is always terminated: tokenize
        // gets no length. An odd last byte is dropped, so 5 bytes give 3 units, 2 copied and a
        // final 0.
        std::vector<uint16_t> units(s.size / 2 + 1, 0);
        memcpy(units.data(), s.data, s.size / 2 * 2);
        if (u_tokenizer_o *tokenizer = shared_tokenizer(); tokenizer != nullptr)
            tokenize(tokenizer, units.data());
        return 0;
    }
    u_tokenizer_o *tokenizer = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return readO_spkmdic_tokenizer(in); },
        [](const char *path) { return load_u_tokenizer_o(path); });
    if (tokenizer != nullptr) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            // Writing goes through the tokenizer's own slot, which fits whatever kind was loaded
            // and may be empty.
            if (tokenizer->slots.write != nullptr)
                tokenizer->slots.write(sink, tokenizer);
            p_fclose(sink);
        }
        const std::u16string text = u"abc \uB2E4\uB294 \u6F22\u5B57\uAC00\uB098\uB2E4 \uB77C, x1 \uAC11\uB2C8\uB2E4";
        // Loading by tag can yield another kind of tokenizer, while tokenize makes calls meant for
        // the Korean one, so the type is tested first.
        if (tokenizer->type == static_cast<int32_t>(SPKMDIC_TOKENIZER_TAG))
            tokenize(tokenizer, reinterpret_cast<const uint16_t *>(text.c_str()));
    }
    rm_u_tokenizer_o(tokenizer, 0);
    return 0;
}

QV_FUZZ_SEEDS(k_utkzo)
{
    register_qvcjk_kinds();
    for (bool with_latin : {false, true}) {
        u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(with_latin);
        if (tokenizer == nullptr)
            continue;
        // The same tokenizer is stored twice: as a bare body for choice 0 and as a tagged file for
        // choice 1.
        sink.add(selected(0, bytes_written([&](FILE *f) { return writeO_spkmdic_tokenizer(f, tokenizer) == 1; })));
        sink.add(selected(1, file_written([&](const char *path) { return save_u_tokenizer_o(path, tokenizer) == 1; })));
        rm_u_tokenizer_o(tokenizer, 0);
    }
    const std::u16string text = u"abc \uB2E4\uB294 \u6F22\u5B57\uAC00\uB098\uB2E4\u3002 \uB77C, x1 \uAC11\uB2C8\uB2E4";
    // The units go out in memory order without a terminator, matching the target, which copies
    // them back with memcpy and adds the zero itself.
    sink.add(selected(2, std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2)));
}
