// The rule-authoring workbench driven by outside request sequences: each record of the input
// is one request (its type, then attributes chosen from the request vocabulary with outside
// values), run through one controller in a fresh scratch folder. Folder and file attributes
// are always places inside that folder, so what the names do is what is tried: nothing may
// be made or removed outside it, and no request may crash. Seeds: sequences that make,
// edit, save and reopen a project and a corpus.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/workbench/wb_requests.h"

namespace {

// Attributes whose value is outside text, as the front end sends it.
const char *const kTextAttributes[] = {
    "PROJ_NAME", "LANG", "TERM_NAME", "TERM_TREE_PATH", "TERM_DEF", "TEST_DOCUMENT_FILENAME",
    "TEST_DOCUMENT_CONTENT", "CORPUS_NAME", "REFERENCE_NAME", "CORPUS_DOCUMENT_TYPE", "SOURCE_TERM",
    "TARGET_TERM",
};
// Attributes naming a folder or a file: the value only picks one of the scratch places. A
// parent folder is joined to a name directly, so its places end with the separator.
const char *const kPlaceAttributes[] = {
    "PROJ_DIR", "CORPUS_DIR", "REFERENCE_FILENAME", "CORPUS_DOCUMENT_FOLDER", "SOURCE_REFERENCE",
    "TARGET_REFERENCE", "TOKENIZER_NAME", "CONCEPT_NAME",
};
constexpr unsigned kParentAttributes = 2;   // the first two: parent folders
const char *const kParents[] = {"/", "/docs/"};
const char *const kFiles[] = {"/docs", "/docs/a.txt", "/ref.lrt", "/missing", nullptr};   // null: ""

constexpr size_t kMostRequests = 24;
constexpr unsigned kMostAttributes = 6;

// A fresh folder O holding the workbench's root O/w, where the documents and a small result
// file lie; removed whole at the end. Anything but w appearing in O is a name that climbed
// out of its folder.
struct scratch_folder {
    std::string outer, path;
    scratch_folder()
    {
        char pattern[] = "/tmp/qv_fuzz_wb_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        outer = pattern;
        if (mkdir((outer + "/w").c_str(), 0700) != 0)
            return;
        path = outer + "/w";
        mkdir((path + "/docs").c_str(), 0700);
        for (const char *name : {"/docs/a.txt", "/docs/b.TXT"})
            if (FILE *f = fopen((path + name).c_str(), "wb")) {
                fputs("An apple and a pear.", f);
                fclose(f);
            }
        if (FILE *f = fopen((path + "/ref.lrt").c_str(), "wb")) {
            fputs("a.txt:FRUIT:apple:3-7\n", f);
            fclose(f);
        }
    }
    ~scratch_folder()
    {
        if (!outer.empty())
            nftw(outer.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
    }
    bool only_root_in_outer() const
    {
        DIR *d = opendir(outer.c_str());
        if (d == nullptr)
            return false;
        bool only = true;
        while (dirent *e = readdir(d))
            if (std::string name = e->d_name; name != "." && name != ".." && name != "w")
                only = false;
        closedir(d);
        return only;
    }
};

// Reads one byte; 0 at the end.
uint8_t next_byte(const uint8_t *&p, const uint8_t *end)
{
    return p < end ? *p++ : 0;
}

}  // namespace

// Record: byte type; byte attribute count (mod kMostAttributes + 1); per attribute a byte
// choosing the name (text names first, then places), then for a text a length byte and
// that many bytes (cut at the end of the input), for a place a byte choosing it among the
// parents or the files.
QV_FUZZ_TARGET(wb_requests)
{
    qv_fuzz::quiet_errors();
    scratch_folder scratch;
    if (scratch.path.empty())
        return 0;
    lo_controller *controller = init_lo_controller();
    lo_request *request = init_lo_request();
    lo_response *response = init_lo_response();
    const uint8_t *p = data, *end = data + size;
    constexpr unsigned nb_texts = sizeof kTextAttributes / sizeof *kTextAttributes;
    constexpr unsigned nb_names = nb_texts + sizeof kPlaceAttributes / sizeof *kPlaceAttributes;
    for (size_t n = 0; controller && request && response && p < end && n < kMostRequests; n++) {
        clear_lo_request(request);
        set_type_lo_request(request, next_byte(p, end) % 21);
        // A missing parent folder would put the project or corpus in the working directory.
        for (unsigned a = 0; a < kParentAttributes; a++)
            set_attribute_lo_request(request, kPlaceAttributes[a], (scratch.path + "/").c_str());
        const unsigned attributes = next_byte(p, end) % (kMostAttributes + 1);
        for (unsigned a = 0; a < attributes; a++) {
            const unsigned which = next_byte(p, end) % nb_names;
            if (which < nb_texts) {
                size_t length = next_byte(p, end);
                if (length > static_cast<size_t>(end - p))
                    length = static_cast<size_t>(end - p);
                set_attribute_lo_request(request, kTextAttributes[which],
                                         std::string(reinterpret_cast<const char *>(p), length).c_str());
                p += length;
            } else {
                const unsigned attribute = which - nb_texts, pick = next_byte(p, end);
                const char *place = attribute < kParentAttributes ? kParents[pick % (sizeof kParents / sizeof *kParents)]
                                                                  : kFiles[pick % (sizeof kFiles / sizeof *kFiles)];
                set_attribute_lo_request(request, kPlaceAttributes[attribute],
                                         place == nullptr ? "" : (scratch.path + place).c_str());
            }
        }
        process_request_lo_controller(response, controller, request);
    }
    if (!scratch.only_root_in_outer())
        __builtin_trap();
    free_lo_response(response);
    free_lo_request(request);
    free_lo_controller(controller);
    return 0;
}

namespace {

// Encodes requests in the target's record form.
struct request_writer {
    std::string bytes;
    std::vector<std::pair<unsigned, std::string>> attributes;
    unsigned text(const char *name)
    {
        for (unsigned i = 0; i < sizeof kTextAttributes / sizeof *kTextAttributes; i++)
            if (std::string(kTextAttributes[i]) == name)
                return i;
        return 0;
    }
    request_writer &with(const char *name, const std::string &value)
    {
        attributes.emplace_back(text(name), value);
        return *this;
    }
    request_writer &place(const char *name, unsigned which)
    {
        const unsigned nb_texts = sizeof kTextAttributes / sizeof *kTextAttributes;
        for (unsigned i = 0; i < sizeof kPlaceAttributes / sizeof *kPlaceAttributes; i++)
            if (std::string(kPlaceAttributes[i]) == name)
                attributes.emplace_back(nb_texts + i, std::string(1, static_cast<char>(which)));
        return *this;
    }
    void send(int32_t type)
    {
        bytes += static_cast<char>(type);
        bytes += static_cast<char>(attributes.size());
        const unsigned nb_texts = sizeof kTextAttributes / sizeof *kTextAttributes;
        for (const auto &[name, value] : attributes) {
            bytes += static_cast<char>(name);
            if (name < nb_texts)
                bytes += static_cast<char>(value.size());
            bytes += value;
        }
        attributes.clear();
    }
};

}  // namespace

QV_FUZZ_SEEDS(wb_requests)
{
    request_writer w;
    w.with("PROJ_NAME", "rules").place("PROJ_DIR", 0).with("LANG", "en").send(LO_NEW_PROJECT);
    w.with("TERM_NAME", "FRUIT").with("TERM_TREE_PATH", "/rules").send(LO_NEW_TERM);
    w.with("TERM_NAME", "FRUIT").with("TERM_DEF", "CLASSIFIER:FRUIT:apple").send(LO_SET_TERM_DEF);
    w.with("TERM_NAME", "FRUIT").send(LO_GET_TERM_DEF);
    w.send(LO_SAVE_PROJECT);
    w.with("PROJ_NAME", "rules").place("PROJ_DIR", 0).with("LANG", "en").send(LO_OPEN_PROJECT);
    w.place("TOKENIZER_NAME", 3).send(LO_COMPILE);
    w.with("TEST_DOCUMENT_FILENAME", "").with("TEST_DOCUMENT_CONTENT", "An apple.").send(LO_TEST_DOCUMENT);
    w.with("TERM_NAME", "FRUIT").with("TERM_TREE_PATH", "").send(LO_DELETE_TERM);
    sink.add(w.bytes);

    request_writer c;
    c.with("CORPUS_NAME", "gold").place("CORPUS_DIR", 0).send(LO_NEW_CORPUS);
    c.place("CORPUS_DOCUMENT_FOLDER", 0).with("CORPUS_DOCUMENT_TYPE", "txt").send(LO_SET_CORPUS_DEF);
    c.with("REFERENCE_NAME", "one").place("REFERENCE_FILENAME", 2).send(LO_NEW_REFERENCE);
    c.with("REFERENCE_NAME", "one").send(LO_GET_REFERENCE_DEF);
    c.send(LO_SAVE_CORPUS);
    c.with("CORPUS_NAME", "gold").place("CORPUS_DIR", 0).send(LO_OPEN_CORPUS);
    c.send(LO_GET_CORPUS_DEF);
    c.place("SOURCE_REFERENCE", 2).with("SOURCE_TERM", "FRUIT").place("TARGET_REFERENCE", 2)
        .with("TARGET_TERM", "FRUIT").send(LO_COMPARE);
    c.with("REFERENCE_NAME", "one").send(LO_DELETE_REFERENCE);
    sink.add(c.bytes);

    // Names that try to leave their folder.
    request_writer e;
    e.with("PROJ_NAME", "../up").place("PROJ_DIR", 0).with("LANG", "en").send(LO_NEW_PROJECT);
    e.with("PROJ_NAME", "p").place("PROJ_DIR", 0).with("LANG", "../../x").send(LO_NEW_PROJECT);
    e.with("TERM_NAME", "../../escape").with("TERM_TREE_PATH", "/p").send(LO_NEW_TERM);
    e.send(LO_SAVE_PROJECT);
    e.with("CORPUS_NAME", "a/../../b").place("CORPUS_DIR", 0).send(LO_NEW_CORPUS);
    e.with("REFERENCE_NAME", "../r").place("REFERENCE_FILENAME", 2).send(LO_NEW_REFERENCE);
    e.send(LO_PROGRESS_MESSAGE);
    sink.add(e.bytes);
}
