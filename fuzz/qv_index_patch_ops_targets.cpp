// Patch change lines and patch files from any bytes, built or read against a small index
// and applied to it: the index patch's "<id>,<term>" and "<id>,<type>" lines and its file, the main
// index patch's URL and "<url> <== <field>:<value>" lines, and a read main index patch
// mirrored, united with itself and applied. Seeds are the lines and files the writers make.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_main_index_patch.h"
#include "qvidx/qv_index/qv_index_main_index_patch_ops.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvidx/qv_index/qv_index_patch_ops.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"

namespace {

// The marker as int32_t, because the run arrays below are int32_t; it closes each run.
constexpr int32_t END = static_cast<int32_t>(QV_INDEX_DOCS_END);

// Six documents, external ids d + 5, URLs http://d<d>/ at the odd ones.
struct small_index {
    // Held by value and value-initialised, so the destructor releases its parts one by one instead
    // of calling rm_qv_index.
    qv_index index{};
    small_index()
    {
        // Runs each time a small_index is made, so once per accepted input: registering again in
        // the same process has to be harmless.
        register_qvidx_kinds();
        qv_index_docs *docs = init_qv_index_docs(6);
        docs->extern_ids = init_dl_tab(6);
        docs->extern_to_intern = init_g_hash_long(16);
        for (uint32_t d = 0; d < 6; d++) {
            const std::string info = d % 2 == 1 ? "url=http://d" + std::to_string(d) + "/" : "";
            store_info_qv_index_docs(docs, d, info.c_str(), 0, END);
            set_doc_type_qv_index_docs(docs, d, d % 2 == 1 ? 0 : 1);
            set_at_dl_tab(docs->extern_ids, d, static_cast<int32_t>(d + 5));
            add_elt_g_hash_long(docs->extern_to_intern, static_cast<int32_t>(d + 5), d);
            // The length 2 passed below counts the closing END as well as the single entry.
            const int32_t run[] = {static_cast<int32_t>(d), END};
            add_bt_qv_index_docs(run, 2, d, docs);
        }
        index.docs = docs;
        index.max_term = 20;
        // 21 slots cover terms 0 to 20.
        index.ft = init_dl_tab(21);
        index.tdpos = init_dl_tab(21);
        index.lastdoc = init_dl_tab(21);
        index.alph = alph_i_to_alph_o(init_alph_i(100, 0));
        index.max_term = inAddString_alph_o(index.alph, "xybt-a-x49");
    }
    ~small_index()
    {
        // The pointers are read at destruction, so whatever tables the index holds after a patch
        // was applied are the ones released.
        rm_qv_index_docs(index.docs, index.docs->owner);
        free_dl_tab(index.ft);
        free_dl_tab(index.tdpos);
        free_dl_tab(index.lastdoc);
        rm_alph_o(index.alph, 0);
    }
};

}  // namespace

// The selector picks one of seven paths: 0, 1 and 6 exercise the index patch, 2 to 5 the main
// index patch. Index and patch are made anew for each input, so no change carries over to the
// next.
QV_FUZZ_TARGET(qv_index_patch_ops)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 7, &s))
        return 0;
    small_index t;
    qv_fuzz::MemFile in(s.data, s.size);
    if (s.which <= 1 || s.which == 6) {
        qv_index_patch *patch = init_qv_index_patch();
        // The two builders need the index beside the lines; the file reader (6) takes only the
        // stream.
        const int built = s.which == 0   ? build_qv_index_patch(patch, in.get(), &t.index)
                          : s.which == 1 ? apply_type_to_qv_index_patch(patch, in.get(), &t.index)
                                         : read_qv_index_patch(patch, in.get());
        // Only a result of 1 is applied, but the patch is released whatever the result.
        if (built == 1)
            apply_patch_qv_index(&t.index, patch);
        rm_qv_index_patch(patch);
        return 0;
    }
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    int ready = 0;
    // Selectors 2, 3 and 4 put the same stream in a different one of the three input slots and
    // leave the other two null.
    if (s.which == 2)
        ready = build_qv_index_main_index_patch(patch, in.get(), nullptr, nullptr, &t.index, nullptr);
    else if (s.which == 3)
        ready = build_qv_index_main_index_patch(patch, nullptr, in.get(), nullptr, &t.index, nullptr);
    else if (s.which == 4)
        ready = build_qv_index_main_index_patch(patch, nullptr, nullptr, in.get(), &t.index, nullptr);
    else
        ready = read_qv_index_main_index_patch(patch, in.get());
    if (ready == 1) {
        // Both derived patches are made before the apply step, from the patch as it was loaded.
        // They are only built and released, never applied.
        qv_index_main_index_patch *mirrored = reverse_patch_qv_index_main_index_patch(patch);
        // With the same patch on both sides, every entry meets its equal.
        qv_index_main_index_patch *both = union_qv_index_main_index_patch(patch, patch);
        apply_patch_qv_index_main_index_patch(&t.index, nullptr, patch);
        rm_qv_index_main_index_patch(mirrored);
        rm_qv_index_main_index_patch(both);
    }
    rm_qv_index_main_index_patch(patch);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_patch_ops)
{
    qv_fuzz::quiet_errors();
    // External ids are the document number plus 5, so 7, 9 and 6 name documents 2, 4 and 1: one id
    // repeats, the last is out of order, and a blank line sits between.
    sink.add(qv_fuzz::selected(0, "7,12\n7,13\n\n9,12\n6,3\n"));
    sink.add(qv_fuzz::selected(1, "7,3\n8,255\n"));
    // The first two URLs belong to documents 3 and 5; the last matches none.
    sink.add(qv_fuzz::selected(2, "http://d3/\nhttp://d5/\nhttp://none/\n"));
    sink.add(qv_fuzz::selected(3, "http://d3/ <== a:1\nhttp://d5/ <== b:xyz\n"));
    sink.add(qv_fuzz::selected(4, "http://d3/ <== a:1\nhttp://d1/ <== a:2\n"));
    // Needed to build the patches behind the two file seeds; neither patch is applied, so both are
    // built against the same unchanged index.
    small_index t;
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    const std::string deleted = "http://d5/\n";
    const std::string added = "http://d3/ <== c:new\n";
    qv_fuzz::MemFile deleted_file(reinterpret_cast<const uint8_t *>(deleted.data()), deleted.size());
    qv_fuzz::MemFile added_file(reinterpret_cast<const uint8_t *>(added.data()), added.size());
    // Fills two slots at once, which the target's own build calls never do, so the written file
    // holds a deletion and an addition together.
    build_qv_index_main_index_patch(patch, deleted_file.get(), added_file.get(), nullptr, &t.index, nullptr);
    sink.add(qv_fuzz::selected(5, qv_fuzz::bytes_written([&](FILE *f) { return write_qv_index_main_index_patch(f, patch) == 1; })));
    rm_qv_index_main_index_patch(patch);
    qv_index_patch *index_patch = init_qv_index_patch();
    const std::string lines = "7,12\n9,13\n7,14\n";
    const std::string types = "8,4\n";
    qv_fuzz::MemFile lines_file(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
    qv_fuzz::MemFile types_file(reinterpret_cast<const uint8_t *>(types.data()), types.size());
    build_qv_index_patch(index_patch, lines_file.get(), &t.index);
    // Goes into the patch that already has the term lines, so one file carries both kinds of
    // change; id 8 (document 3) appears only here.
    apply_type_to_qv_index_patch(index_patch, types_file.get(), &t.index);
    sink.add(qv_fuzz::selected(6, qv_fuzz::bytes_written([&](FILE *f) { return write_qv_index_patch(f, index_patch) == 1; })));
    rm_qv_index_patch(index_patch);
}
