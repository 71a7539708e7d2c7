// dorlin_projects: what the categories and concepts server client asks about its projects and
// the administration it drives: listings of the categories of categoriser projects and the
// concepts of concept projects, with or without their eight metadata values, the reload of
// every project, and the upload of a project file under a user name and password the caller
// gives (the client holds no credentials of its own and never reports the password).
#pragma once

#include <cstdint>

struct d_string;
struct dorlin_client;
struct dorlin_client_query;
struct dorlin_client_result;

// The four listings.
constexpr uint32_t DORLIN_LIST_CATEGORIES = 0;                 // "LIST_CATEGORIES"
constexpr uint32_t DORLIN_LIST_CATEGORIES_WITH_METADATA = 1;   // "LIST_CATEGORIES_WITH_METADATA", major 3 only
constexpr uint32_t DORLIN_LIST_CONCEPTS = 2;                   // "LIST_CONCEPTS", 3.10 or later
constexpr uint32_t DORLIN_LIST_CONCEPTS_WITH_METADATA = 3;     // "LIST_CONCEPTS_WITH_METADATA", 3.10 or later

// Listings of the projects the query names (categoriser names for categories, concept names
// for concepts), or of the server's current project into the first record when it names
// none. Names go to each project record's name list, metadata to its value lists. 0, or -1;
// a failure after the first command closes the connection.
int get_all_categories_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                     dorlin_client_result *result);
int get_all_categories_with_metadata_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                   dorlin_client_result *result);
int get_all_concepts_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                   dorlin_client_result *result);
int get_all_concepts_with_metadata_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                 dorlin_client_result *result);

// One listing for the result's current project of the listing's kind, on the open
// connection, ending with the error query: 0, or -1 (the connection is then closed).
int listing_dorlin_client(dorlin_client *client, dorlin_client_result *result, uint32_t listing);
int get_categories_with_metadata_dorlin_client(dorlin_client *client, dorlin_client_result *result);
int get_concepts_with_metadata_dorlin_client(dorlin_client *client, dorlin_client_result *result);

// Splits the text of a listed item after its numbering into the name and nb_groups bracket
// groups read from the right, the rightmost being the last value; the line is cut in place
// (NULs at each group's "]" and after the name, blanks before the first group dropped).
// values[0 .. nb_groups - 1] point into the line. 1, or 0 when the line has fewer groups.
int split_listed_item_dorlin_client(char *text, uint32_t nb_groups, const char **name, const char **values);
// Bracket groups a listed item carries: for categories by the minor version (0, 1, 7 or 8),
// 8 for concepts.
uint32_t listed_groups_dorlin_client(uint32_t listing, int32_t minor);

// Asks the server to reload every project: 0, or -1 ("ERROR", a failed read or a server error).
int reload_all_projects_dorlin_client(dorlin_client *client);

// Uploads the file at path as project name of type (its type "T_KOWA", rule-language
// binaries, needs version 3.9) under the caller's user name and password. message (the
// caller's) always receives the outcome: "OK", the server's one-line error or the client's
// own text; the password never appears in it, in a diagnostic or in the line buffer after
// it was sent. Values with CR or LF are refused before anything is sent. 0, or -1.
int update_project_dorlin_client(dorlin_client *client, const char *user, const char *password,
                                 const char *project_name, const char *project_type, const char *path,
                                 d_string *message);
