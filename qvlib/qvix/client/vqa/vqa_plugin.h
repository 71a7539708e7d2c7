// vqa_plugin: an answer plug-in answers a question in this process, without a remote
// service, and writes its answer into a QA result. A factory makes plug-ins by name. Two are
// registered: "tcalc" answers arithmetic and unit-conversion questions with the unit
// calculator, "ozt-calc" does the same and adds a web address to the answer's document.
// A plug-in is read-only once made and may be shared; each thread answers with its own
// engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct d_string;
struct qa_client_request;
struct qa_client_result;
struct vqa_plugin;

using vqa_plugin_free_fn = void (*)(vqa_plugin *plugin);
using vqa_plugin_create_engine_fn = void *(*)(const vqa_plugin *plugin);
using vqa_plugin_free_engine_fn = void (*)(const vqa_plugin *plugin, void *engine);
using vqa_plugin_get_answer_fn = int (*)(const vqa_plugin *plugin, void *engine, const qa_client_request *request,
                                         qa_client_result *result);

struct vqa_plugin {
    void *data;   // the kind's data, released by free
    vqa_plugin_free_fn free;
    vqa_plugin_create_engine_fn create_engine;
    vqa_plugin_free_engine_fn free_engine;
    vqa_plugin_get_answer_fn get_answer;
};

using vqa_plugin_constructor = vqa_plugin *(*)();

struct vqa_plugin_factory {
    std::vector<std::string> names;                  // in registration order
    std::vector<vqa_plugin_constructor> constructors;   // parallel to names
};

// The factory with "tcalc" and "ozt-calc" registered in that order; null when memory ran out.
vqa_plugin_factory *init_vqa_plugin_factory();
void free_vqa_plugin_factory(vqa_plugin_factory *factory);   // null passes
void add_plugin_vqa_plugin_factory(vqa_plugin_factory *factory, const char *name, vqa_plugin_constructor constructor);
// The plug-in of the first registration whose name is exactly name, or null (also when its
// constructor failed).
vqa_plugin *instantiate_plugin_vqa_plugin_factory(const vqa_plugin_factory *factory, const char *name);

// An empty plug-in record (no data, no slots); null when memory ran out.
vqa_plugin *_init_vqa_plugin();
void free_vqa_plugin(vqa_plugin *plugin);   // runs the free slot, then releases; null passes
void *create_engine_vqa_plugin(const vqa_plugin *plugin);            // null without the slot
void free_engine_vqa_plugin(const vqa_plugin *plugin, void *engine);   // null engine passes
// Clears the result, then runs the get_answer slot: 1 when an answer was written, else 0.
int get_answer_vqa_plugin(const vqa_plugin *plugin, void *engine, const qa_client_request *request,
                          qa_client_result *result);

// The calculator plug-ins. Constructors give null when the calculator or a pattern cannot be
// made (the reason raised by the calculator).
vqa_plugin *create_tcalc_vqa_plugin();
vqa_plugin *create_ozt_calc_vqa_plugin();
void free_tcalc_vqa_plugin(vqa_plugin *plugin);
void *create_engine_tcalc_vqa_plugin(const vqa_plugin *plugin);
void free_engine_tcalc_vqa_plugin(const vqa_plugin *plugin, void *engine);
// The answer V of an explicit question X with relevance 6 and one document (id 0, relevance
// 0) whose info is "CONTEXT=X = V\nsource=Calculator\ntype=calculator" (and "\nURL=..." for
// "ozt-calc"): 1; 0 with the result empty when the question is not a calculation or the
// calculator cannot evaluate it. A "convert" question the calculator cannot read is tried
// once more with its last word "to" read as "in" ("convert 10 miles to km"); the CONTEXT
// keeps the question's own words.
int get_answer_tcalc_vqa_plugin(const vqa_plugin *plugin, void *engine, const qa_client_request *request,
                                qa_client_result *result);
// The address "ozt-calc" adds (VQA_OZT_CALC_URL) into url (replaced).
constexpr const char *VQA_OZT_CALC_URL = "https://www.ozt.com/calculator";
void generate_url_ozt_calc_vqa_plugin(d_string *url);
