// pli_sytb_data: the records behind pli_sytb.h, shared by the table and its file code only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvkowa/pli/pli_sytb.h"

struct dyn_sytb_function {
    std::string name;
    uint8_t kind = 0;
    int32_t result_size = 0;
    int32_t result_type = static_cast<int32_t>(PLI_SYTB_NONE);
    int32_t argument_count = 0;
    std::vector<int32_t> argument_sizes, argument_types;
    int32_t start = 0, frame_size = 0;
};

struct dyn_sytb_array {
    uint8_t flag = 0;
    int32_t attributes[4] = {0, 0, 0, 0};
    int32_t dimension_count = 0;
    std::vector<int32_t> dimensions;
};

struct dyn_sytb_member_array {
    std::string name;
    int32_t flag = 0, element_size = 0, offset = 0, element_count = 0, dimension_count = 0;
    bool has_dimensions = false;
    std::vector<int32_t> dimensions;
};

struct dyn_sytb_class {
    std::string name;
    uint8_t external = 0;
    int32_t size = 0;
    std::vector<std::string> member_names;
    std::vector<int32_t> member_types, member_sizes, member_offsets;
    std::vector<dyn_sytb_member_array> arrays;
    std::vector<int32_t> methods;
    pli_prog *definition = nullptr;   // borrowed
};

struct dyn_sytb_predicate {
    std::string name;
    int32_t argument_count = 0;
    std::vector<std::string> arguments;
    uint32_t trigger = PLI_SYTB_NONE;
    uint8_t external = 0;
};

struct dyn_sytb_pattern {
    std::string text;
    std::vector<unsigned char> code;
    int32_t ovecsize = 0;
    std::vector<int32_t> ovector;
};

struct dyn_sytb_module {
    std::string name, file_name;
    pli_prog *child = nullptr;   // borrowed
};

struct dyn_sytb_pre_declared {
    std::string name;
    uint32_t id = 0;
    int32_t value1 = 0, value2 = 0, argument_count = 0;
    std::vector<int32_t> list1, list2;
    int32_t line = 0, value3 = 0, value4 = 0;
    const void *token = nullptr;
};

struct dyn_sytb_variable {
    int32_t type_id = 0, size = 0, address = 0;
};

struct pli_dyn_sytb {
    uint32_t builtin_classes = 0;   // class ids start here
    hash_string *names = nullptr;   // name -> name id
    std::vector<int32_t> kinds;     // per name id
    // Per name id, the item's index in its own list, or PLI_SYTB_NONE.
    std::vector<uint32_t> variable_of_name, array_of_name, function_of_name, class_of_name, module_of_name;
    std::vector<dyn_sytb_variable> variables;
    std::vector<dyn_sytb_array> arrays;
    std::vector<dyn_sytb_function> functions;
    std::vector<dyn_sytb_class> classes;      // by class position
    std::vector<uint32_t> type_of_class;      // by class id, built-in classes first
    std::vector<uint32_t> class_of_type;      // by type id, built-in types first
    std::vector<dyn_sytb_predicate> predicates;
    std::vector<std::pair<std::string, std::string>> facts;   // fact name, predicate name
    std::vector<dyn_sytb_pattern> patterns;
    std::vector<dyn_sytb_module> modules;
    std::vector<dyn_sytb_pre_declared> pre_declared;
};

struct pli_sytb {
    uint32_t nb_names = 0;
    std::vector<int32_t> kinds;
    static_hash_string *names = nullptr;

    uint32_t nb_modules = 0;
    std::vector<int32_t> module_of_name;
    static_d_strings *module_names = nullptr;
    std::vector<pli_prog *> module_pointers;   // filled after reading; borrowed

    uint32_t nb_variables = 0;
    std::vector<int32_t> variable_of_name, variable_types, variable_sizes, variable_addresses;

    uint32_t nb_arrays = 0;
    std::vector<int32_t> array_of_name;
    std::vector<uint8_t> array_flags;
    std::vector<int32_t> array_attributes[4];
    std::vector<int32_t> array_dimension_counts;
    static_dl2_tab *array_dimensions = nullptr;

    uint32_t nb_functions = 0;
    std::vector<int32_t> function_of_name;
    std::vector<uint8_t> function_kinds;
    static_d_strings *function_names = nullptr;
    std::vector<int32_t> result_sizes, result_types, argument_counts;
    static_dl2_tab *argument_sizes = nullptr, *argument_types = nullptr;
    std::vector<int32_t> starts, frame_sizes;

    uint32_t nb_classes = 0, nb_types = 0;
    std::vector<int32_t> class_of_name, class_of_type;
    uint32_t nb_dimension_tables = 0;
    std::vector<int32_t> type_of_class;   // built-in classes included
    std::vector<uint8_t> class_external;
    static_d_strings *class_names = nullptr;
    std::vector<int32_t> class_sizes, member_counts;
    std::vector<static_d_strings *> member_names;   // per class, null without members
    static_dl2_tab *member_types = nullptr, *member_sizes = nullptr, *member_offsets = nullptr;
    std::vector<int32_t> member_array_counts;
    std::vector<static_d_strings *> member_array_names;
    // flag, element size, offset, element count, dimension count
    static_dl2_tab *member_arrays[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    static_dl2_tab *member_array_dimension_index = nullptr;
    std::vector<static_dl2_tab *> dimension_tables;   // one row each
    std::vector<int32_t> method_counts;
    static_dl2_tab *methods = nullptr;

    uint32_t nb_predicates = 0;
    static_d_strings *predicate_names = nullptr;
    std::vector<int32_t> predicate_argument_counts;
    std::vector<static_d_strings *> predicate_arguments;   // null without arguments
    std::vector<int32_t> triggers;

    uint32_t nb_facts = 0;
    static_d_strings *fact_names = nullptr, *fact_predicates = nullptr;

    uint32_t nb_patterns = 0;
    static_d_strings *pattern_texts = nullptr;
    std::vector<pcre_matcher *> patterns;   // compiled here from the texts, owned
    std::vector<int32_t> ovecsizes;
    static_dl2_tab *ovectors = nullptr;
};

// Frozen rows from lists; null when memory ran out.
static_dl2_tab *rows_to_static_pli_sytb(const std::vector<std::vector<int32_t>> &rows);
static_d_strings *strings_to_static_pli_sytb(const std::vector<std::string> &strings);
// A matcher compiled from text, or null after "Corrupt symbol table: pattern %s does not compile" (code 0).
pcre_matcher *compile_pattern_pli_sytb(const char *text);
