/*
 * Exercises the registry of predefined types, classes and functions: tests register names, look
 * them up as strings, compare the ids, sizes and signatures handed back, and run functions by id
 * through call_c_func_pli. Ids follow the order of registration, so expected numbers such as type
 * 2 or function 3 hold only while the calls in a test keep their order. Lookups report through
 * optional output pointers and give QV_NONE for an unknown name. The process-wide registry has its
 * own test, and the last two tests make chosen allocations fail while a registry is built or
 * filled.
 */
#include "qvkowa/pli/pli_c_predef.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

using qv_test::bytes_written_by;
using qv_test::ErrorRecorder;

// Frees the registry when its holder leaves scope, which also covers a failed ASSERT_ that returns
// from the test early.
struct RegistryDeleter {
    void operator()(pli_c_predef *registry) const { free_pli_c_predef(registry); }
};
using Registry = std::unique_ptr<pli_c_predef, RegistryDeleter>;

// The lookups fill these tables through a raw pointer; ownership stays with the test.
struct TabDeleter {
    void operator()(dl_tab *table) const { free_dl_tab(table); }
};
using Tab = std::unique_ptr<dl_tab, TabDeleter>;

// Returns 11 so that a call which reached it differs from the 0 that an id without a function
// gives.
int64_t make_point(void *, void **, void *, void *) { return 11; }
// The pointers carry small integers and are not dereferenced, except that arguments must have a
// first slot. Each value gets its own decimal digit: 1, 2, 3 and 4 give 1 + 20 + 300 + 4000 =
// 4321, and any swap changes the number.
int64_t move_point(void *first, void **arguments, void *third, void *fourth)
{
    // Proves every value reaches the function in its place.
    return reinterpret_cast<intptr_t>(first) + 10 * reinterpret_cast<intptr_t>(arguments[0]) +
           100 * reinterpret_cast<intptr_t>(third) + 1000 * reinterpret_cast<intptr_t>(fourth);
}

TEST(PliCPredef, AFreshRegistryKnowsIntOnly)
{
    Registry registry(init_pli_c_predef());
    ASSERT_NE(registry, nullptr);
    // Both outputs start at -1, so a lookup that left the size unwritten could not pass.
    int32_t size = -1;
    int32_t class_id = -1;
    EXPECT_EQ(get_type_id_pli_c_predef(&size, &class_id, "int", registry.get()), 1u);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(uint32_t(class_id), PLI_NO_CLASS);
    // Lookup is case-sensitive, and the empty name is unknown like any other unregistered one.
    for (const char *name : {"pli_string", "pli_fact", "", "INT"})
        EXPECT_EQ(get_type_id_pli_c_predef(&size, &class_id, name, registry.get()), QV_NONE) << name;
    EXPECT_EQ(get_type_id_pli_c_predef(nullptr, nullptr, nullptr, registry.get()), QV_NONE);
    EXPECT_EQ(get_function_id_pli_c_predef("add_string_pli_string", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           registry.get()),
              QV_NONE);
    EXPECT_EQ(get_class_name_pli_c_predef(0, registry.get()), nullptr);
    EXPECT_EQ(get_initializer_id_pli_c_predef("point", registry.get()), QV_NONE);

    // Types 0 and 1 exist from the start and belong to no class; 2 is the first id a registered
    // class can take.
    int32_t type_class = 0;
    EXPECT_TRUE(is_predefined_type_pli_c_predef(&type_class, 0, registry.get()));
    EXPECT_EQ(uint32_t(type_class), PLI_NO_CLASS);
    EXPECT_TRUE(is_predefined_type_pli_c_predef(nullptr, 1, registry.get()));
    EXPECT_FALSE(is_predefined_type_pli_c_predef(&type_class, 2, registry.get()));
    EXPECT_EQ(registry->fact_type, 0);
}

TEST(PliCPredef, AClassBecomesAReferenceTypeWithAnInitializer)
{
    Registry registry(init_pli_c_predef());
    ASSERT_EQ(add_class_pli_c_predef(registry.get(), "point", make_point), 1);
    EXPECT_EQ(add_class_pli_c_predef(registry.get(), "point", make_point), 0);  // duplicate
    // The refused duplicate adds nothing: one class, and three types, namely the two initial ones
    // plus "point".
    EXPECT_EQ(registry->classes->nb_classes, 1);
    EXPECT_EQ(registry->types->nb_types, 3);

    int32_t size = 0;
    int32_t class_id = -1;
    // Type ids and class ids are numbered apart: "point" is type 2 but class 0. Its size is 8,
    // against 4 for "int".
    EXPECT_EQ(get_type_id_pli_c_predef(&size, &class_id, "point", registry.get()), 2u);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(class_id, 0);
    EXPECT_STREQ(get_class_name_pli_c_predef(0, registry.get()), "point");
    EXPECT_EQ(get_class_name_pli_c_predef(1, registry.get()), nullptr);
    int32_t type_class = -1;
    EXPECT_TRUE(is_predefined_type_pli_c_predef(&type_class, 2, registry.get()));
    EXPECT_EQ(type_class, 0);

    int32_t result_type = 0;
    int32_t result_size = 0;
    uint32_t nb_arguments = 9;
    // The initializer is an ordinary function entry named "__init__" plus the class name. It
    // declares no arguments and its result type is the class itself, here type 2 of size 8.
    const uint32_t init = get_function_id_pli_c_predef("__init__point", &result_type, &result_size,
                                                       &nb_arguments, nullptr, nullptr, registry.get());
    ASSERT_NE(init, QV_NONE);
    EXPECT_NE(init, 0u);
    EXPECT_EQ(get_initializer_id_pli_c_predef("point", registry.get()), init);
    EXPECT_EQ(result_type, 2);
    EXPECT_EQ(result_size, 8);
    EXPECT_EQ(nb_arguments, 0u);
    EXPECT_EQ(call_c_func_pli(init, nullptr, nullptr, nullptr, registry.get(), nullptr), 11);

    // A second initializer under the same name is refused; an unknown class has none.
    EXPECT_EQ(add_initializer_pli_c_predef(registry.get(), "point", make_point), 0);
    EXPECT_EQ(add_initializer_pli_c_predef(registry.get(), "line", make_point), 0);

    // Registering a class under this very name also sets fact_type, which is 0 in a fresh
    // registry. It comes after "point", hence type 3. A null initializer is accepted.
    ASSERT_EQ(add_class_pli_c_predef(registry.get(), "pli_fact", nullptr), 1);
    EXPECT_EQ(registry->fact_type, 3);
}

TEST(PliCPredef, AMethodTakesTheClassAsItsFirstArgument)
{
    Registry registry(init_pli_c_predef());
    add_class_pli_c_predef(registry.get(), "point", make_point);
    // Only the declared arguments are listed. The lookup puts the class in front, so two become
    // three, with types 2, 1, 2 and sizes 8, 4, 8.
    const char *arguments[] = {"int", "point"};
    ASSERT_EQ(add_class_method_pli_c_predef(registry.get(), "point", "move", move_point, "int", 2, arguments), 1);

    int32_t result_type = 0;
    int32_t result_size = 0;
    uint32_t nb_arguments = 0;
    Tab sizes(init_dl_tab(1));
    Tab types(init_dl_tab(1));
    // Index 5 lies beyond the three arguments the lookup writes, so it reads 0 afterwards only if
    // the table is emptied first.
    set_at_dl_tab(sizes.get(), 5, 77);  // stale entries must not survive
    const uint32_t id = get_function_id_pli_c_predef("point.move", &result_type, &result_size, &nb_arguments,
                                                     sizes.get(), types.get(), registry.get());
    ASSERT_NE(id, QV_NONE);
    EXPECT_EQ(result_type, 1);
    EXPECT_EQ(result_size, 4);
    EXPECT_EQ(nb_arguments, 3u);
    const int32_t expected_types[] = {2, 1, 2};
    const int32_t expected_sizes[] = {8, 4, 8};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(get_at_dl_tab(types.get(), i), expected_types[i]) << i;
        EXPECT_EQ(get_at_dl_tab(sizes.get(), i), expected_sizes[i]) << i;
    }
    EXPECT_EQ(get_at_dl_tab(sizes.get(), 5), 0);
    // A method is found only with its class in front, as "point.move".
    EXPECT_EQ(get_function_id_pli_c_predef("move", nullptr, nullptr, nullptr, nullptr, nullptr, registry.get()),
              QV_NONE);

    void *slots[] = {reinterpret_cast<void *>(2)};
    EXPECT_EQ(call_c_func_pli(id, reinterpret_cast<void *>(1), slots, reinterpret_cast<void *>(3), registry.get(),
                              reinterpret_cast<void *>(4)),
              4321);
    EXPECT_EQ(add_class_method_pli_c_predef(registry.get(), "point", "move", move_point, "int", 2, arguments), 0);
}

TEST(PliCPredef, FunctionSignaturesAndDuplicates)
{
    Registry registry(init_pli_c_predef());
    add_class_pli_c_predef(registry.get(), "text", nullptr);  // type 2, function id 1
    // The class above used up function id 1 even with a null initializer, so "sum" gets 2 and
    // "print" gets 3.
    const char *one_int[] = {"int"};
    const char *variadic[] = {"text", "ignored-after-the-first"};
    const uint32_t sum = add_function_pli_c_predef(registry.get(), "sum", move_point, "int", 1, one_int);
    EXPECT_EQ(sum, 2u);
    // With PLI_ANY_ARGUMENTS only the first listed type is resolved; the second string names no
    // type and does not stop the registration. A null result type is stored as type 0 of size 0.
    const uint32_t print = add_function_pli_c_predef(registry.get(), "print", print_predef_pli, nullptr,
                                                     PLI_ANY_ARGUMENTS, variadic);
    EXPECT_EQ(print, 3u);
    // A duplicate name gives 0, whereas an unknown argument type gives QV_NONE, so a caller has
    // two failure values to tell apart.
    EXPECT_EQ(add_function_pli_c_predef(registry.get(), "sum", move_point, "int", 1, one_int), 0u);

    int32_t result_type = -1;
    int32_t result_size = -1;
    uint32_t nb_arguments = 0;
    Tab sizes(init_dl_tab(1));
    Tab types(init_dl_tab(1));
    EXPECT_EQ(get_function_id_pli_c_predef("print", &result_type, &result_size, &nb_arguments, sizes.get(),
                                           types.get(), registry.get()),
              print);
    EXPECT_EQ(result_type, 0);
    EXPECT_EQ(result_size, 0);
    EXPECT_EQ(nb_arguments, PLI_ANY_ARGUMENTS);
    EXPECT_EQ(get_at_dl_tab(types.get(), 0), 2);
    EXPECT_EQ(get_at_dl_tab(sizes.get(), 0), 8);
    EXPECT_EQ(get_at_dl_tab(types.get(), 1), 0);

    // Only one list given: neither is touched.
    set_at_dl_tab(types.get(), 0, 55);
    get_function_id_pli_c_predef("sum", nullptr, nullptr, nullptr, nullptr, types.get(), registry.get());
    EXPECT_EQ(get_at_dl_tab(types.get(), 0), 55);
}

TEST(PliCPredef, UnknownTypesAreReported)
{
    Registry registry(init_pli_c_predef());
    ErrorRecorder errors;
    const char *bad_argument[] = {"int", "pli_string"};
    EXPECT_EQ(add_function_pli_c_predef(registry.get(), "concat", move_point, "int", 2, bad_argument), QV_NONE);
    EXPECT_EQ(errors.last(), "unknown type: pli_string.");
    EXPECT_EQ(get_function_id_pli_c_predef("concat", nullptr, nullptr, nullptr, nullptr, nullptr, registry.get()),
              QV_NONE);
    // A fresh registry already counts one function, so a count of 1 shows that the refused
    // "concat" left no entry.
    EXPECT_EQ(registry->functions->nb_functions, 1);

    // An unknown result type is reported; the function is kept with no usable result type.
    const char *none[] = {nullptr};
    const uint32_t id = add_function_pli_c_predef(registry.get(), "make", move_point, "pli_fact", 0, none);
    EXPECT_EQ(errors.last(), "unknown type: pli_fact.");
    int32_t result_type = 0;
    EXPECT_EQ(get_function_id_pli_c_predef("make", &result_type, nullptr, nullptr, nullptr, nullptr, registry.get()),
              id);
    EXPECT_EQ(uint32_t(result_type), QV_NONE);

    // The count is compared as well as the text, to show that the missing class raises exactly one
    // error.
    const size_t before = errors.count();
    EXPECT_EQ(add_class_method_pli_c_predef(registry.get(), "point", "move", move_point, "int", 0, nullptr), 0);
    EXPECT_EQ(errors.count(), before + 1);
    EXPECT_EQ(errors.last(), "Non existing class point");
}

TEST(PliCPredef, CallsWithoutAFunctionGiveZero)
{
    Registry registry(init_pli_c_predef());
    add_class_pli_c_predef(registry.get(), "empty", nullptr);
    const uint32_t init = get_initializer_id_pli_c_predef("empty", registry.get());
    // Four ways to have nothing to call: the reserved id 0, an initializer registered as null, an
    // id past the table, and the not-found value.
    for (uint32_t id : {0u, init, 999u, QV_NONE})
        EXPECT_EQ(call_c_func_pli(id, nullptr, nullptr, nullptr, registry.get(), nullptr), 0) << id;
    EXPECT_EQ(add_class_variable_pli_c_predef_classes(registry->classes, "empty", "x", "int"), 0);
    EXPECT_EQ(add_class_method_pli_c_predef_classes(registry->classes, "empty", "m"), 0);
}

TEST(PliCPredef, PrintWritesItsFirstArgumentToTheGivenStream)
{
    // The first parameter is the output stream and the text comes from slot 0; a newline is added.
    void *slots[] = {const_cast<char *>("hello"), const_cast<char *>("not printed")};
    EXPECT_EQ(bytes_written_by([&](FILE *out) { EXPECT_EQ(print_predef_pli(out, slots, nullptr, nullptr), 1); }),
              "hello\n");
    EXPECT_EQ(print_predef_pli(nullptr, slots, nullptr, nullptr), 1);
}

TEST(PliCPredef, TheProcessRegistryIsMadeOnceAndCanBeDeleted)
{
    // This result is left unchecked because an earlier user in the process may or may not have
    // made the registry. From here on it is known to be gone, so the second delete must give 0.
    delete_pli_c_predef_repository();
    EXPECT_EQ(delete_pli_c_predef_repository(), 0);
    // The getter makes the registry on first use, which is why the explicit create below finds one
    // and gives 0.
    pli_c_predef *registry = get_static_pli_c_predef();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(get_static_pli_c_predef(), registry);
    EXPECT_EQ(create_pli_c_predef_repository(), 0);
    EXPECT_EQ(get_type_id_pli_c_predef(nullptr, nullptr, "int", registry), 1u);
    EXPECT_EQ(delete_pli_c_predef_repository(), 1);
    EXPECT_EQ(create_pli_c_predef_repository(), 1);
    EXPECT_EQ(delete_pli_c_predef_repository(), 1);
}

TEST(PliCPredef, MakingARegistryWithoutMemoryLeaksNothing)
{
    // Every refusal gives null or a whole registry, and either way nothing is left behind
    // (the sanitizer checks). The frozen name table recovers from some refusals on its own.
    ErrorRecorder errors;  // pooled regions also raise "Unable to allocate plmr memory."
    uint64_t total = 0;
    {
        // A trial run that only counts: total covers the allocation calls of making and freeing
        // one registry, and bounds the loop below. It is read before the counter leaves scope.
        qv_test::FailNthAllocation counting(0);
        free_pli_c_predef(init_pli_c_predef());
        total = qv_test::alloc_calls();
    }
    ASSERT_GT(total, 0u);
    for (uint64_t nth = 1; nth <= total; nth++) {
        pli_c_predef *registry = nullptr;
        {
            // The failure is confined to this block, so the lookup and the free below run with
            // allocation working again.
            qv_test::FailNthAllocation failing(nth);
            registry = init_pli_c_predef();
        }
        if (registry != nullptr) {
            EXPECT_EQ(get_type_id_pli_c_predef(nullptr, nullptr, "int", registry), 1u) << nth;
        }
        // Reached with null too when the build was refused, so the free function has to accept
        // null.
        free_pli_c_predef(registry);
    }
}

TEST(PliCPredef, ARefusedRegistrationLeavesNoHalfClass)
{
    ErrorRecorder errors;
    for (uint64_t nth = 1; nth < 40; nth++) {
        SCOPED_TRACE(nth);
        Registry registry(init_pli_c_predef());
        ASSERT_NE(registry, nullptr);
        int added = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            // Registration goes on after a refusal, and added counts the successes alone. If one
            // of the twelve is refused, added is 11 and the registry must hold 11 classes and 13
            // types.
            for (int i = 0; i < 12; i++)  // past the tables' first room
                added += add_class_pli_c_predef(registry.get(), ("c" + std::to_string(i)).c_str(), make_point);
        }
        EXPECT_EQ(registry->classes->nb_classes, added);
        EXPECT_EQ(registry->types->nb_types, 2 + added);
        for (int i = 0; i < 12; i++) {
            const std::string name = "c" + std::to_string(i);
            // A refused name must be unknown as a type. A name that is known must have a type id
            // within the table and a class id that leads back to the same name, so the two tables
            // cannot disagree.
            const uint32_t type = get_type_id_pli_c_predef(nullptr, nullptr, name.c_str(), registry.get());
            const uint32_t cls = get_info_hash_string(name.c_str(), registry->classes->names_hash);
            if (type == QV_NONE)
                continue;
            EXPECT_LT(type, uint32_t(registry->types->nb_types)) << name;
            EXPECT_STREQ(get_class_name_pli_c_predef(cls, registry.get()), name.c_str());
        }
    }
}

}  // namespace
