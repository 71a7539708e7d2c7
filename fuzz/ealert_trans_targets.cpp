// Transaction files, dumps and documents from the fuzzer's bytes: each line parsed on its
// own (articles allowed, documents under a prefix holding one), the file batch, the
// descriptor block of a document and the dump split into parts inside a private directory.
// Seeds are transaction lines written item by item, and a document.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/plmr.h"
#include "qvstd/temp_files.h"
#include "qvtcat/alerts/ealert_dump.h"
#include "qvtcat/alerts/ealert_trans.h"

namespace {

// Drives the transaction parser, the descriptor reader and the dump splitter over the same bytes,
// with seed lines built from quoted items. A private directory comes first, since the article
// document, the bytes saved as a document and the split parts belong in it; without it those steps
// are skipped and lines are parsed with no prefix. The raw bytes then go to a temporary file
// shared by the batch parser and the splitter. The directory is removed only after the last of
// these.
std::string item(const char *key, const std::string &value) { return std::string(" ") + key + "\"" + value + "\""; }

// Each item brings its own leading blank, so "EA_ADD_USER:" with item("STRINGID=", "u2") becomes
// EA_ADD_USER: STRINGID="u2" ENDRQ.
std::string written_line(const char *operation, const std::string &items) { return operation + items + " ENDRQ"; }

}   // namespace

QV_FUZZ_TARGET(ealert_trans)
{
    d_strings *fields = init_d_strings(4);
    d_strings_add_str(fields, "title");
    d_strings_add_str(fields, "body");
    d_string *dir = init_d_string(64);
    bool have_dir = qv_tempdir(dir) != nullptr && dir->length != 0;
    // Ends in a slash because file names are appended to it directly, as with b.xml below.
    std::string prefix = have_dir ? std::string(dir->buff) + "/" : std::string();
    if (have_dir) {
        // The document that the article seed names in its DOC item.
        FILE *doc = qv_fopen_new_in(dir->buff, "a.xml", nullptr);
        if (doc != nullptr) {
            std::fputs("<des>\nGolf; Tennis;News\n</des>\n", doc);
            std::fclose(doc);
        }
        // The bytes as a document too: its descriptor block.
        FILE *own = qv_fopen_new_in(dir->buff, "b.xml", nullptr);
        if (own != nullptr) {
            std::fwrite(data, 1, size, own);
            // Closed before the descriptor read, so that no bytes are still held in the stream's
            // buffer.
            std::fclose(own);
            d_string *descriptors = init_d_string(64);
            put_topics_into_trans(descriptors, (prefix + "b.xml").c_str());
            free_d_string(descriptors);
        }
    }

    plmr *region = init_plmr(EA_TRANS_BLOCK);
    ealert_trans *t = region == nullptr ? nullptr : init_ealert_trans(region);
    const std::string text = qv_fuzz::text_of(data, size);
    d_string *message = init_d_string(64);
    size_t start = 0;
    // The bound is inclusive: empty text is parsed as one empty line, and text ending in a newline
    // gives a final empty line. With start equal to the size, substr still returns an empty
    // string; beyond it, it would throw.
    while (t != nullptr && start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int valid = parse_ealert_trans(t, line.c_str(), have_dir ? prefix.c_str() : nullptr, 1, fields);
        // The return value and the error field must agree: 1 exactly when error is 0.
        if (valid != (t->error == 0 ? 1 : 0))
            abort();
        // Composed for accepted lines as well, so the message code also meets a transaction
        // without an error.
        dsprint_error_ealert_trans(message, t);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The transaction was made on the region, so it is released first.
    free_ealert_trans(t);
    free_plmr(region);
    free_d_string(message);

    qv_fuzz::TempFile file(data, size);
    ealert_transactions *b = init_ealert_transactions();
    if (file.ok() && b != nullptr) {
        // Unlike the line loop, this passes no prefix and does not allow articles. Every
        // transaction the batch counts must be free of errors.
        uint32_t n = parse_transactions_file_ealert(b, file.path(), nullptr, 0, fields);
        for (uint32_t i = 0; i < n; i++)
            if (get_parsed_ealert_transactions(b, i)->error != 0)
                abort();
    }
    rm_ealert_transactions(b, 0);

    if (have_dir && file.ok()) {
        FILE *list = std::tmpfile();
        if (list != nullptr) {
            split_dbdump(list, file.path(), 2, dir->buff);
            std::fclose(list);
        }
    }
    if (have_dir)
        qv_remove_tempdir(dir->buff);
    free_d_string(dir);
    rm_d_strings(fields, 0);
    return 0;
}

QV_FUZZ_SEEDS(ealert_trans)
{
    std::string user = written_line("EA_ADD_USER:", item("STRINGID=", "u1") + item("EMAIL=", "a@b.org") +
                                                        item("PASSWD=", "pw") + item("INFO=", "i"));
    // EVENTID is spelled out by hand because item always puts quotes round its value.
    std::string update = written_line("EA_UPDATE_USER:", " EVENTID=7" + item("STRINGID=", "u1") +
                                                             item("NEW_EMAIL=", "c@d.org") +
                                                             item("NEW_PASSWD=", "pw2") + item("NEW_INFO=", "j"));
    std::string rule = written_line("EA_ADD_RULE:", item("STRINGID=", "u1") + item("RULENAME=", "r") +
                                                        " STATUS=1" + item("FORMAT=", "HTML") +
                                                        item("PTIME=", "DAY-1200") + " CAT=\"c1\",\"c2\"" +
                                                        " PTERMS=\"t\" MTERMS=\"m\"");
    std::string text_rule = written_line("EA_UPDATE_RULE:", item("STRINGID=", "u1") + item("RULENAME=", "r") +
                                                                " RULE=(AND,_any:\"x\",\"y\")" +
                                                                item("PTIME=", "IMMEDIATE"));
    std::string article = written_line("EA_ADD_ARTICLE:", item("STRINGID=", "u1") + item("RULENAME=", "a") +
                                                              item("DOC=", "a.xml"));
    std::string others = written_line("EA_DELETE_RULE:", item("STRINGID=", "u1") + item("RULENAME=", "r")) + "\n" +
                         written_line("EA_ENABLE_RULE:", item("STRINGID=", "u1") + item("RULENAME=", "r")) + "\n" +
                         written_line("EA_DELETE_USER:", item("STRINGID=", "u1"));
    sink.add(user + "\n" + update + "\n" + rule + "\n");
    sink.add(text_rule + "\n" + article + "\n" + others + "\n");
    sink.add("<doc>\n<des>\nGolf; Tennis\n;News\n</des>\n</doc>\n");
    // Three added users, more than the two parts asked of the dump split, with the fullest line in
    // the middle.
    sink.add(written_line("EA_ADD_USER:", item("STRINGID=", "u2")) + "\n" + user + "\n" +
             written_line("EA_ADD_USER:", item("STRINGID=", "u3")) + "\n");
}
