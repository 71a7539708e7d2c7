// Digest and cipher primitives of HTTP authentication: MD4 (NTLM password hash), MD5 (NTLM
// session hash, Digest authentication), HMAC-MD5, and single-block DES encryption (NTLM
// responses). Each keeps no state beyond the caller's context record; every function may be
// called from any thread. DES decryption is deliberately absent: no client step needs it.
#pragma once

#include <cstdint>

constexpr uint32_t DIGEST_HTTP_SIZE = 16;      // bytes of an MD4 or MD5 digest
constexpr uint32_t DES_HTTP_BLOCK_SIZE = 8;    // bytes of a DES block
constexpr uint32_t DES_HTTP_KEY_SIZE = 7;      // 56 key bits, no parity bits

// The context of RFC 1320 / RFC 1321 (the same shape for both).
struct md4_context {
    uint32_t state[4];          // chaining words A, B, C, D
    uint32_t count[2];          // bits hashed so far, low word first
    unsigned char buffer[64];   // the input block being filled
};
struct md5_context {
    uint32_t state[4];
    uint32_t count[2];
    unsigned char buffer[64];
};

// MD4. Final writes the 16-byte digest (state words little-endian) and clears the context.
void MD4Init(md4_context *context);
void MD4Update(md4_context *context, const unsigned char *input, uint32_t length);
void MD4Final(unsigned char digest[16], md4_context *context);
void MD4Transform(uint32_t state[4], const unsigned char block[64]);
// One-shot MD4: 1, or 0 after raising (code 0) for a negative length or a null input
// with a positive length.
int general_md4(unsigned char digest[16], const void *bytes, int32_t length);

// MD5, as MD4.
void MD5Init(md5_context *context);
void MD5Update(md5_context *context, const unsigned char *input, uint32_t length);
void MD5Final(unsigned char digest[16], md5_context *context);
void MD5Transform(uint32_t state[4], const unsigned char block[64]);
int general_md5(unsigned char digest[16], const void *bytes, int32_t length);   // as general_md4

// HMAC-MD5 of RFC 2104; a key longer than 64 bytes is first replaced by its MD5. 1.
int hmac_md5(unsigned char digest[16], const void *text, uint32_t text_length, const void *key,
             uint32_t key_length);

// One DES block (FIPS 46-3, electronic codebook). The 7 key bytes give the 56 key bits in
// order, most significant bit first (the NTLM widening, parity bits left out). Direction
// not 0: encrypts input into output and returns 1. Direction 0: reports
// "des decryption is not available.\n" to the diagnostics sink (user output) and returns 0
// with the output untouched.
int ecb_encrypt_des(unsigned char output[8], const unsigned char input[8], const unsigned char key[7],
                    int direction);
