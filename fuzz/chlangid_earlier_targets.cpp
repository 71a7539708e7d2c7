// The earlier identification generations and the white-space squeezing over outside text:
// every input gives at most two answers, counted as returned, and a squeezed text always
// ends inside its 4096 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_diagnostics.h"
#include "qvcharlang/chlangid/chlangid_earlier.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// One model for the process: an English and French identifier, a letter tokenizer, the
// byte tables; no CJK information, so the CJK naming finds nothing.
const chlangid *earlier_model()
{
    static chlangid *model = [] {
        register_qvltk_kinds();
        chlangid *m = init_chlangid();
        if (m == nullptr)
            return m;
        m->eulid = lid_words::build_identifier({{2, {"the", "and", "of"}}, {3, {"le", "et", "the"}}});
        m->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
        m->eu_char = create_eu_char();
        m->control_char = create_control_char();
        return m;
    }();
    return model;
}

}  // namespace

QV_FUZZ_TARGET(chlangid_earlier)
{
    const chlangid *model = earlier_model();
    if (model == nullptr || model->eulid == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    chlangid_context *context = init_chlangid_context();
    chlangid_result *result = init_chlangid_result();
    d_string *encoding = init_d_string(16);
    d_string *language = init_d_string(16);
    if (context != nullptr && result != nullptr && encoding != nullptr && language != nullptr) {
        for (int mode = 0; mode < 4; mode++) {
            context->utf8_mode = mode & 1;
            context->do_bilingual = mode >> 1;   // the result is reused: each call empties it
            const int count = langid_chlangid_20020108(result, text.c_str(), context, model);
            if (count < 0 || count > 2 || count != nb_results_chlangid_result(result))
                abort();
        }
        if (find_char_and_lang_chlangid_20020102(encoding, language, text.c_str(), model, 1.0f) > 1 ||
            find_char_and_lang_chlangid_old(encoding, language, text.c_str(), model) != 1)
            abort();
    }
    rm_chlangid_context(context, 0);
    rm_chlangid_result(result, 0);
    free_d_string(encoding);
    free_d_string(language);
    {
        // The word counts read the bytes as a file, counted onto a sink.
        qv_fuzz::TempFile file(data, size, ".txt");
        FILE *sink = fopen("/dev/null", "w");
        if (file.ok() && sink != nullptr && test_wordstat_file_chlangid(sink, file.path(), model) != 1)
            abort();
        if (sink != nullptr)
            fclose(sink);
    }
    char squeezed[PREFORMAT_STAT_LANG_BYTES];
    preformat_stat_lang(squeezed, text.c_str());
    if (memchr(squeezed, 0, sizeof squeezed) == nullptr)
        abort();
    return 0;
}

QV_FUZZ_SEEDS(chlangid_earlier)
{
    sink.add("<html><head><title>Home</title></head><body><p>the cat and the dog of the house</p></body></html>");
    sink.add("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"><p>the and of</p>");
    sink.add("le chat et le chien de la maison, the cat and the dog of the house \t\t  \n\n end");
    sink.add("\x82\xb1\x82\xea\x82\xcd\x83\x65\x83\x58\x83\x67\x82\xc5\x82\xb7\x81\x42");
    sink.add("\xd0\xad\xd1\x82\xd0\xbe \xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 \xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82");
}
