// cstspeller: compiles a context-sensitive speller's rule configuration into a file, and
// checks text lines read from standard input with such a file, printing the suggestions of
// each line. Errors are reported on standard error and the work goes on where it can (a
// malformed rule is dropped).
// Usage: cstspeller build CONFIG OUT
//        cstspeller check FILE [-window N]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_diag.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/cstspeller/cstspeller.h"
#include "zedaziz/cstspeller/cstspeller_build.h"
#include "zedaziz/cstspeller/cstspeller_result.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

int errors_seen = 0;

void report(uint32_t code, const char *text)
{
    if (code == 0 || code == 2)
        errors_seen++;
    qv_diag(QV_DIAG_ERROR, "%s%s", text, text[0] != '\0' && text[strlen(text) - 1] == '\n' ? "" : "\n");
}

int usage()
{
    qv_diag(QV_DIAG_ERROR, "usage: cstspeller build CONFIG OUT\n       cstspeller check FILE [-window N]\n");
    return 2;
}

int build(const char *config, const char *out)
{
    cstspeller *s = build_cstspeller_from_config(config);
    if (s == nullptr) {
        qv_diag(QV_DIAG_ERROR, "cstspeller: no speller built from %s\n", config);
        return 1;
    }
    const int saved = save_cstspeller(out, s);
    rm_cstspeller(s, s->owner);
    return saved == 1 ? 0 : 1;
}

int check(const char *path, int32_t window)
{
    cstspeller *s = load_cstspeller(path);
    if (s == nullptr)
        return 1;
    cstspeller_engine *engine = init_cstspeller_engine();
    cstspeller_result *result = init_cstspeller_result();
    cstspeller_context *context = init_cstspeller_context();
    int status = engine != nullptr && result != nullptr && context != nullptr ? 0 : 1;
    if (status == 0) {
        set_cstspeller_context_window(context, window);
        // Lines come from descriptor 0; the displays go to the user output of the sink.
        FILE *in = fdopen(STDIN_FILENO, "rb");
        FILE *out = qv_diag_stream(QV_DIAG_OUTPUT);
        status = in != nullptr && out != nullptr ? 0 : 1;
        line_reader lines(in);
        while (status == 0 && lines.next()) {
            match_cstspeller(result, lines.text(), s, context, engine);
            if (display_cstspeller_result(out, result) != 1)
                status = 1;
        }
        qv_diag_flush();
    }
    rm_cstspeller_context(context, 0);
    rm_cstspeller_result(result, 0);
    rm_cstspeller_engine(engine, 0);
    rm_cstspeller(s, s->owner);
    return status;
}

}   // namespace

int main(int argc, char **argv)
{
    set_pcatch(report);
    if (register_zade_kinds() != 1 || register_qvfs_kinds() != 1 || register_qvtkzo_kinds() != 1 ||
        register_qvltk_kinds() != 1 || register_qvcl_kinds() != 1 || register_qvmrph_kinds() != 1 ||
        register_zedaziz_kinds() != 1)
        return 1;
    if (argc == 4 && strcmp(argv[1], "build") == 0)
        return build(argv[2], argv[3]);
    if (argc >= 3 && strcmp(argv[1], "check") == 0) {
        int32_t window = CSTSPELLER_DEFAULT_WINDOW;
        if (argc == 5 && strcmp(argv[3], "-window") == 0) {
            char *end = nullptr;
            const long n = strtol(argv[4], &end, 10);
            if (end == argv[4] || *end != '\0' || n < 0 || n > 100000)
                return usage();
            window = static_cast<int32_t>(n);
        } else if (argc != 3) {
            return usage();
        }
        return check(argv[2], window);
    }
    return usage();
}
