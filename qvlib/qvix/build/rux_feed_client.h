// The sending side of the document feed (rux_coll_socket.h): a program connects to a
// builder running -build -port, pushes its documents one by one and closes the feed; the
// builder indexes each document as it arrives and sends nothing back. A client is one
// connection, used by one thread.
#pragma once

#include <cstdint>

struct rux_dcp_client {
    int32_t socket;   // the connection, -1 after a disconnect
};

// Connects to the builder and announces that documents follow: the new client, or null
// when nothing connected (or for a null host, after "Condition failed: host != NULL").
rux_dcp_client *init_rux_dcp_client(const char *host, int port);
// Sends one document: its URI (its string length) and length bytes of content. The result
// of the last socket write (length, or -1 when a write failed or a field is longer than
// 2^31 - 1 bytes; 0 for empty content, which the builder treats as a broken record); 0 and
// nothing sent when the builder has gone;
// 1 after "Condition failed: cli != NULL" or "... uri != NULL".
int write_doc_rux_dcp_client(rux_dcp_client *cli, const char *uri, const char *content, uint32_t length);
// Ends the feed: while connected, sends the closing byte and disconnects. 0, or 1 for a null
// client ("Condition failed: cli != NULL").
int close_rux_dcp_client(rux_dcp_client *cli);
// Closes the connection without ending the feed (the builder waits for the next client):
// the close result, 0 when there was no connection, 1 for a null client.
int disconnect_rux_dcp_client(rux_dcp_client *cli);
// Disconnects and frees the record: 0, or 1 for a null client.
int free_rux_dcp_client(rux_dcp_client *cli);

// The same five calls under the names the categorizers' feeding programs use.
rux_dcp_client *init_skt_coll_client(const char *host, int port);
int write_doc_skt_coll_client(rux_dcp_client *cli, const char *uri, const char *content, uint32_t length);
int close_skt_coll_client(rux_dcp_client *cli);
int disconnect_skt_coll_client(rux_dcp_client *cli);
int free_skt_coll_client(rux_dcp_client *cli);
