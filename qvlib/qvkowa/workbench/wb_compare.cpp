// Comparison of a reference with another result file or with the project's results over the
// corpus documents.
#include "qvkowa/workbench/wb_compare.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvkowa/workbench/wb_corpus.h"
#include "qvkowa/workbench/wb_corpus_files.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvkowa/workbench/wb_test_run.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/gene.h"
#include "qvtcat/lrt/lrt_compare.h"

namespace {

const char *attribute_or_empty(const lo_request *request, const char *name)
{
    const char *value = get_attribute_lo_request(request, name);
    return value != nullptr ? value : "";
}

// The documents of the corpus folder with the corpus's extension, by name, so a comparison
// gives the same target file on every file system.
int list_documents(std::vector<std::string> *names, const lo_corpus *corpus)
{
    d_strings *files = init_d_strings(16);
    if (files == nullptr)
        return 0;
    const int listed = qv_listdir(get_document_dir_lo_corpus(corpus), nullptr, files) == 0;
    for (uint32_t i = 0; listed && i < get_nb_strings_d_strings(files); i++) {
        const char *name = get_at_d_strings(nullptr, files, i);
        if (name != nullptr && has_document_type_lo_corpus(name, get_document_type_lo_corpus(corpus)))
            names->emplace_back(name);
    }
    rm_d_strings(files, 0);
    std::sort(names->begin(), names->end());
    return listed;
}

// Tests every corpus document with the project's rule set and writes the results, one after
// the other, to the build folder's N.lrt, whose path goes to target.
int produce_target(std::string *target, lo_response *response, lo_model *model)
{
    lo_error *errors = get_error_lo_response(response);
    const lo_corpus *corpus = model->corpus;
    const char *project_name = get_name_lo_project(model->project);
    // Without an open project there is no rule set to test with and no build folder.
    if (project_name == nullptr || project_name[0] == '\0') {
        add_lo_error(errors, "no project is open");
        return 0;
    }
    std::vector<std::string> names;
    if (!list_documents(&names, corpus)) {
        add_lo_error(errors, "can't list the document folder %s", get_document_dir_lo_corpus(corpus));
        return 0;
    }
    std::string results, content;
    for (const std::string &name : names) {
        const std::string path = std::string(get_document_dir_lo_corpus(corpus)) + "/" + name;
        if (!read_whole_file_lo(&content, path.c_str())) {
            add_lo_error(errors, "can't read the document %s", path.c_str());
            return 0;
        }
        if (!test_document_lo_project(response, model->project, path.c_str(), content.c_str())) {
            add_lo_error(errors, "can't test the document %s", path.c_str());
            return 0;
        }
        const char *lrt = get_attribute_lo_response(response, "TEST_DOCUMENT_LRT_RESULT");
        if (lrt != nullptr)
            results += lrt;
    }
    // Each run overwrote them; the response of a comparison holds them empty, documents or not.
    for (const char *attribute : {"TEST_DOCUMENT_LRT_RESULT", "TEST_DOCUMENT_XML_RESULT", "TEST_DOCUMENT_LRTC_RESULT"})
        if (!set_attribute_lo_response(response, attribute, ""))
            return 0;
    get_build_dir_lo_project(target, model->project);
    *target += "/";
    *target += project_name;
    *target += ".lrt";
    if (!write_whole_file_lo(*target, results)) {
        add_lo_error(errors, "can't write the test results %s", target->c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int has_document_type_lo_corpus(const char *name, const char *type)
{
    if (name == nullptr || type == nullptr)
        return 0;
    const char *dot = strrchr(name, '.');
    return dot != nullptr && strcmp(dot + 1, type) == 0 ? 1 : 0;
}

int compare_reference_lo_model(lo_response *response, lo_model *model, const lo_request *request)
{
    if (response == nullptr || model == nullptr || request == nullptr)
        return 0;
    lo_error *errors = get_error_lo_response(response);
    const std::string source = attribute_or_empty(request, "SOURCE_REFERENCE");
    std::string target = attribute_or_empty(request, "TARGET_REFERENCE");
    if (target.empty() && !produce_target(&target, response, model))
        return 0;
    ccomp_results *results = init_ccomp_results();
    if (results == nullptr)
        return 0;
    int ok = ccomp_files(results, source.c_str(), attribute_or_empty(request, "SOURCE_TERM"), target.c_str(),
                         attribute_or_empty(request, "TARGET_TERM"));
    if (!ok)
        add_lo_error(errors, "can't compare %s with %s", source.c_str(), target.c_str());
    d_string *text = ok ? init_d_string(256) : nullptr;
    ok = text != nullptr;
    if (ok) {
        to_string_stats_ccomp_results(text, results);
        ok = set_attribute_lo_response(response, "COMPARE_STATS", get_buff_d_string(text));
    }
    const struct {
        const char *attribute;
        ccomp_outputs *list;
    } lists[] = {{"COMPARE_SOURCE_AND_TARGET", results->matched},
                 {"COMPARE_SOURCE_NOT_TARGET", results->source_only},
                 {"COMPARE_TARGET_NOT_SOURCE", results->target_only}};
    for (const auto &list : lists) {
        if (!ok)
            break;
        to_string_ccomp_outputs(text, list.list);
        ok = set_attribute_lo_response(response, list.attribute, get_buff_d_string(text));
    }
    free_d_string(text);
    free_ccomp_results(results);
    return ok ? 1 : 0;
}
