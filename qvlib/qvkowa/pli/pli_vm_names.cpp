// pli_vm_names: the names the compiler asks the machine for, from the built-in registry and
// the main program.
#include <vector>

#include "qvkowa/pli/pli_c_predef.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_prog_symbols.h"
#include "qvkowa/pli/pli_vm.h"
#include "qvstd/dl_tab.h"

namespace {

// Both callers test the result for null, since the process-wide registry may be missing as well.
const pli_c_predef *registry_of(const pli_vm *vm)
{
    return vm->registry != nullptr ? vm->registry : get_static_pli_c_predef();
}

}  // namespace

uint32_t get_aim_function_pli_vm(int32_t *kind, int32_t *variadic, int32_t *result_type, int32_t *result_size,
                                 uint32_t *argument_count, dl_tab *argument_sizes, dl_tab *argument_types,
                                 const pli_vm *vm, const char *name)
{
    const pli_c_predef *registry = registry_of(vm);
    if (registry != nullptr) {
        // A built-in with the wanted name hides a function of the main program, because the main
        // program is asked only after this lookup fails. The registry lookup writes straight into
        // the caller's outputs.
        const uint32_t id = get_function_id_pli_c_predef(name, result_type, result_size, argument_count,
                                                         argument_sizes, argument_types, registry);
        if (id != PLI_NONE) {
            *kind = 1;
            *variadic = PLI_NONE;
            return id;
        }
    }
    int32_t count = 0;
    int32_t type = 0;
    int32_t size = 0;
    // The first lookup passes no arrays and only learns the id and the argument count. The results
    // go to locals, so an unknown name leaves the caller's outputs untouched.
    uint32_t id = get_function_id_pli_prog(&type, &size, &count, nullptr, nullptr, vm->main, name);
    if (id == PLI_NONE)
        return PLI_NONE;
    if (argument_sizes != nullptr && argument_types != nullptr && count > 0) {
        // The second lookup fills plain arrays, which must hold count entries each. With count 2
        // both vectors have two entries, and the tables get indexes 0 and 1.
        std::vector<int32_t> sizes(static_cast<size_t>(count)), types(static_cast<size_t>(count));
        id = get_function_id_pli_prog(&type, &size, &count, sizes.data(), types.data(), vm->main, name);
        // Clearing first keeps entries of an earlier, longer argument list from staying behind the
        // new ones.
        clear_dl_tab(argument_sizes);
        clear_dl_tab(argument_types);
        for (int32_t i = 0; i < count; i++) {
            set_at_dl_tab(argument_sizes, static_cast<uint32_t>(i), sizes[static_cast<size_t>(i)]);
            set_at_dl_tab(argument_types, static_cast<uint32_t>(i), types[static_cast<size_t>(i)]);
        }
    }
    *kind = 2;
    *variadic = 0;
    *result_type = type;
    *result_size = size;
    *argument_count = static_cast<uint32_t>(count);
    return id;
}

uint32_t get_aim_predicate_pli_vm(int32_t *argument_count, uint8_t *external_out, uint8_t external, const pli_vm *vm,
                                  const char *name)
{
    uint8_t flag = external;
    // The lookup works on a copy of external, so a value it writes there never reaches the caller.
    const uint32_t index = get_predicate_id_pli_prog(argument_count, name, &flag, vm->main);
    if (index != PLI_NONE)
        *external_out = 0;
    return index;
}

uint32_t get_aim_type_id_pli_vm(int32_t *size, uint32_t *class_id, uint8_t *external, const char *name,
                                const pli_vm *vm)
{
    // Only the main program is asked; the loaded modules are not searched.
    return get_type_id_pli_prog(size, class_id, external, name, vm->main);
}

uint32_t get_aim_type_id_with_real_size_pli_vm(int32_t *size, uint32_t *class_id, uint8_t *external,
                                               const char *name, const pli_vm *vm)
{
    const uint32_t type = get_type_id_pli_prog(size, class_id, external, name, vm->main);
    // The class id is read only after the type was found, since a failed lookup leaves the
    // caller's old value in it.
    if (type != PLI_NONE && *class_id != PLI_NONE)
        *size = get_class_size_pli_prog(*class_id, vm->main);
    return type;
}

int get_variable_pli_vm(int32_t *type_id, int32_t *size, int32_t *address, const char *name, const pli_vm *vm)
{
    return get_variable_pli_prog(type_id, size, address, name, vm->main);
}

int get_array_pli_vm(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                     int32_t *dimensions, uint8_t *flag, const char *name, const pli_vm *vm)
{
    return get_array_pli_prog(a1, a2, a3, a4, dimension_count, dimensions, flag, name, vm->main);
}

uint32_t get_initializer_pli_vm(const char *class_name, const pli_vm *vm)
{
    const pli_c_predef *registry = registry_of(vm);
    // A machine without any registry gives the same answer as an unknown class.
    return registry != nullptr ? get_initializer_id_pli_c_predef(class_name, registry) : PLI_NONE;
}
