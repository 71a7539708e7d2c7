// References of a workbench corpus: the records, their files in the corpus folder and the
// three forms the workbench shows of one.
#include "qvkowa/workbench/wb_reference.h"

#include <cstring>
#include <new>

#include "qvkowa/workbench/wb_corpus.h"
#include "qvkowa/workbench/wb_corpus_files.h"
#include "qvkowa/workbench/wb_names.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_requests.h"

namespace {

const char kEmptyName[] = "The ref name should not be empty.";
const char kNoSuchRef[] = "The ref name does not exist.";

// Treats a missing name and a zero-length one alike, so the operations below refuse both with the
// same message before the name reaches a lookup or a path.
bool empty(const char *text) { return text == nullptr || text[0] == '\0'; }

// C "/" name ".lrt": only ever built from a checked or listed name.
std::string ref_path(const lo_corpus *corpus, const std::string &name)
{
    std::string path;
    get_dir_lo_corpus(&path, corpus);
    path += "/";
    path += name;
    path += ".lrt";
    return path;
}

}  // namespace

lo_ref *init_lo_ref() { return new (std::nothrow) lo_ref(); }

void free_lo_ref(lo_ref *ref) { delete ref; }

// Setting the flag back to 0 is what brings a deleted record back to life when
// new_reference_lo_corpus reuses it.
void clear_lo_ref(lo_ref *ref)
{
    if (ref == nullptr)
        return;
    ref->name.clear();
    ref->def.clear();
    ref->deleted = 0;
}

void set_name_lo_ref(lo_ref *ref, const char *name)
{
    if (ref != nullptr)
        ref->name = name != nullptr ? name : "";
}

const char *get_name_lo_ref(const lo_ref *ref) { return ref != nullptr ? ref->name.c_str() : nullptr; }

void set_def_lo_ref(lo_ref *ref, const char *def)
{
    if (ref != nullptr)
        ref->def = def != nullptr ? def : "";
}

const char *get_def_lo_ref(const lo_ref *ref) { return ref != nullptr ? ref->def.c_str() : nullptr; }

// Keeps the name, unlike clear_lo_ref, because the record stays listed under it and
// del_reference_lo_corpus still builds the file path from it afterwards.
void delete_lo_ref(lo_ref *ref)
{
    if (ref == nullptr)
        return;
    ref->deleted = 1;
    ref->def.clear();
}

// The test groups as (null or flagged) ? 1 : 0, so a null reference counts as deleted and callers
// need no separate null check before treating a record as unusable.
int is_deleted_lo_ref(const lo_ref *ref) { return ref == nullptr || ref->deleted != 0 ? 1 : 0; }

// The index gives a position in refs, not a pointer. Deletion here only flags a record and leaves
// the vector alone, so stored positions stay valid; erasing an element would shift every later
// one. Deleted records are returned too, so callers must check the flag themselves.
lo_ref *find_reference_lo_corpus(lo_corpus *corpus, const char *name)
{
    if (corpus == nullptr || name == nullptr)
        return nullptr;
    const auto it = corpus->index.find(name);
    return it != corpus->index.end() ? corpus->refs[it->second] : nullptr;
}

// Checks run from cheap to costly: arguments, name rules, encoding, duplicates, and only then the
// disk. The list changes last, once the file copy exists.
int new_reference_lo_corpus(lo_corpus *corpus, const char *name, const char *source, lo_error *errors)
{
    if (corpus == nullptr)
        return 0;
    if (empty(name)) {
        add_lo_error(errors, "%s", kEmptyName);
        return 0;
    }
    if (empty(source)) {
        add_lo_error(errors, "The ref_file name should not be empty.");
        return 0;
    }
    if (!check_name_lo(name, "ref", errors))
        return 0;
    // Corpus.xml lists the name: one it cannot carry would make the corpus unsavable.
    if (!is_xml_text_lo(name, strlen(name))) {
        add_lo_error(errors, "Invalid ref name: the name is not UTF-8 text");
        return 0;
    }
    // Three outcomes follow: a live record refuses the name, a deleted one is kept for reuse, and
    // null means a new record has to be listed.
    lo_ref *ref = find_reference_lo_corpus(corpus, name);
    if (ref != nullptr && !is_deleted_lo_ref(ref)) {
        add_lo_error(errors, "The ref name is already used.");
        return 0;
    }
    // The copy comes first: a source that cannot be read or a copy that cannot be written
    // leaves the list as it was, and a reused deleted reference stays deleted.
    std::string content;
    if (!read_whole_file_lo(&content, source) || !write_whole_file_lo(ref_path(corpus, name), content))
        return 0;
    if (ref == nullptr) {
        ref = init_lo_ref();
        if (ref == nullptr)
            return 0;
        // The size is read before the push, so it equals the position the record is about to take:
        // with two references listed, the third is indexed as 2. Swapping these two lines would
        // index it one too far.
        corpus->index.emplace(name, static_cast<uint32_t>(corpus->refs.size()));
        corpus->refs.push_back(ref);
    }
    // Reached by new and reused records alike. A reused one keeps its position and index entry,
    // and this call drops its deleted flag before the name and content are filled in.
    clear_lo_ref(ref);
    ref->name = name;
    ref->def = std::move(content);
    return 1;
}

int del_reference_lo_corpus(lo_corpus *corpus, const char *name, lo_error *errors)
{
    if (corpus == nullptr)
        return 0;
    if (empty(name)) {
        add_lo_error(errors, "%s", kEmptyName);
        return 0;
    }
    lo_ref *ref = find_reference_lo_corpus(corpus, name);
    if (ref == nullptr) {
        add_lo_error(errors, "%s", kNoSuchRef);
        return 0;
    }
    if (is_deleted_lo_ref(ref)) {
        add_lo_error(errors, "The ref has been deleted already.");
        return 0;
    }
    delete_lo_ref(ref);
    remove(ref_path(corpus, ref->name).c_str());
    return 1;
}

// Differs from del_reference_lo_corpus in two ways: the file stays on disk, and deleting an
// already deleted reference succeeds again instead of adding a message.
int delete_reference_lo_corpus(lo_corpus *corpus, const char *name, lo_error *errors)
{
    if (corpus == nullptr)
        return 0;
    if (empty(name)) {
        add_lo_error(errors, "%s", kEmptyName);
        return 0;
    }
    lo_ref *ref = find_reference_lo_corpus(corpus, name);
    if (ref == nullptr) {
        add_lo_error(errors, "The \"%s\" ref does not existed.", name);
        return 0;
    }
    delete_lo_ref(ref);
    return 1;
}

// Mixes two sources: the plain definition comes from memory, while the XML and LRTC forms are
// produced from the file in the corpus folder. A failed transformation returns 0 before any
// attribute is set.
int get_reference_def_lo_corpus(lo_response *response, lo_corpus *corpus, const char *name)
{
    if (response == nullptr || corpus == nullptr)
        return 0;
    lo_error *errors = get_error_lo_response(response);
    if (empty(name)) {
        add_lo_error(errors, "%s", kEmptyName);
        return 0;
    }
    const lo_ref *ref = find_reference_lo_corpus(corpus, name);
    if (ref == nullptr || is_deleted_lo_ref(ref)) {
        add_lo_error(errors, "%s", kNoSuchRef);
        return 0;
    }
    const std::string path = ref_path(corpus, ref->name);
    std::string xml, lrtc;
    if (!transform_lrt_forms_lo(&xml, &lrtc, path.c_str()))
        return 0;
    // The chain stops at the first attribute that cannot be set; those set before it remain in the
    // response although the result is 0.
    return set_attribute_lo_response(response, "REFERENCE_LRT_DEF", ref->def.c_str()) &&
                   set_attribute_lo_response(response, "REFERENCE_XML_DEF", xml.c_str()) &&
                   set_attribute_lo_response(response, "REFERENCE_LRTC_DEF", lrtc.c_str())
               ? 1
               : 0;
}

int new_reference_lo_model(lo_model *model, const char *name, const char *source, lo_error *errors)
{
    if (model == nullptr)
        return 0;
    if (new_reference_lo_corpus(model->corpus, name, source, errors))
        return 1;
    add_lo_error(errors, "can't create new reference");
    return 0;
}

int get_reference_def_lo_model(lo_response *response, lo_model *model, const char *name)
{
    if (model == nullptr)
        return 0;
    if (get_reference_def_lo_corpus(response, model->corpus, name))
        return 1;
    // Works for a null response as well: the accessor then gives null, and add_lo_error ignores a
    // null list.
    add_lo_error(get_error_lo_response(response), "can't get reference def");
    return 0;
}

int del_reference_lo_model(lo_model *model, const char *name, lo_error *errors)
{
    return model != nullptr ? del_reference_lo_corpus(model->corpus, name, errors) : 0;
}
