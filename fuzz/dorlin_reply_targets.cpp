// The categories and concepts server client's replies from outside bytes. Two targets take
// one line apart (a category line read from the right with its relevancy and positions, a
// concept metadata line); two run a whole categorisation or concept extraction reply: the
// bytes go into one end of a socket pair whose sending side is then shut, so every read
// ends at the input's end. Whatever comes, spans stay inside their line, every kept
// position inside the document, and a failed exchange leaves no connection. Seeds: the
// replies of the exchange tests' transcripts, one per protocol form.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/dorlin_client/dorlin_categorize.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_concepts.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"

namespace {

// Thirteen characters, so valid positions run from 0 to 12. Every use passes sizeof kDocument - 1
// to leave out the closing zero byte; with plain sizeof, position 13 would count as inside.
constexpr char kDocument[] = "0123456789ABC";
constexpr uint32_t kTinyTimeout = 1000;   // microseconds; the shut peer answers at once
constexpr size_t kMaxInput = 1u << 16;    // what one socket pair takes without a reader

// The versions a reply target reads by, chosen by the input's first byte.
constexpr int32_t kVersions[][2] = {{2, 9}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4},  {3, 5},
                                    {3, 10}, {3, 12}, {3, 13}, {3, 14}, {3, 15}, {4, 1}};
// An input's first byte is an index into this table, so inserting or reordering rows changes the
// version that stored inputs are read by. New versions belong at the end.
constexpr unsigned kNbVersions = sizeof kVersions / sizeof kVersions[0];

// The length is compared with what remains after start, so a huge start plus length cannot wrap
// round and pass. With a line of 10, start 8 and length 3 fail because only 2 remain; an empty
// span at 10 passes.
void check_span(dorlin_text_span span, size_t length)
{
    if (span.start > length || span.length > length - span.start)
        abort();
}

// A reply's bytes for a client at version index which; returns whether the exchange ran.
template <class Exchange> bool run_reply(const uint8_t *data, size_t size, Exchange exchange)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, kNbVersions, &s))
        return false;
    // The whole input is written before the client reads any of it, on this same thread. It must
    // therefore fit in the socket's buffer or the write would wait forever, hence the cap here and
    // the request for a send buffer of twice that size.
    const std::string input(reinterpret_cast<const char *>(s.data), std::min(s.size, kMaxInput));
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return false;
    const int wanted = static_cast<int>(kMaxInput * 2);
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    if (!input.empty())
        write_n_skt_size_t(ends[1], input.data(), input.size());
    // Without this the client would wait for more bytes after the last one instead of meeting the
    // end of the stream. Only the sending direction is shut: ends[1] itself stays open until the
    // exchange is over, or the client's own writes would fail.
    shutdown(ends[1], SHUT_WR);   // the client's commands still land in ends[1]
    // Server error texts are reported as diagnostics: kept quiet unless asked for.
    const qv_diag_sink previous = get_qv_diag_sink();
    // The sink is shared by the whole process, so the one found here is put back before returning.
    if (!qv_fuzz::verbose())
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    dorlin_client *client = init_dorlin_client();
    dorlin_client_result *result = init_dorlin_client_result();
    if (client != nullptr && result != nullptr &&
        set_document_text_dorlin_client_result(result, kDocument, sizeof kDocument - 1) == 0) {
        // From here the client holds ends[0] and closes it, either when the exchange fails or in
        // close_connection_dorlin_client. Only the other branch, where no client took it over,
        // closes the descriptor directly.
        client->socket = ends[0];
        client->major_version = kVersions[s.which][0];
        client->minor_version = kVersions[s.which][1];
        set_read_timeout_dorlin_client(client, kTinyTimeout);
        const int rc = exchange(client, result);
        // The exchanges have two outcomes here, 0 for done and -1 for failed; another value counts
        // as a broken contract.
        if (rc != 0 && rc != -1)
            abort();
        if (rc == -1 && client->socket > 0)
            abort();   // a failure part-way never leaves the connection open
        close_connection_dorlin_client(client);
    } else {
        close(ends[0]);
    }
    free_dorlin_client_result(result);
    free_dorlin_client(client);
    close(ends[1]);
    set_qv_diag_sink(previous);
    return true;
}

std::string with_version(unsigned which, const std::string &reply)
{
    return std::string(1, static_cast<char>(which)) + reply;
}

// A version missing from the table gives index 0, which is 2.9. A seed for a version dropped from
// the table would thus still be made, but read as 2.9.
unsigned version_index(int32_t major, int32_t minor)
{
    for (unsigned i = 0; i < kNbVersions; i++)
        if (kVersions[i][0] == major && kVersions[i][1] == minor)
            return i;
    return 0;
}

}  // namespace

// The one selector, below 16, serves three ends: the minor version that fixes the number of
// groups, the choice of relevancy form from 3 upwards, and a document length of three times its
// value. Small values make short documents, so positions often fall outside.
QV_FUZZ_TARGET(dorlin_category_line)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 16, &s))
        return 0;
    const std::string line = qv_fuzz::text_of(s.data, s.size);
    const uint32_t groups = category_groups_dorlin_reply(static_cast<int32_t>(s.which));
    dorlin_category_line parts;
    if (groups == 0 || split_category_line_dorlin_reply(line.c_str(), line.size(), groups, &parts) != 0)
        return 0;
    check_span(parts.name, line.size());
    check_span(parts.positions, line.size());
    // Starts at the end of the name. Each group must start strictly after the previous end, which
    // leaves room for its opening bracket and keeps start - 1 a valid index. In "A [b] c [0.9]"
    // with one group, 0.9 starts at 9 with length 3, so the brackets are at 8 and 12. A span
    // ending at the line's end reads the string's closing zero, which is no bracket.
    uint64_t previous = parts.name.start + parts.name.length;
    for (uint32_t k = 0; k < parts.nb_groups; k++) {
        check_span(parts.groups[k], line.size());
        // Groups lie left to right after the name, each inside its brackets.
        if (parts.groups[k].start <= previous || line[parts.groups[k].start - 1] != '[' ||
            line[parts.groups[k].start + parts.groups[k].length] != ']')
            abort();
        previous = parts.groups[k].start + parts.groups[k].length;
    }
    float relevancy = 0;
    uint32_t count = 0;
    // The first group holds the relevancy. The pointer runs on into the rest of the line, so the
    // scan has to stop at the bracket by itself; the values it gives are not checked.
    scan_relevancy_dorlin_reply(line.c_str() + parts.groups[0].start, s.which >= 3, &relevancy, &count);
    dorlin_client_result *result = init_dorlin_client_result();
    dorlin_matching_category *record = acquire_matching_category_dorlin_client_result(result);
    if (record != nullptr) {
        // For selector 4 the document is 12 long and its last position is 11, so that seed's
        // "12-12" lies just outside.
        const uint64_t document_length = s.which * 3;
        parse_match_positions_dorlin_reply(line.c_str() + parts.positions.start, parts.positions.length,
                                           document_length, record);
        for (uint32_t j = 0; j < record->nb_matches; j++) {
            // starts and ends are parallel tables: entry j of both makes one match.
            const int32_t start = get_at_dl_tab(record->starts, j), end = get_at_dl_tab(record->ends, j);
            if (!positions_inside_dorlin_reply(start, end, document_length))
                abort();
        }
        // The record came from result, so it is given back before result is freed.
        release_matching_category_dorlin_client_result(result, record);
    }
    free_dorlin_client_result(result);
    return 0;
}

// The leading escapes are octal: '\15' is selector 13, not 15.
QV_FUZZ_SEEDS(dorlin_category_line)
{
    sink.add(std::string(1, '\2') + "Sports [0.5][m][u][c][l][a][cd][md] 3-7,10-12");
    sink.add(std::string(1, '\0') + "A [b] c [0.9]");
    sink.add(std::string(1, '\1') + "N [0.3][meta data] 0-0");
    sink.add(std::string(1, '\4') + "X Y [0.75,2][m][u][c][l][a][cd][md][rs] 12-12");
    sink.add(std::string(1, '\15') + "Z [1,0][][][][][][][][done]");
}

// No selector byte here: the whole input is the line.
QV_FUZZ_TARGET(dorlin_concept_metadata)
{
    const std::string line = qv_fuzz::text_of(data, size);
    dorlin_text_span values[DORLIN_CONCEPT_METADATA_GROUPS];
    const uint32_t found = split_concept_metadata_line_dorlin_reply(line.c_str(), line.size(), values);
    // Must come before the loop, where the unsigned subtraction of found from the group count
    // would wrap if found were larger.
    if (found > DORLIN_CONCEPT_METADATA_GROUPS)
        abort();
    for (uint32_t k = 0; k < DORLIN_CONCEPT_METADATA_GROUPS; k++) {
        check_span(values[k], line.size());
        // Groups found fill the array from its end: with two found, only the last two entries must
        // sit between brackets. The earlier ones must still be valid spans, and since the array
        // starts uninitialised the split has to set them all.
        const bool filled = k >= DORLIN_CONCEPT_METADATA_GROUPS - found;
        if (filled && (line[values[k].start - 1] != '[' || line[values[k].start + values[k].length] != ']'))
            abort();
    }
    scan_position_dorlin_reply(line.c_str());
    return 0;
}

QV_FUZZ_SEEDS(dorlin_concept_metadata)
{
    sink.add("[m][u][c][l][a][cd][md][rs]");
    sink.add("lead [x][m][u][c][l][a][cd][md][rs]");
    sink.add("[a][b");
}

QV_FUZZ_TARGET(dorlin_categorize_reply)
{
    qv_fuzz::quiet_errors();
    skt_init();
    run_reply(data, size, [](dorlin_client *client, dorlin_client_result *result) {
        // Returning 0 keeps run_reply from taking this for a failed exchange, which would have to
        // leave the connection closed.
        if (add_mcat_project_dorlin_client_result(result, "A") == nullptr)
            return 0;   // no memory: nothing ran
        const int rc = categorize_dorlin_client(client, result);
        const dorlin_mcat_project *project = current_mcat_project_dorlin_client_result(result);
        // Runs whatever rc is, so matches kept from a reply that broke off are checked too.
        for (uint32_t i = 0; project != nullptr && i < project->nb_matching; i++) {
            const auto *category = static_cast<const dorlin_matching_category *>(get_at_dp_tab(project->matching, i));
            for (uint32_t j = 0; j < category->nb_matches; j++)
                if (!positions_inside_dorlin_reply(get_at_dl_tab(category->starts, j),
                                                   get_at_dl_tab(category->ends, j), sizeof kDocument - 1))
                    abort();
        }
        return rc;
    });
    return 0;
}

QV_FUZZ_SEEDS(dorlin_categorize_reply)
{
    // One value per line, as the 3.14 and 4.1 seeds have it; the 3.2 and 3.12 seeds put the values
    // in brackets on the category's own line.
    const std::string meta8 = "m\nu\nc\nl\na\ncd\nmd\nrs\n";
    sink.add(with_version(version_index(3, 2), "NB_CATEGORIES: 1\nSports [0.5][m][u][c][l][a][cd][md] 3-7,10-12\n"));
    sink.add(with_version(version_index(3, 0), "NB_CATEGORIES: 1\nA [b] c [0.9]\n"));
    sink.add(with_version(version_index(3, 12), "NB_CATEGORIES: 1\nX [0.75,2][m][u][c][l][a][cd][md][rs] 0-1\n"
                                                "END_MSG\n"));
    // The first category mixes in a line ended by \r\n and an empty value; the second has "none"
    // where positions would stand.
    sink.add(with_version(version_index(3, 14), "NB_CATEGORIES: 2\nSports\n0.5,2\nm\r\n\nc\nl\na\ncd\nmd\nrs\n3-7,10-12\n"
                                                "News\n1,0\n" + meta8 + "none\nEND_MSG\n"));
    sink.add(with_version(version_index(4, 1), "NB_CATEGORIES: 1\nWorld\n2.5,1\n" + meta8 + "0-12\nbad\nEND_MSG\n"));
    sink.add(with_version(version_index(2, 9), "NB_CATEGORIES: 1\nSports [0.5]\n"));
    sink.add(with_version(version_index(2, 9), "NB_CATEGORIES: 0\n"));
}

QV_FUZZ_TARGET(dorlin_concepts_reply)
{
    qv_fuzz::quiet_errors();
    skt_init();
    run_reply(data, size, [](dorlin_client *client, dorlin_client_result *result) {
        if (add_concepts_project_dorlin_client_result(result, "K") == nullptr)
            return 0;   // no memory: nothing ran
        const int rc = concept_extraction_dorlin_client(client, result);
        for (uint32_t i = 0; i < get_number_of_matching_concepts_dorlin_client_result(result); i++) {
            const uint32_t start = get_concept_start_dorlin_client_result(result, i);
            const uint32_t end = get_concept_end_dorlin_client_result(result, i);
            const char *phrase = get_matching_concept_phrase_dorlin_client_result(result, i);
            // End is inclusive, so positions 2 to 4 give three characters, "234". The position
            // test comes first because the comparison reads kDocument from start.
            if (!positions_inside_dorlin_reply(start, end, sizeof kDocument - 1) || phrase == nullptr ||
                strncmp(phrase, kDocument + start, end - start + 1) != 0)
                abort();
        }
        return rc;
    });
    return 0;
}

QV_FUZZ_SEEDS(dorlin_concepts_reply)
{
    const std::string open = "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: Digits\n\tINFO: in\n\tSTART_POS: 2\n\tEND_POS: 4\n";
    sink.add(with_version(version_index(3, 2), open + "END\n"));
    sink.add(with_version(version_index(3, 3), open + "\tRELEVANCY: 0.5\nEND\n"));
    sink.add(with_version(version_index(3, 13), open + "\tRELEVANCY: 1.5\n[m][u][c][l][a][cd][md][rs]\nEND\nEND_MSG\n"));
    // The doubled backslash puts a backslash and a t into the value, not a tab.
    sink.add(with_version(version_index(3, 14), open + "\tRELEVANCY: 2\nm\n\nc\\tx\nl\na\ncd\nmd\nrs\nEND\nEND_MSG\n"));
    sink.add(with_version(version_index(4, 1), open + "\tRELEVANCY: 2\n\n\n\n\n\n\n\n\nEND\nerror text\nEND_MSG\n"));
    // END_POS 13 is one past the last position, 12, so this concept must not be kept with those
    // positions.
    sink.add(with_version(version_index(3, 2),
                          "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: T\n\tINFO: i\n\tSTART_POS: 5\n\tEND_POS: 13\nEND\n"));
}
