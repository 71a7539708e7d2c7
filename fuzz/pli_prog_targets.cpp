// Rule-script programs from outside bytes: the first byte chooses the stream record
// (read_pli_prog) or a program file (load_pli_prog); what reads is asked through its
// accessors, written again and read back. Seeds: the writer's record of a small program
// and of an empty one, the first cut in half, and its program file.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/tests/pli_test_support.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

void exercise(const pli_prog *prog)
{
    uint32_t length = 0;
    const int32_t *code = get_vm_code_pli_prog(&length, prog);
    int64_t sum = 0;
    for (uint32_t i = 0; i < length; i++)
        sum += code[i];
    for (uint32_t i = 0; i <= length / PLI_OP_WORDS; i++)
        sum += get_vm_code_line_pos_pli_prog(prog, i);
    for (int32_t i = 0; i <= get_nb_imports_pli_prog(prog); i++) {
        get_import_filename_pli_prog(static_cast<uint32_t>(i), prog);
        get_import_modulename_pli_prog(static_cast<uint32_t>(i), prog);
    }
    (void)sum;
    const std::string again = bytes_written([prog](FILE *f) { return write_pli_prog(f, prog) == 1; });
    qv_fuzz::reread_or_trap(again, [](FILE *in) { return read_pli_prog(in); }, rm_pli_prog);
}

}  // namespace

QV_FUZZ_TARGET(pli_prog)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    pli_prog *prog = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_pli_prog(in); }, [](const char *path) { return load_pli_prog(path); });
    if (prog != nullptr) {
        exercise(prog);
        rm_pli_prog(prog, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(pli_prog)
{
    pli_prog *prog = pli_test::sample_prog();
    pli_prog *empty = pli_test::empty_prog();
    const std::string record = bytes_written([prog](FILE *f) { return write_pli_prog(f, prog) == 1; });
    sink.add(selected(0, record));
    sink.add(selected(0, record.substr(0, record.size() / 2)));
    sink.add(selected(0, bytes_written([empty](FILE *f) { return write_pli_prog(f, empty) == 1; })));
    sink.add(selected(1, qv_fuzz::le32(1) + qv_fuzz::le32(PLI_PROG_TYPE) + record));
    rm_pli_prog(prog, 0);
    rm_pli_prog(empty, 0);
}
