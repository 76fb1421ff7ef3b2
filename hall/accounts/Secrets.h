// Secrets: what the accounts keep of passwords and resume tokens. A password
// becomes an Argon2id hash string (libsodium's crypto_pwhash, interactive
// limits: a few tens of milliseconds and 64 MiB per guess); a resume token
// is 32 random bytes handed to the hall once and kept by the server only as
// its BLAKE2b hash, so a copy of the database resumes nobody.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hall {

using Resume_Token = std::array<std::uint8_t, 32>;

// False only when libsodium cannot start (no entropy source).
bool secrets_ready();

// The hash string to store (it carries its own salt and limits); empty when
// hashing failed (out of memory).
std::string hash_password(const std::string& password);
bool password_matches(const std::string& stored_hash, const std::string& password);

Resume_Token new_resume_token();
// Hex of the token's hash: what the store keeps and looks tokens up by.
std::string token_digest(const Resume_Token& token);

// Wipes a buffer that held a password, where the compiler cannot skip it.
void wipe(void* data, std::size_t size);

} // namespace hall
