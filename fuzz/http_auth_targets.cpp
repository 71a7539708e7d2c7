// Readers of outside text in HTTP authentication: challenge values as a server sends them
// (classification, Basic, the NTLM challenge message, Digest parameters) and stored
// authorization jars.
#include <string>

#include "fuzz_support.h"
#include "qvhttp/authentication.h"
#include "qvhttp/uri.h"
#include "qvstd/d_string.h"
#include "qvstd/text_codecs.h"

namespace {

// Runs the authentication code on the input bytes and checks no returned text, so a run fails only
// by crashing. The challenge target uses the same bytes three ways, as they stand, after "NTLM "
// and after "Digest ", with one output string and one URI shared by all three. The jar target
// reads a jar from a memory stream, looks up, adds and removes one key, then prints and writes
// what is left.
constexpr size_t kMaxChallenge = 1u << 16;   // far above any real header value

}  // namespace

// ---------------------------------------------------------------- challenges
// The text is one challenge value: classified, then answered as its kind allows, an NTLM
// one after the negotiate step as the second challenge of the exchange.
QV_FUZZ_TARGET(http_auth_challenges)
{
    qv_fuzz::quiet_errors();
    if (size > kMaxChallenge)
        return 0;
    std::string text = qv_fuzz::text_of(data, size);
    // This points into text, which must stay unchanged while it is in use. No length goes with it,
    // so the callees see the bytes only up to the first zero.
    const char *challenge = text.c_str();
    d_string *out = init_d_string(64);
    qvuri *uri = init_from_string_qvuri("http://127.0.0.1:8080/dir/page?q=1");
    authenticator *a = init_from_WWWAuth_header_authenticator(challenge);
    // The NTLM and Digest passes below sit inside this test too, so a text that yields no
    // authenticator exercises only the classifier.
    if (a != nullptr && out != nullptr && uri != nullptr) {
        set_credential_authenticator(a, "DOM\\user", "pass");
        get_authorization_value_authenticator(out, a, uri, challenge, nullptr);
        authenticator *ntlm = init_from_WWWAuth_header_authenticator("NTLM");
        if (ntlm != nullptr) {
            set_credential_authenticator(ntlm, "DOM\\user", "p\xC3\xA4ss");
            get_authorization_value_authenticator(out, ntlm, uri, "NTLM", nullptr);
            // Goes to the same authenticator as the bare "NTLM" call above, so it meets the state
            // that call left behind.
            std::string with_data = "NTLM " + text;
            get_authorization_value_authenticator(out, ntlm, uri, with_data.c_str(), nullptr);
        }
        free_authenticator(ntlm);
        authenticator *digest = init_from_WWWAuth_header_authenticator("Digest");
        if (digest != nullptr) {
            set_credential_authenticator(digest, "user", "pass");
            std::string as_digest = "Digest " + text;
            build_digest_value_authenticator(out, digest, 0, uri, as_digest.c_str(), "0a4f113b");
        }
        free_authenticator(digest);
    }
    free_authenticator(a);
    free_qvuri(uri);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(http_auth_challenges)
{
    sink.add("Basic realm=\"intranet\", charset=\"UTF-8\"");
    sink.add("NTLM");
    sink.add("Negotiate");
    sink.add("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
             "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    sink.add("Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess, qop=auth");
    // A server challenge message: 48 bytes, empty target name and information.
    std::string m(48, '\0');
    // The explicit length keeps the closing zero. Without it the replacement would be 7 bytes, m
    // would shrink to 47 and every later offset would be off by one.
    m.replace(0, 8, std::string("NTLMSSP\0", 8));
    m[8] = 2;
    // The target name's offset, little-endian: 48 is the message size, so the empty field points
    // just past the end, as does the one at byte 44.
    m[16] = 48;
    m[20] = 0x05;
    m[21] = (char)0x82;
    // Bytes 20 to 23 form the little-endian flags word 0x00088205.
    m[22] = 0x08;
    m.replace(24, 8, "01234567");
    m[44] = 48;
    d_string *encoded = init_d_string(96);
    // 48 bytes encode to 64 characters without padding. The "NTLM " prefix is left out because the
    // target adds it.
    if (encoded != nullptr && qv_base64_encode(m.data(), m.size(), encoded) != nullptr)
        sink.add(get_buff_d_string(encoded));
    free_d_string(encoded);
}

// ---------------------------------------------------------------- stored jars

QV_FUZZ_TARGET(http_auth_jar)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::MemFile file(data, size);
    if (file.get() == nullptr)
        return 0;
    authorization_jar *jar = read_authorization_jar(file.get());
    if (jar != nullptr) {
        d_string *out = init_d_string(16);
        if (out != nullptr) {
            get_authorization_jar(out, jar, "http://h:80 r");
            add_authorization_jar(jar, "http://h:80 r", "Basic dTpw");
            rm_authorization_jar(jar, "http://h:80 r");
        }
        free_d_string(out);
        FILE *nowhere = fopen("/dev/null", "w");
        if (nowhere != nullptr) {
            print_authorization_jar(jar, nowhere);
            write_authorization_jar(jar, nowhere);
            fclose(nowhere);
        }
    }
    free_authorization_jar(jar);
    return 0;
}

QV_FUZZ_SEEDS(http_auth_jar)
{
    authorization_jar *jar = init_authorization_jar();
    if (jar == nullptr)
        return;
    // Each pass writes the jar before adding to it, so the seeds hold 0, 1 and 2 entries.
    for (int entries = 0; entries < 3; entries++) {
        char *buffer = nullptr;
        size_t length = 0;
        FILE *f = open_memstream(&buffer, &length);
        if (f != nullptr) {
            write_authorization_jar(jar, f);
            // open_memstream settles buffer and length only on a flush or close, so the close must
            // come before they are read.
            fclose(f);
            sink.add(std::string(buffer, length));
        }
        free(buffer);
        std::string key = "http://h:" + std::to_string(80 + entries) + " realm";
        add_authorization_jar(jar, key.c_str(), entries == 1 ? "NTLM TlRMTVNTUAAD" : "Basic dTpw");
    }
    free_authorization_jar(jar);
}
