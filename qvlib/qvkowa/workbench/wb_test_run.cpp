// Test runs: one document matched with the project's compiled rule set, the result kept in
// the build folder and handed back in its three forms.
#include "qvkowa/workbench/wb_test_run.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "qvtcat/lrt/lrt_transform.h"

namespace {

// A run loads the compiled rule set, matches the content with a newly made engine, renders the
// result as text and writes that to disk, then derives the XML and lrtc forms from the written
// file. That order is required, because both transformations take the file's path and not the
// text. One buffer carries the three forms in turn, each stored in the response before the next is
// produced. Attributes set before a later step fails stay in the response.
constexpr uint32_t kMatcherThread = 1;   // the thread id the run's engine reports
constexpr uint64_t kResultSize = 256;    // first capacity of a result text

bool write_text(const std::string &path, const char *text, size_t size)
{
    qv_staged_file out;
    if (!out.open(path.c_str(), qv_staged_file::node::replace))
        return false;
    // An empty document passes: with size 0, fwrite returns 0, which equals size. A short write
    // discards the output, so place() is not reached with a partial text.
    if (fwrite(text, 1, size, out.stream()) != size) {
        out.discard();
        return false;
    }
    return out.place();
}

// The objects of one run, released together whatever step fails.
struct test_run {
    // All pointers start null, so the destructor can run after a failure at any step.
    li *set = nullptr;
    li_engine *engine = nullptr;
    li_result *result = nullptr;
    li_context *options = nullptr;
    d_string *text = nullptr;
    ~test_run()
    {
        free_d_string(text);
        rm_li_result(result, 0);
        rm_li_context(options, 0);
        // The engine goes before the set because its removal is handed the set, which must still
        // exist then.
        if (engine != nullptr)
            rm_li_engine(engine, set, kMatcherThread);   // the thread id is its owner tag
        rm_li(set, 0);
    }
};

}  // namespace

int test_document_lo_project(lo_response *response, lo_project *project, const char *file_name, const char *content)
{
    if (response == nullptr || project == nullptr)
        return 0;
    if (content == nullptr)
        content = "";
    std::string b;
    get_build_dir_lo_project(&b, project);
    const std::string base = b + "/" + project->name;
    test_run run;
    if ((run.set = load_li((base + ".li").c_str())) == nullptr) {
        add_lo_error(get_error_lo_response(response), "can't load compiled rule set");
        return 0;
    }
    run.engine = init_li_engine();
    run.result = init_li_result();
    run.options = init_li_context();
    run.text = init_d_string(kResultSize);
    // One test covers all four objects; those that were created are released by run on return.
    if (run.engine == nullptr || run.result == nullptr || run.options == nullptr || run.text == nullptr)
        return 0;   // memory error already raised
    set_threadid_li_engine(run.engine, kMatcherThread);
    // A failed match ends the run before any file is written or attribute set, and adds no message
    // here.
    if (!match_li(run.result, content, run.set, run.options, run.engine))
        return 0;

    std::string name = file_name != nullptr ? file_name : "";
    // A given file name is not opened: content is what gets matched, and the name only goes into
    // the result text. Without a name the content is stored first, so the name used refers to a
    // file holding the matched text.
    if (name.empty()) {
        name = b + "/" + LO_DEFAULT_TEST_FILE;
        if (!write_text(name, content, strlen(content))) {
            QV_RAISE(QV_ERR_ERROR, "can't open tempory file");
            return 0;
        }
    }
    to_lrt_string_li_result(run.text, run.result, name.c_str(), run.set);
    set_attribute_lo_response(response, "TEST_DOCUMENT_LRT_RESULT", get_buff_d_string(run.text));
    const std::string lrt = base + ".lrt";
    if (!write_text(lrt, get_buff_d_string(run.text), last_c_d_string(run.text))) {
        QV_RAISE(QV_ERR_ERROR, "can't open tempory file");
        return 0;
    }
    // The buffer is reused from here on, so the result text must already be in the response and on
    // disk.
    transform_lrt_to_xml_string(run.text, lrt.c_str());
    set_attribute_lo_response(response, "TEST_DOCUMENT_XML_RESULT", get_buff_d_string(run.text));
    transform_lrt_to_lrtc_string(run.text, lrt.c_str());
    set_attribute_lo_response(response, "TEST_DOCUMENT_LRTC_RESULT", get_buff_d_string(run.text));
    return 1;
}

int test_document_lo_model(lo_response *response, lo_model *model, const char *file_name, const char *content)
{
    // Only the model is tested here; a null project is turned away by the called function.
    return model != nullptr ? test_document_lo_project(response, model->project, file_name, content) : 0;
}
