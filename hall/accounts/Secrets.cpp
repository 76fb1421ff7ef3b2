/*
 * Wraps libsodium for the accounts: passwords are hashed and checked, resume tokens drawn and
 * digested, buffers wiped. The two password calls start the library themselves, so their callers
 * need not run secrets_ready() first.
 */
#include "accounts/Secrets.h"

#include <sodium.h>

#include <cstring>

namespace hall {

bool secrets_ready() { return ::sodium_init() >= 0; }

std::string hash_password(const std::string& password)
{
    if (!secrets_ready())
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (::crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool password_matches(const std::string& stored_hash, const std::string& password)
{
    // A hash as long as the buffer would leave no room for its NUL, so it is refused before the
    // copy; the zeroed buffer ends a shorter one.
    if (!secrets_ready() || stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    std::memcpy(buf, stored_hash.data(), stored_hash.size());
    return ::crypto_pwhash_str_verify(buf, password.data(), password.size()) == 0;
}

Resume_Token new_resume_token()
{
    Resume_Token t{};
    secrets_ready();
    ::randombytes_buf(t.data(), t.size());
    return t;
}

std::string token_digest(const Resume_Token& token)
{
    unsigned char digest[32];
    ::crypto_generichash(digest, sizeof digest, token.data(), token.size(), nullptr, 0);
    // 32 bytes give 64 hex digits, and one more place holds the NUL.
    char hex[sizeof digest * 2 + 1];
    ::sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

void wipe(void* data, std::size_t size) { ::sodium_memzero(data, size); }

} // namespace hall
