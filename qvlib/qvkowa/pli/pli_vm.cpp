// pli_vm: the machine record, its memory and state, and the fixed results of the entry
// points. Nothing here interprets code.
#include "qvkowa/pli/pli_vm.h"

#include <cstdarg>
#include <cstring>

#include "qvkowa/pli/pli_prog.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "zade/hash_ptr.h"
#include "zade/hash_string.h"
#include "zade/stacks.h"

namespace {

// Size passed when the stacks, index tables and pointer hashes below are created.
constexpr uint32_t kStackCapacity = 100;
// Size requested for the stack memory at creation; add_length_mem_stack_pli_vm_state enlarges it
// on demand.
constexpr uint32_t kMemStackCapacity = 2000;
constexpr uint32_t kByteCapacity = 100;
constexpr uint32_t kModuleBuckets = 20;
constexpr int32_t kMachineLimit = 100000;
constexpr int32_t kRamLimit = 1000000;
constexpr int32_t kStateLimit = 800000;

}  // namespace

// ---- Execution entry points: nothing runs, the results are fixed.

int execute_pli_vm(pli_vm * /*vm*/) { return 1; }
int execute_trigger_pli_vm(pli_vm * /*vm*/, int32_t /*trigger*/) { return 1; }
int execute_function_pli_vm(pli_vm * /*vm*/, int32_t /*function*/) { return 1; }
int execute_function_from_ide_pli_vm(pli_vm * /*vm*/, int32_t /*function*/) { return 1; }
int import_pli_vm(pli_vm * /*vm*/, const char * /*file_name*/) { return 1; }
int update_module_pli_vm(pli_vm * /*vm*/, const char * /*file_name*/) { return 1; }
// This and the module load below answer 0 where their neighbours answer 1, so a caller testing the
// result takes its other branch.
int catch_trigger_pli_vm(pli_vm * /*vm*/) { return 0; }
int lazy_load_pli_module_pli_vm(pli_vm * /*vm*/, int32_t /*module*/) { return 0; }
int check_read_predef_object_pli_vm(pli_vm * /*vm*/, const void * /*object*/) { return 1; }
int check_write_predef_object_pli_vm(pli_vm * /*vm*/, const void * /*object*/) { return 1; }
int check_release_predef_object_pli_vm(pli_vm * /*vm*/, const void * /*object*/) { return 1; }
// Agrees to any size; the check that a new length fits is made in
// add_length_mem_stack_pli_vm_state.
int check_new_size_mem_stack_size_pli_vm(pli_vm * /*vm*/, int32_t /*size*/) { return 1; }
void generate_release_exception_pli_vm(pli_vm * /*vm*/) {}

// ---- Memory.

pli_vm_ram *init_pli_vm_ram(pli_vm *vm)
{
    auto *ram = static_cast<pli_vm_ram *>(qv_alloc0(sizeof(pli_vm_ram)));
    if (ram == nullptr)
        return nullptr;
    ram->limit = kRamLimit;
    // Both tables are requested before either is tested, so a single clean-up path serves
    // whichever one failed.
    ram->allocated = init_hash_ptr(kStackCapacity);
    ram->predefined = init_hash_ptr(kStackCapacity);
    // A back pointer only: free_pli_vm_ram does not release the machine, which itself owns this
    // record.
    ram->vm = vm;
    if (ram->allocated == nullptr || ram->predefined == nullptr) {
        free_pli_vm_ram(ram);
        return nullptr;
    }
    return ram;
}

void free_pli_vm_ram(pli_vm_ram *ram)
{
    if (ram == nullptr)
        return;
    // Allocation is refused, so the allocation table never holds a block to free.
    free_hash_ptr(ram->allocated);
    free_hash_ptr(ram->predefined);
    qv_free(ram);
}

// Callers must be ready for null at every request, whatever the size.
void *pli_ram_alloc(pli_vm_ram * /*ram*/, uint32_t /*size*/) { return nullptr; }
void *pli_ram_alloc_pre_defined_obj(pli_vm_ram * /*ram*/, uint32_t /*size*/) { return nullptr; }
void pli_ram_free(pli_vm_ram * /*ram*/, void * /*block*/) {}
int check_validity_mem_address_pli_vm_ram(const pli_vm_ram * /*ram*/, const void * /*address*/) { return 0; }

// The address is looked up in the predefined table alone; QV_NONE is the answer for an address
// that is not registered there.
int check_validity_predef_mem_address_pli_vm_ram(const void *address, const pli_vm_ram *ram)
{
    return get_info_hash_ptr(address, ram->predefined) != QV_NONE ? 1 : 0;
}

// ---- Arguments and results.

pli_args *init_pli_args()
{
    auto *args = static_cast<pli_args *>(qv_alloc0(sizeof(pli_args)));
    if (args == nullptr)
        return nullptr;
    args->offsets = init_dl_tab(kStackCapacity);
    args->sizes = init_dl_tab(kStackCapacity);
    args->bytes = init_d_string(kByteCapacity);
    if (args->offsets == nullptr || args->sizes == nullptr || args->bytes == nullptr) {
        // The zeroed record has owner 0 and count 0, so this call passes the owner test and really
        // frees the record.
        rm_pli_args(args, 0);
        return nullptr;
    }
    return args;
}

// Drops one reference. A call with another owner does nothing, and only a count of 0 or 1 frees
// the record: starting from 3, two calls lower the count to 1 and the third frees.
void rm_pli_args(pli_args *args, int32_t owner)
{
    if (args == nullptr || args->owner != owner)
        return;
    if (args->count >= 2) {
        args->count--;
        return;
    }
    free_dl_tab(args->offsets);
    free_dl_tab(args->sizes);
    free_d_string(args->bytes);
    qv_free(args);
}

// Only the counters go back to zero. The tables and the byte buffer are kept, and the next
// arguments overwrite them from the start.
void clear_pli_args(pli_args *args)
{
    args->nb_args = 0;
    args->total = 0;
}

// Arguments lie end to end in one buffer, with offset and size kept per index. Adding sizes 4 and
// then 8 gives offsets 0 and 4 and a total of 12. The counters move only after every step has
// succeeded, so a failed call leaves the visible arguments as they were. A size of 0 takes an
// index but no bytes.
int add_arg_pli_args(pli_args *args, int32_t size, const void *bytes)
{
    if (size < 0)
        return 0;
    const auto index = static_cast<uint32_t>(args->nb_args);
    if (set_at_dl_tab(args->sizes, index, size) == nullptr || set_at_dl_tab(args->offsets, index, args->total) == nullptr)
        return 0;
    if (size > 0 && memcpy_pos_d_string(args->bytes, static_cast<uint64_t>(args->total), bytes,
                                        static_cast<uint64_t>(size)) != 1)
        return 0;
    args->total += size;
    args->nb_args++;
    return 1;
}

// Returns a pointer into the arguments' own buffer, not a copy, so it lasts no longer than that
// buffer's present contents. For an index out of range the result is null and size is not written.
const unsigned char *get_arg_pli_args(const pli_args *args, int32_t *size, int32_t index)
{
    if (index < 0 || index >= args->nb_args)
        return nullptr;
    *size = get_at_dl_tab(args->sizes, static_cast<uint32_t>(index));
    const auto offset = static_cast<uint32_t>(get_at_dl_tab(args->offsets, static_cast<uint32_t>(index)));
    return reinterpret_cast<const unsigned char *>(get_buff_d_string(args->bytes)) + offset;
}

// Copies at most 4 bytes into a zeroed integer. A shorter argument fills the first bytes and is
// not sign-extended: on a little-endian machine the single byte 0xFF gives 255. An index out of
// range gives 0, the same as a stored zero.
int32_t get_int_pli_args(const pli_args *args, int32_t index)
{
    int32_t size = 0;
    const unsigned char *bytes = get_arg_pli_args(args, &size, index);
    int32_t value = 0;
    if (bytes != nullptr)
        memcpy(&value, bytes, size < 4 ? static_cast<size_t>(size) : sizeof value);
    return value;
}

void *get_class_pli_args(const pli_args *args, int32_t index)
{
    int32_t size = 0;
    const unsigned char *bytes = get_arg_pli_args(args, &size, index);
    void *pointer = nullptr;
    // An argument shorter than a pointer yields null rather than a partly filled address. The copy
    // avoids relying on the alignment of the packed bytes.
    if (bytes != nullptr && static_cast<size_t>(size) >= sizeof pointer)
        memcpy(&pointer, bytes, sizeof pointer);
    return pointer;
}

pli_function_result *init_pli_function_result()
{
    auto *result = static_cast<pli_function_result *>(qv_alloc0(sizeof(pli_function_result)));
    if (result != nullptr && (result->value = init_d_string(kByteCapacity)) == nullptr) {
        qv_free(result);
        return nullptr;
    }
    return result;
}

void free_pli_function_result(pli_function_result *result)
{
    if (result == nullptr)
        return;
    free_d_string(result->value);
    qv_free(result);
}

// A size of 0 copies nothing and leaves the former bytes in the buffer, so readers must go by the
// size. When the copy fails, the recorded size stays as it was.
int set_value_pli_function_result(pli_function_result *result, uint32_t size, const void *bytes)
{
    if (size > 0 && memcpy_d_string(result->value, bytes, size) != 1)
        return 0;
    result->size = size;
    return 1;
}

const unsigned char *get_value_pli_function_result(uint32_t *size, const pli_function_result *result)
{
    *size = result->size;
    return reinterpret_cast<const unsigned char *>(get_buff_d_string(result->value));
}

// ---- State.

pli_vm_state *init_pli_vm_state()
{
    auto *state = static_cast<pli_vm_state *>(qv_alloc0(sizeof(pli_vm_state)));
    if (state == nullptr)
        return nullptr;
    state->limit = kStateLimit;
    state->mem = init_d_string(kMemStackCapacity);
    // Each step runs only if the former ones succeeded. After a failure the remaining pointers
    // keep the null from the zeroed allocation, so rm_pli_vm_state can tell what was created.
    bool ok = state->mem != nullptr;
    for (lstack *&stack : state->frames)
        ok = ok && (stack = init_lstack(kStackCapacity)) != nullptr;
    for (pstack *&stack : state->frame_pointers)
        ok = ok && (stack = init_pstack(kStackCapacity)) != nullptr;
    ok = ok && (state->frame_last = init_lstack(kStackCapacity)) != nullptr;
    ok = ok && (state->args = init_pli_args()) != nullptr;
    ok = ok && (state->result = init_pli_function_result()) != nullptr;
    for (lstack *&stack : state->excepts)
        ok = ok && (stack = init_lstack(kStackCapacity)) != nullptr;
    ok = ok && (state->modules = init_pstack(kStackCapacity)) != nullptr;
    if (!ok) {
        rm_pli_vm_state(state, 0);
        return nullptr;
    }
    return state;
}

// Follows the same owner and count rule as rm_pli_args.
void rm_pli_vm_state(pli_vm_state *state, int32_t owner)
{
    if (state == nullptr || state->owner != owner)
        return;
    if (state->count >= 2) {
        state->count--;
        return;
    }
    free_d_string(state->mem);
    for (lstack *stack : state->frames)
        free_lstack(stack);
    for (pstack *stack : state->frame_pointers)
        free_pstack(stack);
    free_lstack(state->frame_last);
    // The arguments have an owner of their own, which must be passed back for the release to take
    // effect.
    rm_pli_args(state->args, state->args != nullptr ? state->args->owner : 0);
    free_pli_function_result(state->result);
    for (lstack *stack : state->excepts)
        free_lstack(stack);
    // Frees the stack alone; the modules it points to are released by rm_pli_vm.
    free_pstack(state->modules);
    qv_free(state);
}

// Resets the memory length only; the frame, exception and module stacks keep their entries.
void clear_pli_vm_state(pli_vm_state *state) { state->mem_length = 0; }

int add_length_mem_stack_pli_vm_state(pli_vm_state *state, int32_t n)
{
    // The sum is formed in 64 bits before it is compared: 2147483000 + 1000 exceeds INT32_MAX and
    // is refused, where a 32-bit sum would overflow.
    if (n < 0 || static_cast<int64_t>(state->mem_length) + n > INT32_MAX)
        return 0;
    const uint64_t wanted = static_cast<uint64_t>(state->mem_length) + static_cast<uint64_t>(n);
    // Capacity must stay above the length, so one byte always remains past it. With a capacity of
    // 2000, a length of 1999 fits, while 2000 asks for 2001.
    if (wanted >= state->mem->capacity && d_string_adapt_size(state->mem, wanted + 1) != 1)
        return 0;
    state->mem_length += n;
    return 1;
}

// The extra arguments are never read; the result depends on n alone.
int add_length_mem_stack_pli_vm_estate(pli_vm_state *state, int32_t n, ...)
{
    return add_length_mem_stack_pli_vm_state(state, n);
}

// Subtracts without a test, so n must not exceed the present length. The variant below ignores a
// request that is too large.
void pop_length_mem_stack_pli_vm_state(pli_vm_state *state, int32_t n) { state->mem_length -= n; }

void remove_length_mem_stack_pli_vm_state(pli_vm_state *state, int32_t n)
{
    if (state->mem_length >= n)
        state->mem_length -= n;
}

// A frame is spread over parallel stacks, one value on each, so all of them must rise and fall
// together. The value h is also the number of bytes added to the stack memory: with a length of
// 100 and h of 64, the length becomes 164.
int push_function_pli_vm_state(pli_vm_state *state, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                               int32_t g, int32_t h, void *p, int32_t l, void *q)
{
    const int32_t frame[PLI_FRAME_STACKS] = {a, b, c, d, e, g, h};
    bool ok = true;
    for (int i = 0; i < PLI_FRAME_STACKS; i++)
        ok = ok && push_lstack(state->frames[i], frame[i]) == 1;
    ok = ok && push_pstack(state->frame_pointers[0], p) == 1 && push_lstack(state->frame_last, l) == 1 &&
         push_pstack(state->frame_pointers[1], q) == 1;
    return ok && add_length_mem_stack_pli_vm_state(state, h) == 1 ? 1 : 0;
}

// Takes one value from every stack the push used, which keeps them level. All output pointers are
// written and must be valid. The memory length is not changed; h is returned so that the caller
// can give those bytes back with pop_length_mem_stack_pli_vm_state.
int32_t pop_function_pli_vm_state(pli_vm_state *state, int32_t *a, int32_t *b, int32_t *c, int32_t *d,
                                  int32_t *e, int32_t *g, int32_t *h, void **p, int32_t *l, void **q)
{
    int32_t *outs[PLI_FRAME_STACKS] = {a, b, c, d, e, g, h};
    for (int i = 0; i < PLI_FRAME_STACKS; i++)
        *outs[i] = pop_lstack(state->frames[i]);
    *p = pop_pstack(state->frame_pointers[0]);
    *l = pop_lstack(state->frame_last);
    *q = pop_pstack(state->frame_pointers[1]);
    return *h;
}

int32_t depth_function_stack_pli_vm_state(const pli_vm_state *state)
{
    // One stack can speak for the whole frame because push and pop move them all in step.
    return static_cast<int32_t>(depth_lstack(state->frames[0]));
}

int push_except_info_pli_vm_state(pli_vm_state *state, int32_t a, int32_t b, int32_t c, int32_t d)
{
    const int32_t values[PLI_EXCEPT_STACKS] = {a, b, c, d};
    bool ok = true;
    for (int i = 0; i < PLI_EXCEPT_STACKS; i++)
        ok = ok && push_lstack(state->excepts[i], values[i]) == 1;
    return ok ? 1 : 0;
}

int32_t pop_except_info_pli_vm_state(pli_vm_state *state, int32_t *a, int32_t *b, int32_t *c, int32_t *d)
{
    int32_t *outs[PLI_EXCEPT_STACKS] = {a, b, c, d};
    for (int i = 0; i < PLI_EXCEPT_STACKS; i++)
        *outs[i] = pop_lstack(state->excepts[i]);
    return *d;
}

// Reads the fourth stack, which holds the d of the latest push_except_info_pli_vm_state, without
// removing it.
int32_t top_except_id_pli_vm_state(const pli_vm_state *state) { return top_lstack(state->excepts[3]); }

void set_counter_pli_vm_state(pli_vm_state *state, int32_t start, int32_t end)
{
    state->start_counter = start;
    state->end_counter = end;
}

// Stores the bare pointer and takes no reference, so the module must outlive its entry.
int push_module_stack_pli_vm_state(pli_vm_state *state, pli_prog *module) { return push_pstack(state->modules, module); }

pli_prog *pop_module_stack_pli_vm_state(pli_vm_state *state)
{
    return static_cast<pli_prog *>(pop_pstack(state->modules));
}

// ---- Machine.

pli_vm *init_pli_vm()
{
    auto *vm = static_cast<pli_vm *>(qv_alloc0(sizeof(pli_vm)));
    if (vm == nullptr)
        return nullptr;
    // The count starts at 1 because the main program occupies index 0 of the module table.
    vm->nb_modules = 1;
    vm->reserved[0] = kMachineLimit;
    vm->main = init_pli_prog();
    vm->module_names = init_hash_string(kModuleBuckets, 0);
    vm->modules = init_dp_tab(kStackCapacity);
    vm->state = init_pli_vm_state();
    vm->ram = init_pli_vm_ram(vm);
    vm->module_name = init_d_string(kByteCapacity);
    // The main program is entered last in this chain, so the call is reached only when the table
    // and the program both exist.
    if (vm->main == nullptr || vm->module_names == nullptr || vm->modules == nullptr || vm->state == nullptr ||
        vm->ram == nullptr || vm->module_name == nullptr || call_set_at_dp_tab(vm->modules, 0, vm->main) == nullptr) {
        rm_pli_vm(vm, 0);
        return nullptr;
    }
    return vm;
}

void rm_pli_vm(pli_vm *vm, int32_t owner)
{
    if (vm == nullptr || vm->owner != owner)
        return;
    if (vm->count >= 2) {
        vm->count--;
        return;
    }
    rm_pli_vm_state(vm->state, vm->state != nullptr ? vm->state->owner : 0);
    // Starts at 1 because slot 0 is the main program, released separately below; starting at 0
    // would release it twice. The test of modules serves a machine whose creation failed halfway,
    // and empty slots are skipped.
    for (int32_t i = 1; vm->modules != nullptr && i < vm->nb_modules; i++) {
        auto *module = static_cast<pli_prog *>(get_at_dp_tab(vm->modules, static_cast<uint32_t>(i)));
        if (module != nullptr)
            rm_pli_prog(module, module->owner);
    }
    free_hash_string(vm->module_names);
    free_dp_tab(vm->modules);
    free_pli_vm_ram(vm->ram);
    if (vm->main != nullptr)
        rm_pli_prog(vm->main, vm->main->owner);
    free_d_string(vm->module_name);
    qv_free(vm);
}

// The bound is the buffer's capacity, not the current length: with a capacity of 2000, offset 1999
// is accepted and 2000 gives null. Growing the stack can resize the buffer, so a pointer should be
// fetched again after that.
unsigned char *get_stack_value_pli_vm(pli_vm *vm, uint32_t offset)
{
    if (offset >= vm->state->mem->capacity)
        return nullptr;   // an address outside the stack's memory is never handed out
    return reinterpret_cast<unsigned char *>(get_buff_d_string(vm->state->mem)) + offset;
}

// Index 0 gives the main program; an index at or past nb_modules gives null without consulting the
// table.
pli_prog *get_module_pli_vm(const pli_vm *vm, uint32_t index)
{
    if (index >= static_cast<uint32_t>(vm->nb_modules))
        return nullptr;
    return static_cast<pli_prog *>(get_at_dp_tab(vm->modules, index));
}
