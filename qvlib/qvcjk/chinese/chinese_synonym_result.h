// chinese_synonym_result: the per-thread context and result of the Chinese synonym look-up.
// The context names the input word's class, the classes the caller wants and the scratch
// of one thread; the result gathers the answers, flat and by class. Customer-facing class
// numbers are mapped to the internal ones here. Neither is ever shared between threads.
#pragma once

#include <cstdint>

struct classifier_engine;
struct d2_strings;
struct d_string;
struct d_strings;
struct dl_tab;
struct dt_engine;

constexpr uint32_t CHINESE_SYNONYM_CLASSES = 100;   // initial capacity of the class tables

// Internal classes.
constexpr int32_t CHINESE_SYNONYM_GENERAL = 0;       // a general synonym
constexpr int32_t CHINESE_SYNONYM_SIMPLIFIED = 1;    // the simplified form
constexpr int32_t CHINESE_SYNONYM_TRADITIONAL = 2;   // a traditional form
constexpr int32_t CHINESE_SYNONYM_TRADITIONAL_OTHER = 3;   // the other traditional form

struct chinese_synonym_context {
    int32_t count;                // references
    int32_t owner;
    int32_t input_class;          // internal class of the word looked up
    dl_tab *enabled;              // internal class -> 1 when wanted
    classifier_engine *engine;    // look-up scratch
    dt_engine *pools;             // container scratch
};

struct chinese_synonym_result {
    int32_t count;                // references
    int32_t owner;
    d_strings *synonyms;          // every answer in the order found
    dl_tab *classes;              // internal class of each answer
    uint32_t nb_synonyms;         // answers in synonyms
    d2_strings *by_class;         // row = internal class: its answers
    dl_tab *class_counts;         // internal class -> its answers
};

// Context. init: no class enabled, input class 0; null when memory is short. rm frees when
// owner matches and at most one reference is held; null passes.
chinese_synonym_context *init_chinese_synonym_context();
void rm_chinese_synonym_context(chinese_synonym_context *context, int32_t owner);
void clear_chinese_synonym_context(chinese_synonym_context *context);   // every class off, input class 0
// Enables the internal class of a customer class.
void enable_quor_class_chinese_synonym_context(chinese_synonym_context *context, int32_t quor_class);
// Makes the internal class of a customer class the input class; that internal class.
int32_t set_input_quor_class_chinese_synonym_context(chinese_synonym_context *context, int32_t quor_class);
// Customer 100, 223, 196, 201 <-> internal 0, 1, 2, 3; any other customer class is 0, any
// other internal class 100.
int32_t quor_class_to_internal_class_chinese_synonym_context(int32_t quor_class);
int32_t internal_class_to_quor_class_chinese_synonym_context(int32_t internal_class);
int is_enabled_chinese_synonym_context(const chinese_synonym_context *context, int32_t internal_class);

// Result. init: empty; null when memory is short. rm frees when owner matches and at most
// one reference is held; null passes.
chinese_synonym_result *init_chinese_synonym_result();
void rm_chinese_synonym_result(chinese_synonym_result *result, int32_t owner);
void clear_chinese_synonym_result(chinese_synonym_result *result);
// Appends text with its internal class, flat and to its class row, only when the context
// enables the class. 1 when added, 0 when not enabled or memory is short.
int add_synonym_chinese_synonym_result(chinese_synonym_result *result, const char *text, int32_t internal_class,
                                       const chinese_synonym_context *context);
uint32_t get_nb_synonyms_chinese_synonym_result(const chinese_synonym_result *result);
// Answers of an internal class (0 for a class outside the tables).
uint32_t get_nb_of_class_chinese_synonym_result(const chinese_synonym_result *result, int32_t internal_class);
// Copies answer n into out; its internal class, or -1 (out emptied) when there is no answer n.
int32_t get_synonym_chinese_synonym_result(d_string *out, const chinese_synonym_result *result, uint32_t n);
// As above with the customer class; -1 when there is no answer n.
int32_t get_quor_synonym_chinese_synonym_result(d_string *out, const chinese_synonym_result *result, uint32_t n);
// Copies the answers of an internal class into out (emptied first); their number.
uint32_t get_synonym_by_type_chinese_synonym_result(d_strings *out, const chinese_synonym_result *result,
                                                    int32_t internal_class);
