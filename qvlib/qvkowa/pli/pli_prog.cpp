// pli_prog: the growable and frozen forms of a rule-script program and its freezing.
#include "qvkowa/pli/pli_prog.h"

#include <cstring>

#include "qvkowa/pli/pli_sytb.h"
#include "qvkowa/pli/pli_sytb_data.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"

namespace {

// Collects a program piece by piece in a growable part, then turns it into plain arrays. While
// prog->dyn is set, pushes append to its tables and getters read from it; once it is null, pushes
// give 0 and getters read the arrays held by pli_prog itself. make_static_pli_prog is the one-way
// step between the two forms. Instructions have a fixed width of PLI_OP_WORDS, so a position in
// the line table is a word position divided by 7. Line entries are pushed after the instructions
// they describe.
constexpr const char *kModule = "VXQV.qvkowa.pli.pli_prog";
constexpr uint32_t kGrowInitial = 100;
constexpr uint32_t kTextCapacity = 10;

// The symbol table names its modules only by name; freezing wants them by module index.
const char *module_name_at(const pli_dyn_sytb *table, uint32_t index)
{
    // The pointer is borrowed from the table's own string, so it must be used before the symbol
    // table changes or is freed.
    return index < table->modules.size() ? table->modules[index].name.c_str() : nullptr;
}

// Null means either an empty source or no memory, so the caller must look at the count to tell
// them apart.
template <class T> T *copy_array(const T *source, uint32_t count)
{
    if (count == 0)
        return nullptr;
    auto *copy = static_cast<T *>(qv_alloc(sizeof(T) * count));
    if (copy != nullptr)
        memcpy(copy, source, sizeof(T) * count);
    return copy;
}

}  // namespace

pli_dyn_prog *init_pli_dyn_prog()
{
    // Zeroed memory matters for the failure path below: owner 0 and count 0 make the release with
    // tag 0 go through and free at once.
    auto *part = static_cast<pli_dyn_prog *>(qv_alloc0(sizeof(pli_dyn_prog)));
    if (part == nullptr)
        return nullptr;
    part->imports = init_d_strings(kGrowInitial);
    part->consts = init_d_string(kGrowInitial);
    part->code = init_dl_tab(kGrowInitial);
    part->lines = init_dl_tab(kGrowInitial);
    part->sytb = init_pli_dyn_sytb();
    if (part->imports == nullptr || part->consts == nullptr || part->code == nullptr || part->lines == nullptr ||
        part->sytb == nullptr) {
        rm_pli_dyn_prog(part, 0);
        return nullptr;
    }
    return part;
}

// A count of 0 or 1 frees at once and only 2 or more is lowered, so a new part with count 0 goes
// on its first matching release.
void rm_pli_dyn_prog(pli_dyn_prog *part, int32_t owner)
{
    if (part == nullptr || part->owner != owner)
        return;
    if (part->count >= 2) {
        part->count--;
        return;
    }
    rm_d_strings(part->imports, 0);
    free_d_string(part->consts);
    free_dl_tab(part->code);
    free_dl_tab(part->lines);
    free_pli_dyn_sytb(part->sytb);
    qv_free(part);
}

pli_prog *init_pli_prog()
{
    // Zeroing also sets nb_imports and the frozen pointers to 0 and null, which the import getters
    // rely on until the program is frozen.
    auto *prog = static_cast<pli_prog *>(qv_alloc0(sizeof(pli_prog)));
    if (prog == nullptr)
        return nullptr;
    prog->text1 = init_d_string(kTextCapacity);
    prog->text2 = init_d_string(kTextCapacity);
    prog->dyn = init_pli_dyn_prog();
    if (prog->text1 == nullptr || prog->text2 == nullptr || prog->dyn == nullptr) {
        rm_pli_prog(prog, 0);
        return nullptr;
    }
    return prog;
}

void rm_pli_prog(pli_prog *prog, int32_t owner)
{
    if (prog == nullptr || prog->owner != owner)
        return;
    if (prog->count >= 2) {
        prog->count--;
        return;
    }
    // Passing the part's own tag makes the owner test succeed whatever the tag is. A part with a
    // use count of 2 or more is only lowered and lives on for its other users.
    if (prog->dyn != nullptr)
        rm_pli_dyn_prog(prog->dyn, prog->dyn->owner);
    rm_static_d_strings(prog->import_files, 0);
    rm_static_d_strings(prog->import_modules, 0);
    qv_free(prog->consts);
    qv_free(prog->code);
    qv_free(prog->lines);
    free_pli_sytb(prog->sytb);
    free_d_string(prog->text1);
    free_d_string(prog->text2);
    qv_free(prog);
}

int is_static_pli_prog(const pli_prog *prog) { return prog->dyn == nullptr ? 1 : 0; }

// Works in three stages: build every frozen table in locals, check them all together, then move
// them into prog and drop the growable part. No field of prog is written before the check has
// passed, so a 0 result leaves prog->dyn in place and the call can be repeated.
int make_static_pli_prog(pli_prog *prog)
{
    pli_dyn_prog *dyn = prog->dyn;
    if (dyn == nullptr)
        return 1;
    // Build everything aside first so that running out of memory leaves the program growable.
    static_d_strings *files = nullptr;
    static_d_strings *modules = nullptr;
    // The import count also sets how many module names are taken: import i is paired with module i
    // of the symbol table. With 3 imports and 2 modules, the third module name becomes an empty
    // string, so both static tables keep 3 entries.
    const auto count = static_cast<uint32_t>(dyn->nb_imports);
    bool ok = true;
    if (count > 0) {
        d_strings *names = init_d_strings(kGrowInitial);
        ok = names != nullptr;
        // The loop stops at the first failed store, because ok is tested before each round.
        for (uint32_t i = 0; ok && i < count; i++) {
            const char *name = module_name_at(dyn->sytb, i);
            ok = set_at_d_strings(names, i, name != nullptr ? name : "") == 1;
        }
        if (ok) {
            files = d_strings_to_static_d_strings(count, dyn->imports);
            modules = d_strings_to_static_d_strings(count, names);
            ok = files != nullptr && modules != nullptr;
        }
        rm_d_strings(names, 0);
    }
    const uint32_t words = dyn->code_length;
    unsigned char *consts =
        copy_array(reinterpret_cast<const unsigned char *>(get_buff_d_string(dyn->consts)), dyn->const_length);
    int32_t *code = copy_array(get_pointer_dl_tab(dyn->code), words);
    // The line table may be shorter than the code when no lines were pushed: read it by slot.
    int32_t *lines = nullptr;
    // One line per instruction: 21 words give 3 slots. With no code the pointer stays null, which
    // the check below accepts only for words equal to 0.
    if (words >= PLI_OP_WORDS) {
        lines = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * (words / PLI_OP_WORDS)));
        for (uint32_t i = 0; lines != nullptr && i < words / PLI_OP_WORDS; i++)
            lines[i] = get_at_dl_tab(dyn->lines, i);
    }
    pli_sytb *sytb = make_static_pli_dyn_sytb(dyn->sytb);
    // A null pointer counts as a failure only where there was something to copy, since empty areas
    // are null by design.
    ok = ok && (dyn->const_length == 0 || consts != nullptr) && (words == 0 || (code != nullptr && lines != nullptr)) &&
         sytb != nullptr;
    // Some of these may be set and others null, depending on which allocation failed; all are
    // still owned here and have to be released.
    if (!ok) {
        rm_static_d_strings(files, 0);
        rm_static_d_strings(modules, 0);
        qv_free(consts);
        qv_free(code);
        qv_free(lines);
        free_pli_sytb(sytb);
        return 0;
    }
    prog->nb_imports = dyn->nb_imports;
    prog->import_files = files;
    prog->import_modules = modules;
    prog->const_length = dyn->const_length;
    prog->consts = consts;
    prog->code_length = words;
    prog->code = code;
    prog->lines = lines;
    prog->sytb = sytb;
    // Everything was copied, so the growable part can go. dyn must then become null, because that
    // is the only mark of a frozen program and every getter chooses its source by it.
    rm_pli_dyn_prog(dyn, dyn->owner);
    prog->dyn = nullptr;
    return 1;
}

int add_op_pli_prog(pli_prog *prog, int32_t opcode, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                    int32_t a6)
{
    const int32_t words[PLI_OP_WORDS] = {opcode, a1, a2, a3, a4, a5, a6};
    // The line table is untouched, so the caller adds the matching line with
    // push_vm_code_line_pos_pli_prog afterwards.
    return push_vm_code_pli_prog(prog, PLI_OP_WORDS, words);
}

// The count is not checked against the instruction width, so callers must append whole
// instructions to keep code_length a multiple of 7.
int push_vm_code_pli_prog(pli_prog *prog, uint32_t count, const int32_t *words)
{
    pli_dyn_prog *dyn = prog->dyn;
    if (dyn == nullptr)
        return 0;
    if (count == 0)
        return 1;
    if (lcpy_from_to_dl_tab(dyn->code, dyn->code_length, count, words) != 1)
        return 0;
    // The length moves only after the copy succeeded; on failure the words in use are the same as
    // before.
    dyn->code_length += count;
    return 1;
}

int push_vm_code_line_pos_pli_prog(pli_prog *prog, uint32_t count, const int32_t *lines)
{
    pli_dyn_prog *dyn = prog->dyn;
    if (dyn == nullptr)
        return 0;
    // Entries are aligned to the end of the code. With 21 words, end is 3, and a count of 2 fills
    // slots 1 and 2, leaving slot 0 as it was.
    const uint32_t end = dyn->code_length / PLI_OP_WORDS;
    if (count > end)
        return 0;   // more lines than instructions: nothing sensible to align them with
    if (count == 0)
        return 1;
    if (dl_tab_adapt_size(dyn->lines, end) != 1)
        return 0;
    return lcpy_from_to_dl_tab(dyn->lines, end - count, count, lines);
}

int push_const_stack_pli_prog(pli_prog *prog, const void *bytes, uint32_t length)
{
    pli_dyn_prog *dyn = prog->dyn;
    if (dyn == nullptr)
        return 0;
    if (length == 0)
        return 1;
    // Written at const_length, so bytes past the used length, such as those dropped by a pop, are
    // replaced by the next push.
    if (memcpy_pos_d_string(dyn->consts, dyn->const_length, bytes, length) != 1)
        return 0;
    dyn->const_length += length;
    return 1;
}

int push_state_pli_prog(pli_prog *prog)
{
    pli_dyn_prog *dyn = prog->dyn;
    if (dyn == nullptr)
        return 0;
    // There is one saved pair, not a stack: a second push overwrites the first, so states cannot
    // be nested.
    dyn->saved_code_length = dyn->code_length;
    dyn->saved_const_length = dyn->const_length;
    return 1;
}

// Rolls back by shortening lengths only. Line entries, imports and symbols are not restored; stale
// line slots are overwritten once new instructions get their lines, as those are placed by code
// length. The saved pair stays, so a later pop returns to the same point.
void pop_state_pli_prog(pli_prog *prog)
{
    pli_dyn_prog *dyn = prog->dyn;
    dyn->code_length = dyn->saved_code_length;
    dyn->const_length = dyn->saved_const_length;
    // The string's own end must follow const_length, since both describe the same constant area.
    set_last_char_pos_d_string(dyn->consts, dyn->const_length);
}

uint32_t get_const_stack_size_pli_prog(const pli_prog *prog)
{
    return prog->dyn != nullptr ? prog->dyn->const_length : 0;
}

uint32_t get_size_vm_code_pos_pli_prog(const pli_prog *prog)
{
    return prog->dyn != nullptr ? prog->dyn->code_length : 0;
}

uint32_t get_end_counter_pli_prog(const pli_prog *prog)
{
    return prog->dyn != nullptr ? prog->dyn->code_length : prog->code_length;
}

const int32_t *get_vm_code_pli_prog(uint32_t *length, const pli_prog *prog)
{
    *length = get_end_counter_pli_prog(prog);
    // The pointer is borrowed from whichever form is current and must be fetched again after
    // freezing, which releases the growable table.
    return prog->dyn != nullptr ? get_pointer_dl_tab(prog->dyn->code) : prog->code;
}

const unsigned char *get_const_stack_pli_prog(const pli_prog *prog)
{
    return prog->dyn != nullptr ? reinterpret_cast<const unsigned char *>(get_buff_d_string(prog->dyn->consts))
                                : prog->consts;
}

const int32_t *get_vm_code_line_pos_table_pli_prog(const pli_prog *prog)
{
    return prog->dyn != nullptr ? get_pointer_dl_tab(prog->dyn->lines) : prog->lines;
}

int32_t get_vm_code_line_pos_pli_prog(const pli_prog *prog, uint32_t instruction)
{
    // Comparing instructions, not words, keeps the index inside the table: 14 words allow 0 and 1,
    // while 2 gives 0. It also covers an empty frozen program, whose lines pointer is null.
    if (instruction >= get_end_counter_pli_prog(prog) / PLI_OP_WORDS)
        return 0;
    return prog->dyn != nullptr ? get_at_dl_tab(prog->dyn->lines, instruction) : prog->lines[instruction];
}

int add_import_pli_prog(pli_prog *prog, const char *file_name)
{
    pli_dyn_prog *dyn = prog->dyn;
    if (dyn == nullptr)
        return 0;
    const uint32_t found = findstr_d_strings(dyn->imports, file_name);
    // A hit counts only below nb_imports, the part of the table in use.
    if (found != QV_NONE && found < static_cast<uint32_t>(dyn->nb_imports))
        return 0;
    // The name goes in the slot just past the last import, and the count rises only if that
    // worked. A result of 0 does not tell a duplicate from a failed store or a frozen program.
    if (compact_set_at_d_strings(dyn->imports, static_cast<uint32_t>(dyn->nb_imports), file_name) != 1)
        return 0;
    dyn->nb_imports++;
    return 1;
}

// Filled by freezing or reading, so a growable program gives 0 here even after imports were added.
int32_t get_nb_imports_pli_prog(const pli_prog *prog) { return prog->nb_imports; }

const char *get_import_filename_pli_prog(uint32_t index, const pli_prog *prog)
{
    // The table is null while the program is growable and also when it has no imports; both cases
    // give null.
    return prog->import_files != nullptr ? get_at_static_d_strings(index, prog->import_files) : nullptr;
}

const char *get_import_modulename_pli_prog(uint32_t index, const pli_prog *prog)
{
    return prog->import_modules != nullptr ? get_at_static_d_strings(index, prog->import_modules) : nullptr;
}

int create_tmp_var_pli_prog(pli_prog * /*prog*/)
{
    QV_RAISE_AT(kModule, __LINE__, __func__, "OBSOLETE\n");
    return 0;
}

int set_stack_value_pli_prog(pli_prog * /*prog*/)
{
    QV_RAISE_AT(kModule, __LINE__, __func__, "OBSOLETE\n");
    return 0;
}

int32_t add_external_ref_type_pli_prog(pli_prog * /*prog*/, const char * /*name*/) { return PLI_NONE; }
int get_class_info_pli_prog_old(const pli_prog * /*prog*/) { return 0; }
int get_function_result_size_pli_prog(const pli_prog * /*prog*/, int32_t /*function*/) { return 0; }
