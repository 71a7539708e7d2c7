// speller_pipe: lets an editor drive a stored speller through the line protocol on the
// standard streams: commands and text lines in, replies out. Errors the speller raises are
// reported on the standard error and the run goes on, so a bad file given to "*d" leaves
// the speller in use.
// Usage: speller_pipe SPELLER_FILE
#include <cstdio>
#include <cstring>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_pipe.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

void report_and_go_on(uint32_t, const char *text)
{
    const size_t length = std::strlen(text);
    qv_diag(QV_DIAG_ERROR, length > 0 && text[length - 1] == '\n' ? "%s" : "%s\n", text);
}

// The stored speller of path; null (reported) when the file cannot be opened, is of
// another type or does not read.
speller *read_stored_speller(const char *path)
{
    speller *sp = load_speller_file(path, nullptr, nullptr);
    if (sp == nullptr)
        qv_diag(QV_DIAG_ERROR, "Error:  %s is not a speller file that reads (type %d).\n", path, SPELLER_TYPE);
    return sp;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        qv_diag(QV_DIAG_ERROR, "usage: speller_pipe SPELLER_FILE\n");
        return 2;
    }
    if (register_zade_kinds() != 1 || register_qvfs_kinds() != 1 || register_qvtkzo_kinds() != 1 ||
        register_qvltk_kinds() != 1 || register_qvcl_kinds() != 1 || register_zedaziz_kinds() != 1)
        return 1;
    set_pcatch(report_and_go_on);
    speller *sp = read_stored_speller(argv[1]);
    if (sp == nullptr)
        return 2;
    const int ran = run_emacs_spell(stdout, stdin, &sp, stdout);
    rm_speller(sp, sp->owner);
    return ran == 1 ? 0 : 1;
}
