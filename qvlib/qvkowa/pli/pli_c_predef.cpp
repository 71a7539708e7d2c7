// pli_c_predef: the registry of built-in types, outside classes and outside functions.
#include "qvkowa/pli/pli_c_predef.h"

#include <cstring>
#include <mutex>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// Size in bytes of a value whose type is a class. The same 8 goes into the type table, into
// look-up answers and into the class argument put in front of a method's own arguments, so the
// three places must agree.
constexpr int32_t kReferenceSize = 8;
constexpr uint32_t kFunctionBuckets = 1000;

// Guards the g_registry pointer and its creation and deletion, not the tables behind it.
// Registration and look-ups take no lock of their own.
std::mutex g_registry_lock;
pli_c_predef *g_registry = nullptr;

// Also the clean-up path of init_types, so it may meet a record in which some tables are still
// null.
void free_types(pli_c_predef_types *types)
{
    if (types == nullptr)
        return;
    free_static_hash_string(types->names);
    free_dl_tab(types->sizes);
    free_dl_tab(types->class_ids);
    qv_free(types);
}

// Builds the table of built-in types all or nothing: a complete record with types 0 and 1, or null
// with everything released. The zeroed record lets one check at the end cover each allocation.
pli_c_predef_types *init_types()
{
    auto *types = static_cast<pli_c_predef_types *>(qv_alloc0(sizeof(pli_c_predef_types)));
    if (types == nullptr)
        return nullptr;
    // The names are gathered in an ordinary hash and then turned into the static one that is kept.
    // The ordinary hash is released right after the conversion, whether or not that succeeded.
    hash_string *names = init_hash_string(10, 0);
    if (names != nullptr) {
        add_elt_hash_string(names, "int", 1);  // a refusal shows in the check below
        types->names = hash_string_to_static_hash_string(names);
        free_hash_string(names);
    }
    // A refused allocation inside the tables can leave a table without its key rather than
    // no table: a registry that cannot name "int" is no registry.
    if (types->names != nullptr && get_info_static_hash_string("int", types->names) != 1) {
        free_static_hash_string(types->names);
        // Clearing the pointer makes the common check below fail and keeps free_types from
        // releasing the same table again.
        types->names = nullptr;
    }
    types->sizes = init_dl_tab(10);
    types->class_ids = init_dl_tab(10);
    if (types->names == nullptr || types->sizes == nullptr || types->class_ids == nullptr) {
        free_types(types);
        return nullptr;
    }
    // Ids 0 and 1 are taken here, so the first registered class gets type 2. Type 0 has no name
    // and size 0 and serves as "no value" in signatures; type 1 is "int" with 4 bytes.
    types->nb_types = 2;
    set_at_dl_tab(types->sizes, 0, 0);
    set_at_dl_tab(types->sizes, 1, 4);
    set_at_dl_tab(types->class_ids, 0, int32_t(PLI_NO_CLASS));
    set_at_dl_tab(types->class_ids, 1, int32_t(PLI_NO_CLASS));
    return types;
}

void free_classes(pli_c_predef_classes *classes)
{
    if (classes == nullptr)
        return;
    free_hash_string(classes->names_hash);
    rm_d_strings(classes->names, 0);
    free_dl_tab(classes->type_ids);
    free_dl_tab(classes->initializer_ids);
    free_dl_tab(classes->extra);
    rm_d_strings(classes->variable_names, 0);
    free_dl_tab(classes->variable_types);
    qv_free(classes);
}

// The zeroed record leaves nb_classes at 0, so class ids start at 0, unlike function ids. A class
// id of 0 is therefore a valid answer, and absence must be tested against QV_NONE.
pli_c_predef_classes *init_classes()
{
    auto *classes = static_cast<pli_c_predef_classes *>(qv_alloc0(sizeof(pli_c_predef_classes)));
    if (classes == nullptr)
        return nullptr;
    classes->names_hash = init_hash_string(100, 0);
    classes->names = init_d_strings(10);
    classes->type_ids = init_dl_tab(10);
    classes->initializer_ids = init_dl_tab(10);
    classes->extra = init_dl_tab(10);
    classes->variable_names = init_d_strings(10);
    classes->variable_types = init_dl_tab(10);
    if (classes->names_hash == nullptr || classes->names == nullptr || classes->type_ids == nullptr ||
        classes->initializer_ids == nullptr || classes->extra == nullptr || classes->variable_names == nullptr ||
        classes->variable_types == nullptr) {
        free_classes(classes);
        return nullptr;
    }
    return classes;
}

void free_functions(pli_c_predef_functions *functions)
{
    if (functions == nullptr)
        return;
    free_hash_string(functions->names_hash);
    free_dp_tab(functions->pointers);
    free_dl_tab(functions->result_sizes);
    free_dl_tab(functions->result_types);
    free_dl_tab(functions->nb_arguments);
    free_dl2_tab(functions->argument_types);
    free_dl2_tab(functions->argument_sizes);
    qv_free(functions);
}

// Allocates the parallel tables that share the function id as their index. If one of them is
// refused, the whole record is released, so later code need not test single tables.
pli_c_predef_functions *init_functions()
{
    auto *functions = static_cast<pli_c_predef_functions *>(qv_alloc0(sizeof(pli_c_predef_functions)));
    if (functions == nullptr)
        return nullptr;
    functions->names_hash = init_hash_string(kFunctionBuckets, 0);
    functions->pointers = init_dp_tab(10);
    functions->result_sizes = init_dl_tab(10);
    functions->result_types = init_dl_tab(10);
    functions->nb_arguments = init_dl_tab(10);
    functions->argument_types = init_dl2_tab(10);
    functions->argument_sizes = init_dl2_tab(10);
    if (functions->names_hash == nullptr || functions->pointers == nullptr || functions->result_sizes == nullptr ||
        functions->result_types == nullptr || functions->nb_arguments == nullptr ||
        functions->argument_types == nullptr || functions->argument_sizes == nullptr) {
        free_functions(functions);
        return nullptr;
    }
    // Id 0 is never handed out, so that 0 can answer a duplicate name unambiguously.
    functions->nb_functions = 1;
    return functions;
}

// Class id of a name, or QV_NONE when the name is null, empty or not registered. The registration
// and look-up functions go through it, so they treat such names alike.
uint32_t class_id_of(const char *name, const pli_c_predef *registry)
{
    if (name == nullptr || *name == '\0')
        return QV_NONE;
    return get_info_hash_string(name, registry->classes->names_hash);
}

// Type and size of a type name for a signature; false after "unknown type: %s.".
bool resolve_type(const char *name, int32_t *type, int32_t *size, const pli_c_predef *registry)
{
    int32_t class_id = 0;
    // The look-up leaves size untouched for an unknown name, which is why the failure branch sets
    // both outputs itself. The class id is required by neither caller and is dropped.
    const uint32_t id = get_type_id_pli_c_predef(size, &class_id, name, registry);
    if (id == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "unknown type: %s.", name == nullptr ? "(null)" : name);
        *type = int32_t(QV_NONE);
        *size = 0;
        return false;
    }
    *type = int32_t(id);
    return true;
}

// Stores a function whose signature is already resolved; its id, or 100000000 when memory ran out.
uint32_t store_function(pli_c_predef *registry, const char *name, pli_c_function pointer, int32_t result_type,
                        int32_t result_size, uint32_t nb_arguments, const int32_t *types, const int32_t *sizes,
                        uint32_t nb_described)
{
    pli_c_predef_functions *functions = registry->functions;
    const uint32_t id = uint32_t(functions->nb_functions);
    // A function may be registered without a pointer (an initializer with nothing to do),
    // so room is made first and the stored value is not taken as the outcome.
    if (!dp_tab_adapt_size(functions->pointers, id + 1) ||
        set_at_dl_tab(functions->result_sizes, id, result_size) == nullptr ||
        set_at_dl_tab(functions->result_types, id, result_type) == nullptr ||
        set_at_dl_tab(functions->nb_arguments, id, int32_t(nb_arguments)) == nullptr)
        return QV_NONE;
    // nb_described can differ from nb_arguments: a function with PLI_ANY_ARGUMENTS stores
    // 100000000 as its count but has just a few described cells. Looping over the count itself
    // would run far past types and sizes.
    for (uint32_t i = 0; i < nb_described; i++) {
        if (set_at_dl2_tab(functions->argument_types, id, i, types[i]) == nullptr ||
            set_at_dl2_tab(functions->argument_sizes, id, i, sizes[i]) == nullptr)
            return QV_NONE;
    }
    // The name is entered after the signature cells are written, so a name that can be found leads
    // to a complete signature. It is also the last step that can fail.
    if (add_elt_hash_string(functions->names_hash, name, id) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    call_set_at_dp_tab(functions->pointers, id, reinterpret_cast<void *>(pointer));
    functions->nb_functions++;
    return id;
}

// The signature's argument list described by types and sizes: the class itself first
// (when with_self), then the given ones, one for PLI_ANY_ARGUMENTS.
bool resolve_arguments(std::basic_string<int32_t> &types, std::basic_string<int32_t> &sizes, int32_t self_type,
                       uint32_t nb_arguments, const char *const *argument_types, const pli_c_predef *registry)
{
    // 0 can mean "no class in front" because type 0 is the nameless type and class types start at
    // 2.
    if (self_type != 0) {
        types.push_back(self_type);
        sizes.push_back(kReferenceSize);
    }
    const uint32_t nb_read = nb_arguments == PLI_ANY_ARGUMENTS ? 1 : nb_arguments;
    for (uint32_t i = 0; i < nb_read; i++) {
        int32_t type = 0;
        int32_t size = 0;
        // A missing argument_types array is passed on as a null name and ends as an unknown type
        // instead of being read through a null pointer.
        if (!resolve_type(argument_types == nullptr ? nullptr : argument_types[i], &type, &size, registry))
            return false;
        types.push_back(type);
        sizes.push_back(size);
    }
    return true;
}

// Common path of plain functions, initializers and methods: refuse a duplicate, resolve the result
// and argument types, then store. Callers must tell three answers apart: 0 for a duplicate,
// QV_NONE for a failure, and otherwise the new id, which is at least 1.
uint32_t add_function(pli_c_predef *registry, const char *name, pli_c_function pointer, const char *result_type,
                      int32_t self_type, uint32_t nb_arguments, const char *const *argument_types)
{
    // Tested before any type is resolved, so a repeated name gives 0 without raising an error
    // about its signature.
    if (get_info_hash_string(name, registry->functions->names_hash) != QV_NONE)
        return 0;
    // These zeros stand when no result type is given: type 0, size 0, no value.
    int32_t type = 0;
    int32_t size = 0;
    if (result_type != nullptr && *result_type != '\0')
        resolve_type(result_type, &type, &size, registry);
    std::basic_string<int32_t> types;
    std::basic_string<int32_t> sizes;
    if (!resolve_arguments(types, sizes, self_type, nb_arguments, argument_types, registry))
        return QV_NONE;
    // The stored count includes the class: a method with 2 arguments of its own is stored with 3.
    // PLI_ANY_ARGUMENTS is left alone, since 100000001 would no longer be recognised as the
    // marker.
    uint32_t total = nb_arguments;
    if (self_type != 0 && nb_arguments != PLI_ANY_ARGUMENTS)
        total++;
    return store_function(registry, name, pointer, type, size, total, types.data(), sizes.data(),
                          uint32_t(types.size()));
}

}  // namespace

// The three tables must all exist before the hooks run, because the hooks register into them.
// Classes come first so that functions and methods can name them in their signatures. What the
// hooks return is not looked at.
pli_c_predef *init_pli_c_predef()
{
    auto *registry = static_cast<pli_c_predef *>(qv_alloc0(sizeof(pli_c_predef)));
    if (registry == nullptr)
        return nullptr;
    registry->types = init_types();
    registry->functions = init_functions();
    registry->classes = init_classes();
    if (registry->types == nullptr || registry->functions == nullptr || registry->classes == nullptr) {
        free_pli_c_predef(registry);
        return nullptr;
    }
    add_classes_pli_c_externals(registry);
    add_functions_pli_c_externals(registry);
    add_class_methods_pli_c_externals(registry);
    return registry;
}

void free_pli_c_predef(pli_c_predef *registry)
{
    if (registry == nullptr)
        return;
    free_types(registry->types);
    free_classes(registry->classes);
    free_functions(registry->functions);
    qv_free(registry);
}

// The lock is held during the whole construction, hooks included, and a std::mutex cannot be taken
// twice by one thread. A hook must therefore work on the registry it is handed and not ask for the
// process-wide one. The result is 0 both when a registry exists and when building one failed.
int create_pli_c_predef_repository()
{
    std::lock_guard<std::mutex> hold(g_registry_lock);
    if (g_registry != nullptr)
        return 0;
    g_registry = init_pli_c_predef();
    return g_registry != nullptr ? 1 : 0;
}

pli_c_predef *get_static_pli_c_predef()
{
    {
        std::lock_guard<std::mutex> hold(g_registry_lock);
        if (g_registry != nullptr)
            return g_registry;
    }
    create_pli_c_predef_repository();
    // The pointer is read again instead of trusting the result of the creation: another thread may
    // have built the registry in between, in which case the call returned 0 but there is a
    // registry to hand out.
    std::lock_guard<std::mutex> hold(g_registry_lock);
    return g_registry;
}

// Pointers handed out earlier by get_static_pli_c_predef dangle after this, as the lock does not
// track their users. Call it once nobody works with the registry any more; a later request builds
// a fresh one, without the classes and functions registered by hand.
int delete_pli_c_predef_repository()
{
    std::lock_guard<std::mutex> hold(g_registry_lock);
    if (g_registry == nullptr)
        return 0;
    free_pli_c_predef(g_registry);
    g_registry = nullptr;
    return 1;
}

int add_classes_pli_c_externals(pli_c_predef * /*registry*/) { return 1; }
int add_functions_pli_c_externals(pli_c_predef * /*registry*/) { return 1; }
int add_class_methods_pli_c_externals(pli_c_predef * /*registry*/) { return 1; }

// Gives one name a class id and a type id, linked both ways: type_ids leads from class to type,
// class_ids from type to class. In a fresh registry the first class gets class 0 and type 2, and
// its initializer becomes function 1.
int add_class_pli_c_predef(pli_c_predef *registry, const char *name, pli_c_function initializer)
{
    if (name == nullptr || *name == '\0' || class_id_of(name, registry) != QV_NONE)
        return 0;
    pli_c_predef_classes *classes = registry->classes;
    pli_c_predef_types *types = registry->types;
    const uint32_t class_id = uint32_t(classes->nb_classes);
    const uint32_t type_id = uint32_t(types->nb_types);
    if (set_at_d_strings(classes->names, class_id, name) == 0 ||
        set_at_dl_tab(classes->type_ids, class_id, int32_t(type_id)) == nullptr ||
        set_at_dl_tab(classes->initializer_ids, class_id, int32_t(QV_NONE)) == nullptr ||
        set_at_dl_tab(classes->extra, class_id, 0) == nullptr ||
        set_at_dl_tab(types->sizes, type_id, kReferenceSize) == nullptr ||
        set_at_dl_tab(types->class_ids, type_id, int32_t(class_id)) == nullptr)
        return 0;
    if (add_elt_hash_string(classes->names_hash, name, class_id) == HASH_STRING_ADD_FAILED)
        return 0;
    // Both counts move together, after the last step that can fail. Until then the rows written
    // above lie past the counts, and the next attempt overwrites them.
    classes->nb_classes++;
    types->nb_types++;
    if (std::strcmp(name, "pli_fact") == 0)
        registry->fact_type = int32_t(type_id);
    // This has to follow the hash entry, because the initializer's result type is the class itself
    // and is looked up by name. Its outcome is not checked: the class stays registered even when
    // the initializer is refused.
    add_initializer_pli_c_predef(registry, name, initializer);
    return 1;
}

// The initializer is an ordinary function without arguments whose result is a reference to the
// class. Since add_class_pli_c_predef already registers one, even with a null pointer, a second
// call for that class meets a duplicate name, returns 0 and keeps the first.
int add_initializer_pli_c_predef(pli_c_predef *registry, const char *class_name, pli_c_function pointer)
{
    const uint32_t class_id = class_id_of(class_name, registry);
    if (class_id == QV_NONE)
        return 0;
    const std::string name = std::string("__init__") + class_name;
    const uint32_t id = add_function(registry, name.c_str(), pointer, class_name, 0, 0, nullptr);
    if (id == 0 || id == QV_NONE)
        return 0;
    set_at_dl_tab(registry->classes->initializer_ids, class_id, int32_t(id));
    return 1;
}

uint32_t add_function_pli_c_predef(pli_c_predef *registry, const char *name, pli_c_function pointer,
                                   const char *result_type, uint32_t nb_arguments,
                                   const char *const *argument_types)
{
    if (name == nullptr || *name == '\0')
        return QV_NONE;
    return add_function(registry, name, pointer, result_type, 0, nb_arguments, argument_types);
}

int add_class_method_pli_c_predef(pli_c_predef *registry, const char *class_name, const char *method_name,
                                  pli_c_function pointer, const char *result_type, uint32_t nb_arguments,
                                  const char *const *argument_types)
{
    const uint32_t class_id = class_id_of(class_name, registry);
    if (class_id == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "Non existing class %s", class_name == nullptr ? "(null)" : class_name);
        return 0;
    }
    const int32_t self_type = get_at_dl_tab(registry->classes->type_ids, class_id);
    // The class prefix keeps methods apart from plain functions and from methods of other classes
    // in the one name table. Method "size" of class "box" is found as "box.size"; a null method
    // name gives "box.".
    const std::string name = std::string(class_name) + "." + (method_name == nullptr ? "" : method_name);
    const uint32_t id = add_function(registry, name.c_str(), pointer, result_type, self_type, nb_arguments,
                                     argument_types);
    // A duplicate and a failure both become 0 here, so the caller cannot tell them apart.
    return id == 0 || id == QV_NONE ? 0 : 1;
}

int add_class_variable_pli_c_predef_classes(pli_c_predef_classes * /*classes*/, const char * /*class_name*/,
                                            const char * /*variable*/, const char * /*type*/)
{
    return 0;
}

int add_class_method_pli_c_predef_classes(pli_c_predef_classes * /*classes*/, const char * /*class_name*/,
                                          const char * /*method*/)
{
    return 0;
}

// Built-in names are tried before class names. For an unknown name the result is QV_NONE and size
// and class_id keep what they held, so a caller that reads them must set them beforehand or test
// the result.
uint32_t get_type_id_pli_c_predef(int32_t *size, int32_t *class_id, const char *name, const pli_c_predef *registry)
{
    if (name == nullptr || *name == '\0')
        return QV_NONE;
    const uint32_t type = get_info_static_hash_string(name, registry->types->names);
    if (type != QV_NONE) {
        if (size != nullptr)
            *size = get_at_dl_tab(registry->types->sizes, type);
        if (class_id != nullptr)
            *class_id = int32_t(PLI_NO_CLASS);
        return type;
    }
    const uint32_t cls = class_id_of(name, registry);
    if (cls == QV_NONE)
        return QV_NONE;
    if (size != nullptr)
        *size = kReferenceSize;
    if (class_id != nullptr)
        *class_id = int32_t(cls);
    return uint32_t(get_at_dl_tab(registry->classes->type_ids, cls));
}

uint32_t get_function_id_pli_c_predef(const char *name, int32_t *result_type, int32_t *result_size,
                                      uint32_t *nb_arguments, dl_tab *argument_sizes, dl_tab *argument_types,
                                      const pli_c_predef *registry)
{
    if (name == nullptr || *name == '\0')
        return QV_NONE;
    const pli_c_predef_functions *functions = registry->functions;
    const uint32_t id = get_info_hash_string(name, functions->names_hash);
    if (id == QV_NONE)
        return QV_NONE;
    // The count went into a signed table and comes back unchanged, because 100000000 fits in 32
    // signed bits; the comparison with PLI_ANY_ARGUMENTS below relies on that.
    const uint32_t count = uint32_t(get_at_dl_tab(functions->nb_arguments, id));
    if (result_type != nullptr)
        *result_type = get_at_dl_tab(functions->result_types, id);
    if (result_size != nullptr)
        *result_size = get_at_dl_tab(functions->result_sizes, id);
    if (nb_arguments != nullptr)
        *nb_arguments = count;
    // With only one list given, neither is touched, not even cleared.
    if (argument_sizes != nullptr && argument_types != nullptr) {
        clear_dl_tab(argument_sizes);
        clear_dl_tab(argument_types);
        const uint32_t described = count == PLI_ANY_ARGUMENTS ? 1 : count;
        for (uint32_t i = 0; i < described; i++) {
            set_at_dl_tab(argument_sizes, i, get_at_dl2_tab(functions->argument_sizes, id, i));
            set_at_dl_tab(argument_types, i, get_at_dl2_tab(functions->argument_types, id, i));
        }
    }
    return id;
}

// True for each id below the type count, which takes in type 0 and the registered classes as well
// as "int". With one class registered the count is 3, so ids 0 to 2 pass and 3 is the first that
// does not. class_id is left alone when the answer is false.
bool is_predefined_type_pli_c_predef(int32_t *class_id, uint32_t type_id, const pli_c_predef *registry)
{
    if (type_id >= uint32_t(registry->types->nb_types))
        return false;
    if (class_id != nullptr)
        *class_id = get_at_dl_tab(registry->types->class_ids, type_id);
    return true;
}

const char *get_class_name_pli_c_predef(uint32_t class_id, const pli_c_predef *registry)
{
    // The unsigned comparison also turns away QV_NONE, so the result of a failed class look-up can
    // be passed in directly and gives null.
    if (class_id >= uint32_t(registry->classes->nb_classes))
        return nullptr;
    return get_at_d_strings(nullptr, registry->classes->names, class_id);
}

// QV_NONE has two meanings here: the class is unknown, or it is known but has no initializer.
uint32_t get_initializer_id_pli_c_predef(const char *class_name, const pli_c_predef *registry)
{
    const uint32_t class_id = class_id_of(class_name, registry);
    if (class_id == QV_NONE)
        return QV_NONE;
    return uint32_t(get_at_dl_tab(registry->classes->initializer_ids, class_id));
}

// Nothing is compared with the stored signature: the caller must supply as many argument slots, of
// the right types, as the function expects. The registry serves to find the pointer and is not
// passed on to the function.
int64_t call_c_func_pli(uint32_t function_id, void *first, void **arguments, void *third,
                        const pli_c_predef *registry, void *fourth)
{
    auto pointer = reinterpret_cast<pli_c_function>(get_at_dp_tab(registry->functions->pointers, function_id));
    // Functions may be registered without a pointer, and calling one is a quiet no-op. The 0
    // cannot be told from a function that itself returns 0.
    if (pointer == nullptr)
        return 0;
    return pointer(first, arguments, third, fourth);
}

// The first slot holds the text pointer itself, not the address of a variable holding it, and
// first must be a FILE pointer or null. The answer is 1 even when nothing was written.
int64_t print_predef_pli(void *first, void **arguments, void * /*third*/, void * /*fourth*/)
{
    auto *out = static_cast<FILE *>(first);
    if (out != nullptr && arguments != nullptr && arguments[0] != nullptr)
        fprintf(out, "%s\n", static_cast<const char *>(arguments[0]));
    return 1;
}
