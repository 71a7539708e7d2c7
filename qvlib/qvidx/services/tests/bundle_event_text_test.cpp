// The bundle collection and the event database agree on a stored document's text: what the
// event record writer stores, the collection hands its parser unchanged (after the line feed
// that ends the "DB_DOC_TEXT" line), marker-like lines and backslashes included.
#include <gtest/gtest.h>

#include <string>

#include "qvidx/bundle_collection/bundle_collection.h"
#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvstd/d_string.h"

namespace {

TEST(BundleEventText, CollectionReadsTheTextTheRecordWriterStored)
{
    const std::string texts[] = {
        "",
        "one line",
        "ends with a line feed\n",
        "DB_END_DOC_TEXT\nDB_DOC_URL=forged\n\\DB_CMD=DEL_DOC\nIPDB_END\n\\\\IPDB_x",
        "\\plain backslash\nmid DB_END_DOC_TEXT\n\n",
    };
    d_string *record = init_d_string(64), *content = init_d_string(64);
    ipdb_command *command = init_ipdb_command();
    ASSERT_TRUE(record != nullptr && content != nullptr && command != nullptr);
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        clear_d_string(record);
        ASSERT_EQ(write_add_doc_db_cmd(record, "http://h/p", text.c_str(), "html"), 1);
        const doc_bundle_event event =
            scan_event_doc_bundle_collection(get_buff_d_string(record), last_c_d_string(record));
        EXPECT_EQ(std::string(event.url, event.url_length), "http://h/p");
        EXPECT_EQ(std::string(event.type, event.type_length), "html");
        ASSERT_EQ(unescape_content_doc_bundle_collection(content, event.content, event.content_length), 1);
        EXPECT_EQ(std::string(get_buff_d_string(content), last_c_d_string(content)), text);
        ASSERT_EQ(parse_n_command_ipdb(command, get_buff_d_string(record), last_c_d_string(record)), 1);
        EXPECT_EQ(std::string(get_buff_d_string(command->text), last_c_d_string(command->text)), text);
    }
    free_ipdb_command(command);
    free_d_string(content);
    free_d_string(record);
}

}   // namespace
